/*
 * Builds the channel response objects from JSON, field by field, with ids and counts read through
 * the whole number helpers.
 */
#include "data/channels/dto/channel_dto.h"

#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"

StreamDto StreamDto::fromJson(const JsonReader& json) {
  return StreamDto{wholeNumber(json, QStringLiteral("stream_id")), json.str(QStringLiteral("name")),
                   wholeNumber(json, QStringLiteral("subscriber_count"))};
}

ChannelByIdResponseDto ChannelByIdResponseDto::fromJson(const JsonReader& json) {
  ChannelByIdResponseDto dto;
  // Assigns only the base part through a reference, so the common response fields are filled by
  // their own parser and the derived field is set afterwards.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.stream = StreamDto::fromJson(json.object(QStringLiteral("stream")));
  return dto;
}

ChannelMembersResponseDto ChannelMembersResponseDto::fromJson(const JsonReader& json) {
  ChannelMembersResponseDto dto;
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.subscribers = wholeNumbers(json.array(QStringLiteral("subscribers")));
  return dto;
}

CreateChannelResponseDto CreateChannelResponseDto::fromJson(const JsonReader& json) {
  return CreateChannelResponseDto{wholeNumber(json, QStringLiteral("id"))};
}
