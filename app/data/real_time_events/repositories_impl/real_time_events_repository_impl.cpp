/*
 * Carries event-queue and message requests from the domain to the data source and back. Where the
 * request is an entity it is turned into a DTO first, then the data source is awaited and its
 * answer is mapped to an entity. Nothing is caught here, so a failure in the data source reaches
 * whoever awaits the task.
 */
#include "data/real_time_events/repositories_impl/real_time_events_repository_impl.h"

QCoro::Task<RegisterQueueEntity> RealTimeEventsRepositoryImpl::registerQueue(RegisterQueueRequestBodyEntity body) {
  // The copy lives in the coroutine frame, so the data source outlives the await even if this
  // repository is destroyed meanwhile.
  auto dataSource = dataSource_;
  auto dto = RegisterQueueRequestBodyDto::fromEntity(body);
  const auto answer = co_await dataSource->registerQueue(std::move(dto));
  co_return answer.toEntity();
}

QCoro::Task<EventsByQueueIdResponseEntity> RealTimeEventsRepositoryImpl::getEventsByQueueId(
    EventsByQueueIdRequestBodyEntity body) {
  auto dataSource = dataSource_;
  auto dto = GetEventsByQueueIdBodyDto::fromEntity(body);
  const auto answer = co_await dataSource->getEventsByQueueId(std::move(dto));
  co_return answer.toEntity();
}

QCoro::Task<> RealTimeEventsRepositoryImpl::deleteQueue(QString queueId) {
  auto dataSource = dataSource_;
  co_await dataSource->deleteQueue(std::move(queueId));
}

QCoro::Task<MessagesResponseEntity> RealTimeEventsRepositoryImpl::getMessagesAfter(
    qint64 anchor, int count, std::shared_ptr<CancelToken> cancelToken) {
  auto dataSource = dataSource_;
  const auto answer = co_await dataSource->getMessagesAfter(anchor, count, std::move(cancelToken));
  co_return answer.toEntity(std::nullopt);
}

std::shared_ptr<RealTimeEventsRepository> RealTimeRepositoryFactory::create(std::shared_ptr<HttpClient> client) const {
  auto api = std::make_shared<RealTimeEventsApiClient>(std::move(client));
  return std::make_shared<RealTimeEventsRepositoryImpl>(std::make_shared<RealTimeEventsDataSourceImpl>(std::move(api)));
}
