/*
 * Builds the requests for a server's event queue and for newer messages, sends them through the
 * shared HttpClient and parses the answers into DTOs. registerQueue opens a queue,
 * getEventsByQueueId polls it by its id and the last event seen, and deleteQueue ends it;
 * getMessagesAfter needs no queue. Each coroutine first copies client_ into a local, because this
 * object may be destroyed while the request is awaited.
 */
#include "data/real_time_events/api/real_time_events_api_client.h"

#include "core/network/http_client.h"
#include "core/network/json_body.h"

#include <QJsonArray>

namespace {

// A server that does not answer the connection within this is taken as unreachable.
constexpr std::chrono::milliseconds kConnectTimeout{10'000};

}  // namespace

RealTimeEventsApiClient::RealTimeEventsApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<RegisterQueueResponseDto> RealTimeEventsApiClient::registerQueue(RegisterQueueRequestBodyDto body) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("apply_markdown"), true}};
  options.cancelToken = body.cancelToken;
  QueryParameters fields{{QStringLiteral("event_types"), body.eventTypesText()}};
  // With no types listed the field is left out altogether, rather than sent as an empty JSON
  // array.
  if (!body.fetchEventTypes.isEmpty()) {
    fields.append({QStringLiteral("fetch_event_types"),
                   QString::fromUtf8(encodeJsonBody(QJsonArray::fromStringList(body.fetchEventTypes)))});
  }
  // Presence events in the modern shape, where the server knows it.
  fields.append({QStringLiteral("client_capabilities"), QStringLiteral(R"({"simplified_presence_events":true})")});
  const auto form = RequestBody::fromForm(std::move(fields));
  const auto response = co_await client->post(QStringLiteral("/register"), form, std::move(options));
  co_return RegisterQueueResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<EventByQueueIdResponseDto> RealTimeEventsApiClient::getEventsByQueueId(
    QString queueId, qint64 lastEventId, bool dontBlock, std::shared_ptr<CancelToken> cancelToken,
    std::optional<std::chrono::milliseconds> receiveTimeout) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("queue_id"), queueId},
                             {QStringLiteral("last_event_id"), lastEventId},
                             {QStringLiteral("dont_block"), dontBlock}};
  options.cancelToken = std::move(cancelToken);
  // Set for the poll and for getMessagesAfter; the other two requests leave this option at its
  // default.
  options.connectTimeout = kConnectTimeout;
  // An absent value leaves the option untouched, so the client's own time-out stays in force.
  if (receiveTimeout) options.receiveTimeout = receiveTimeout;
  const auto response = co_await client->get(QStringLiteral("/events"), std::move(options));
  co_return EventByQueueIdResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> RealTimeEventsApiClient::deleteQueue(QString queueId) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("queue_id"), queueId}};
  co_await client->del(QStringLiteral("/events"), std::move(options));
}

QCoro::Task<MessagesResponseDto> RealTimeEventsApiClient::getMessagesAfter(qint64 anchor, int count,
                                                                           std::shared_ptr<CancelToken> cancelToken) {
  auto client = client_;
  RequestOptions options;
  // Asks only for messages past the anchor: none before it, and not the anchor itself. With anchor
  // 500 and count 100 the answer holds at most 100 messages, all newer than 500, so a caller can
  // page on by passing the last id it received. The empty narrow applies no filter.
  options.queryParameters = {{QStringLiteral("anchor"), anchor},
                             {QStringLiteral("num_before"), 0},
                             {QStringLiteral("num_after"), count},
                             {QStringLiteral("include_anchor"), false},
                             {QStringLiteral("narrow"), QStringLiteral("[]")},
                             {QStringLiteral("apply_markdown"), true},
                             {QStringLiteral("client_gravatar"), false}};
  options.cancelToken = std::move(cancelToken);
  options.connectTimeout = kConnectTimeout;
  const auto response = co_await client->get(QStringLiteral("/messages"), std::move(options));
  co_return MessagesResponseDto::fromJson(JsonReader::parse(response.body));
}
