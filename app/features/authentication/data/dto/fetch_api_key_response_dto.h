#pragma once

#include <QJsonObject>
#include <QString>

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "features/authentication/domain/entities/api_key_entity.h"

// The answer of POST "/fetch_api_key"; all five keys are required.
struct FetchApiKeyResponseDto : ResponseDto {
  QString apiKey;
  QString email;
  qint64 userId = 0;

  static FetchApiKeyResponseDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  ApiKeyEntity toEntity() const { return ApiKeyEntity{apiKey, email}; }
};
