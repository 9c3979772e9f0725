/*
 * Thin callable objects between the application and the event queue repository, which they share
 * by shared_ptr. The calls are plain functions that hand back the repository's task unchanged, so
 * its result or exception reaches whoever awaits it. Request bodies are taken by value and moved
 * on.
 */
#pragma once

#include "domain/real_time_events/repositories/real_time_events_repository.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class RegisterQueueUseCase {
 public:
  explicit RegisterQueueUseCase(std::shared_ptr<RealTimeEventsRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<RegisterQueueEntity> call(RegisterQueueRequestBodyEntity body) {
    return repository_->registerQueue(std::move(body));
  }

 private:
  std::shared_ptr<RealTimeEventsRepository> repository_;
};

class GetEventsByQueueIdUseCase {
 public:
  explicit GetEventsByQueueIdUseCase(std::shared_ptr<RealTimeEventsRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<EventsByQueueIdResponseEntity> call(EventsByQueueIdRequestBodyEntity body) {
    return repository_->getEventsByQueueId(std::move(body));
  }
  // The messages a lost queue did not deliver: up to `count` newer than `anchor`.
  QCoro::Task<MessagesResponseEntity> missedMessages(qint64 anchor, int count,
                                                     std::shared_ptr<CancelToken> cancelToken) {
    return repository_->getMessagesAfter(anchor, count, std::move(cancelToken));
  }

 private:
  std::shared_ptr<RealTimeEventsRepository> repository_;
};

class DeleteQueueUseCase {
 public:
  explicit DeleteQueueUseCase(std::shared_ptr<RealTimeEventsRepository> repository)
      : repository_(std::move(repository)) {}
  // Does nothing without a queue id.
  QCoro::Task<> call(std::optional<QString> queueId) {
    // The function is no coroutine, so it must return a task on this path too; noQueue supplies
    // one that finishes without work, and callers can await either result alike. Only an absent id
    // is skipped: a present but empty string still goes to the repository.
    if (!queueId) return noQueue();
    return repository_->deleteQueue(std::move(*queueId));
  }

 private:
  static QCoro::Task<> noQueue() { co_return; }
  std::shared_ptr<RealTimeEventsRepository> repository_;
};
