/*
 * Reads a user's status, and the answer that carries it under "status" beside the common response
 * keys.
 */
#include "data/users/dto/user_status_dto.h"

UserStatusDto UserStatusDto::fromJson(const JsonReader& json) {
  // Filled by position in the struct's field order; all three have one type, so a swap would still
  // compile.
  return UserStatusDto{json.optStr(QStringLiteral("emoji_code")), json.optStr(QStringLiteral("emoji_name")),
                       json.optStr(QStringLiteral("status_text"))};
}

UserStatusResponseDto UserStatusResponseDto::fromJson(const JsonReader& json) {
  UserStatusResponseDto dto;
  dto.status = UserStatusDto::fromJson(json.object(QStringLiteral("status")));
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  return dto;
}
