/*
 * Declares the repository that answers real-time event calls through a data source, with the
 * factory that assembles it and the module function that hands out the factory. The factory needs
 * an HTTP client for each repository it builds.
 */
#pragma once

#include "data/real_time_events/datasources/real_time_events_data_source.h"
#include "domain/real_time_events/repositories/real_time_events_repository.h"

#include <memory>

class HttpClient;

class RealTimeEventsRepositoryImpl : public RealTimeEventsRepository {
 public:
  explicit RealTimeEventsRepositoryImpl(std::shared_ptr<RealTimeEventsDataSource> dataSource)
      : dataSource_(std::move(dataSource)) {}

  QCoro::Task<RegisterQueueEntity> registerQueue(RegisterQueueRequestBodyEntity body) override;
  QCoro::Task<EventsByQueueIdResponseEntity> getEventsByQueueId(EventsByQueueIdRequestBodyEntity body) override;
  QCoro::Task<> deleteQueue(QString queueId) override;
  QCoro::Task<MessagesResponseEntity> getMessagesAfter(qint64 anchor, int count,
                                                       std::shared_ptr<CancelToken> cancelToken) override;

 private:
  // Must not be null: every method dereferences it without a check.
  std::shared_ptr<RealTimeEventsDataSource> dataSource_;
};

// Builds the event-queue chain (API client, data source, repository) on an HTTP client.
class RealTimeRepositoryFactory {
 public:
  virtual ~RealTimeRepositoryFactory() = default;
  // Virtual, so a subclass can supply another repository; this version builds a separate chain on
  // each call.
  virtual std::shared_ptr<RealTimeEventsRepository> create(std::shared_ptr<HttpClient> client) const;
};

// The providers of the real-time module for the container.
struct RealTimeModule {
  static std::shared_ptr<RealTimeRepositoryFactory> realTimeRepositoryFactory() {
    return std::make_shared<RealTimeRepositoryFactory>();
  }
};
