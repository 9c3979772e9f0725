/*
 * Puts an interface in front of the event API client, so that code using it can be given another
 * implementation. The implementation shown here adds no logic: it forwards each call and returns
 * the client's task, so results and exceptions reach whoever awaits it unchanged.
 */
#pragma once

#include "data/real_time_events/api/real_time_events_api_client.h"

#include <QCoro/QCoroTask>

#include <memory>

class RealTimeEventsDataSource {
 public:
  virtual ~RealTimeEventsDataSource() = default;

  virtual QCoro::Task<RegisterQueueResponseDto> registerQueue(RegisterQueueRequestBodyDto body) = 0;
  virtual QCoro::Task<EventByQueueIdResponseDto> getEventsByQueueId(GetEventsByQueueIdBodyDto body) = 0;
  virtual QCoro::Task<> deleteQueue(QString queueId) = 0;
  virtual QCoro::Task<MessagesResponseDto> getMessagesAfter(qint64 anchor, int count,
                                                            std::shared_ptr<CancelToken> cancelToken) = 0;
};

class RealTimeEventsDataSourceImpl : public RealTimeEventsDataSource {
 public:
  explicit RealTimeEventsDataSourceImpl(std::shared_ptr<RealTimeEventsApiClient> api) : api_(std::move(api)) {}

  QCoro::Task<RegisterQueueResponseDto> registerQueue(RegisterQueueRequestBodyDto body) override {
    return api_->registerQueue(std::move(body));
  }
  QCoro::Task<EventByQueueIdResponseDto> getEventsByQueueId(GetEventsByQueueIdBodyDto body) override {
    /* Takes the body apart into the client's separate parameters. Those are taken by value, so the
       running task has its own copies and does not depend on body, which is gone once this method
       returns. */
    return api_->getEventsByQueueId(body.queueId, body.lastEventId, body.dontBlock, body.cancelToken,
                                    body.receiveTimeout);
  }
  QCoro::Task<> deleteQueue(QString queueId) override { return api_->deleteQueue(std::move(queueId)); }
  QCoro::Task<MessagesResponseDto> getMessagesAfter(qint64 anchor, int count,
                                                    std::shared_ptr<CancelToken> cancelToken) override {
    return api_->getMessagesAfter(anchor, count, std::move(cancelToken));
  }

 private:
  std::shared_ptr<RealTimeEventsApiClient> api_;
};
