/*
 * Converts the password sign-in answer between JSON and its DTO, leaving the shared response
 * fields to the base type in both directions.
 */
#include "features/authentication/data/dto/fetch_api_key_response_dto.h"

#include "core/utils/whole_number.h"

FetchApiKeyResponseDto FetchApiKeyResponseDto::fromJson(const JsonReader& json) {
  FetchApiKeyResponseDto dto;
  // Assigns the base part alone; the three fields of this type are filled in below.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.apiKey = json.str(QStringLiteral("api_key"));
  dto.email = json.str(QStringLiteral("email"));
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  return dto;
}

QJsonObject FetchApiKeyResponseDto::toJson() const {
  QJsonObject json = ResponseDto::toJson();
  json.insert(QStringLiteral("api_key"), apiKey);
  json.insert(QStringLiteral("email"), email);
  json.insert(QStringLiteral("user_id"), userId);
  return json;
}
