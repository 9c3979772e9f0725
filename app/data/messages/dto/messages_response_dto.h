#pragma once

// The answer records of the messages chain, read strictly: a missing required
// key, a null or a wrong type throws FormatException naming the key path.

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "data/messages/dto/message_dto.h"
#include "domain/messages/entities/messages_response_entity.h"

#include <QList>
#include <QString>

#include <optional>

// A page of GET "/messages".
struct MessagesResponseDto : ResponseDto {
  QList<MessageDto> messages;
  std::optional<qint64> anchor;
  bool foundOldest = false;
  bool foundNewest = false;
  // The base URL the request went to; not a wire key, stamped by the data source.
  QString baseUrl;

  static MessagesResponseDto fromJson(const JsonReader& json);
  MessagesResponseEntity toEntity(std::optional<qint64> organizationId) const;
};

struct SingleMessageResponseDto : ResponseDto {
  MessageDto message;

  static SingleMessageResponseDto fromJson(const JsonReader& json);
  SingleMessageResponseEntity toEntity() const;
};

// "msg" defaults to "" and "result" to "success" when absent.
struct UpdateMessageResponseDto : ResponseDto {
  static UpdateMessageResponseDto fromJson(const JsonReader& json);
  UpdateMessageResponseEntity toEntity() const { return {{msg}}; }
};

struct DeleteMessageResponseDto : ResponseDto {
  static DeleteMessageResponseDto fromJson(const JsonReader& json) { return {ResponseDto::fromJson(json)}; }
  DeleteMessageResponseEntity toEntity() const { return {{msg}}; }
};

struct UpdateMessagesFlagsNarrowResponseDto : ResponseDto {
  qint64 firstProcessedId = 0;
  qint64 lastProcessedId = 0;
  bool foundNewest = false;
  bool foundOldest = false;

  // The processed ids are required numbers, cut to whole numbers.
  static UpdateMessagesFlagsNarrowResponseDto fromJson(const JsonReader& json);
  UpdateMessagesFlagsNarrowResponseEntity toEntity() const { return {{msg}, lastProcessedId, foundNewest}; }
};

struct EmojiReactionResponseDto : ResponseDto {
  static EmojiReactionResponseDto fromJson(const JsonReader& json) { return {ResponseDto::fromJson(json)}; }
  EmojiReactionResponseEntity toEntity() const { return {{msg}}; }
};

// The readers of a message: "user_ids" numbers, cut to whole numbers.
struct MessageReadersResponse : ResponseDto {
  QList<qint64> userIds;

  static MessageReadersResponse fromJson(const JsonReader& json);
};
