#pragma once

#include "data/real_time_events/dto/events_by_queue_id_dto.h"
#include "data/messages/dto/messages_response_dto.h"
#include "data/real_time_events/dto/register_queue_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class CancelToken;
class HttpClient;

// The event-queue endpoints on one HTTP client; address, credentials,
// time-outs and logging come from that client.
class RealTimeEventsApiClient {
 public:
  explicit RealTimeEventsApiClient(std::shared_ptr<HttpClient> client);

  // POST "/register"?apply_markdown=true, form-encoded with "event_types",
  // "fetch_event_types" (when given) and "client_capabilities" as JSON text.
  QCoro::Task<RegisterQueueResponseDto> registerQueue(RegisterQueueRequestBodyDto body);
  // GET "/events" with "queue_id", "last_event_id" and "dont_block".
  QCoro::Task<EventByQueueIdResponseDto> getEventsByQueueId(
      QString queueId, qint64 lastEventId, bool dontBlock, std::shared_ptr<CancelToken> cancelToken = nullptr,
      std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);
  // GET "/messages": up to `count` of the user's messages newer than `anchor`, oldest first.
  QCoro::Task<MessagesResponseDto> getMessagesAfter(qint64 anchor, int count, std::shared_ptr<CancelToken> cancelToken);
  // DELETE "/events" with "queue_id"; the answer is not read.
  QCoro::Task<> deleteQueue(QString queueId);

 private:
  std::shared_ptr<HttpClient> client_;
};
