#include "data/real_time_events/api/real_time_events_api_client.h"

#include "core/network/http_client.h"

RealTimeEventsApiClient::RealTimeEventsApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<RegisterQueueResponseDto> RealTimeEventsApiClient::registerQueue(RegisterQueueRequestBodyDto body) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("apply_markdown"), true},
                             {QStringLiteral("simplified_presence_events"), true}};
  options.cancelToken = body.cancelToken;
  const auto form = RequestBody::fromForm({{QStringLiteral("event_types"), body.eventTypesText()}});
  const auto response = co_await client->post(QStringLiteral("/register"), form, std::move(options));
  co_return RegisterQueueResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<EventByQueueIdResponseDto> RealTimeEventsApiClient::getEventsByQueueId(
    QString queueId, qint64 lastEventId, bool dontBlock, std::shared_ptr<CancelToken> cancelToken) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("queue_id"), queueId},
                             {QStringLiteral("last_event_id"), lastEventId},
                             {QStringLiteral("dont_block"), dontBlock}};
  options.cancelToken = std::move(cancelToken);
  const auto response = co_await client->get(QStringLiteral("/events"), std::move(options));
  co_return EventByQueueIdResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> RealTimeEventsApiClient::deleteQueue(QString queueId) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("queue_id"), queueId}};
  co_await client->del(QStringLiteral("/events"), std::move(options));
}
