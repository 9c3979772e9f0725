/*
 * Turns the answer of one event poll into DTOs, then into entities. Each event is parsed on its
 * own, so a bad one does not cost the rest of the batch.
 */
#include "data/real_time_events/dto/events_by_queue_id_dto.h"

#include "core/utils/whole_number.h"

#include <QDebug>

EventByQueueIdResponseDto EventByQueueIdResponseDto::fromJson(const JsonReader& json) {
  EventByQueueIdResponseDto dto;
  dto.result = json.str(QStringLiteral("result"));
  dto.msg = json.str(QStringLiteral("msg"));
  if (const auto events = json.optArray(QStringLiteral("events"))) {
    dto.events.reserve(events->size());
    for (qsizetype i = 0; i < events->size(); ++i) {
      try {
        dto.events.append(parseEventDto(events->object(i)));
      } catch (const FormatException& error) {
        // Read from the raw value, since the strict reader has just thrown. An element without a
        // whole-number id is dropped after the warning.
        const auto id = wholeNumber(events->json().at(i).toObject().value(QStringLiteral("id")));
        qWarning().noquote() << "Skipped an event that cannot be read:" << error.what();
        if (id) dto.events.append(std::make_shared<UnsupportedEventDto>(*id));
      }
    }
  }
  dto.queueId = json.optStr(QStringLiteral("queue_id"));
  return dto;
}

EventsByQueueIdResponseEntity EventByQueueIdResponseDto::toEntity() const {
  EventsByQueueIdResponseEntity entity;
  entity.result = result;
  entity.events.reserve(events.size());
  // One DTO can give several entities, so the size reserved above is an estimate.
  for (const auto& event : events) entity.events.append(event->toEntities());
  entity.queueId = queueId;
  return entity;
}
