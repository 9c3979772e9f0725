#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/channels/entities/channel_response_entities.h"
#include "domain/channels/entities/stream_entity.h"

#include <QList>
#include <QString>

#include <optional>

struct ChannelByIdRequestDto {
  qint64 channelId = 0;
};

struct ChannelMembersRequestDto {
  qint64 channelId = 0;
};

struct CreateChannelRequestDto {
  QString name;
  QList<qint64> subscribers;
  std::optional<QString> description;
  bool announce = false;
  bool inviteOnly = false;
};

// The server's channel object, as far as the client reads it.
struct StreamDto {
  qint64 streamId = 0;
  QString name;
  qint64 subscriberCount = 0;

  static StreamDto fromJson(const JsonReader& json);
  StreamEntity toEntity() const { return StreamEntity{streamId, name, subscriberCount}; }
};

// The answer of GET "/streams/{id}".
struct ChannelByIdResponseDto : ResponseDto {
  StreamDto stream;

  static ChannelByIdResponseDto fromJson(const JsonReader& json);
  ChannelByIdResponseEntity toEntity() const { return ChannelByIdResponseEntity{{msg}, stream.toEntity()}; }
};

// The answer of GET "/streams/{id}/members".
struct ChannelMembersResponseDto : ResponseDto {
  QList<qint64> subscribers;

  static ChannelMembersResponseDto fromJson(const JsonReader& json);
  ChannelMembersResponseEntity toEntity() const { return ChannelMembersResponseEntity{{msg}, subscribers}; }
};

// The answer of POST "/channels/create": only the new id is read.
struct CreateChannelResponseDto {
  qint64 id = 0;

  static CreateChannelResponseDto fromJson(const JsonReader& json);
  CreateChannelResponseEntity toEntity() const { return CreateChannelResponseEntity{id}; }
};
