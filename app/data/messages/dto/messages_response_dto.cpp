/*
 * Reads the server's answers to message requests into records and converts them to the entities
 * the domain uses. Parsing is where bad input is caught: the readers throw, so no half-filled
 * record is returned. The conversions only copy and narrow down, dropping wire details such as the
 * result word. Message bodies are delegated to MessageDto in both directions.
 */
#include "data/messages/dto/messages_response_dto.h"

#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"

MessagesResponseDto MessagesResponseDto::fromJson(const JsonReader& json) {
  MessagesResponseDto dto;
  dto.result = json.str(QStringLiteral("result"));
  dto.msg = json.str(QStringLiteral("msg"));
  // One malformed message throws out of the map, so the whole page fails rather than arriving with
  // a gap.
  dto.messages = json.array(QStringLiteral("messages")).map([](const JsonReader& m) { return MessageDto::fromJson(m); });
  dto.anchor = optWholeNumber(json, QStringLiteral("anchor"));
  dto.foundOldest = json.boolean(QStringLiteral("found_oldest"));
  dto.foundNewest = json.boolean(QStringLiteral("found_newest"));
  return dto;
}

// The answer itself carries no organization, so the caller supplies it. The anchor and base URL
// stay behind in the record.
MessagesResponseEntity MessagesResponseDto::toEntity(std::optional<qint64> organizationId) const {
  MessagesResponseEntity entity;
  entity.messages.reserve(messages.size());
  // Keeps the server's order. Each conversion goes through text pools local to the thread, so
  // repeated names are shared among messages converted on the same thread.
  for (const MessageDto& message : messages) entity.messages.append(message.toEntity());
  entity.foundOldest = foundOldest;
  entity.foundNewest = foundNewest;
  entity.organizationId = organizationId;
  return entity;
}

SingleMessageResponseDto SingleMessageResponseDto::fromJson(const JsonReader& json) {
  SingleMessageResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.message = MessageDto::fromJson(json.object(QStringLiteral("message")));
  return dto;
}

SingleMessageResponseEntity SingleMessageResponseDto::toEntity() const {
  SingleMessageResponseEntity entity;
  entity.msg = msg;
  entity.message = message.toEntity();
  return entity;
}

// More lenient than the other readers here: an empty object {} parses as a success with an empty
// message.
UpdateMessageResponseDto UpdateMessageResponseDto::fromJson(const JsonReader& json) {
  UpdateMessageResponseDto dto;
  dto.msg = json.optStr(QStringLiteral("msg")).value_or(QString());
  dto.result = json.optStr(QStringLiteral("result")).value_or(QStringLiteral("success"));
  return dto;
}

UpdateMessagesFlagsNarrowResponseDto UpdateMessagesFlagsNarrowResponseDto::fromJson(const JsonReader& json) {
  UpdateMessagesFlagsNarrowResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.firstProcessedId = wholeNumber(json, QStringLiteral("first_processed_id"));
  dto.lastProcessedId = wholeNumber(json, QStringLiteral("last_processed_id"));
  // With the last processed id, this flag reaches the entity, enough for a caller to tell whether
  // the narrow goes on and from where; the first id and found_oldest do not.
  dto.foundNewest = json.boolean(QStringLiteral("found_newest"));
  dto.foundOldest = json.boolean(QStringLiteral("found_oldest"));
  return dto;
}

MessageReadersResponse MessageReadersResponse::fromJson(const JsonReader& json) {
  MessageReadersResponse dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  // An empty array is valid and gives an empty list, but the key itself must be there.
  dto.userIds = wholeNumbers(json.array(QStringLiteral("user_ids")));
  return dto;
}
