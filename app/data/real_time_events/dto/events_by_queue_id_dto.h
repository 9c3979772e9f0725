#pragma once

#include "core/json/json_reader.h"
#include "data/real_time_events/dto/event_dtos.h"
#include "domain/real_time_events/entities/events_by_queue_id_entities.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CancelToken;

struct GetEventsByQueueIdBodyDto {
  QString queueId;
  qint64 lastEventId = -1;
  bool dontBlock = false;
  std::shared_ptr<CancelToken> cancelToken;
  std::optional<std::chrono::milliseconds> receiveTimeout;

  static GetEventsByQueueIdBodyDto fromEntity(const EventsByQueueIdRequestBodyEntity& entity) {
    return GetEventsByQueueIdBodyDto{entity.queueId, entity.lastEventId, entity.dontBlock, entity.cancelToken,
                                     entity.receiveTimeout};
  }
};

// The answer of GET "/events". "result" and "msg" are required; an absent
// "events" reads as none. An event that cannot be read is logged and kept only
// as an unsupported event with its id, so that it is still acknowledged.
struct EventByQueueIdResponseDto {
  QString result;
  QString msg;
  QList<std::shared_ptr<const EventDto>> events;
  std::optional<QString> queueId;

  static EventByQueueIdResponseDto fromJson(const JsonReader& json);
  EventsByQueueIdResponseEntity toEntity() const;
};
