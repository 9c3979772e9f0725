/*
 * Carries the user name and password from the domain entity to the API client.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include "features/authentication/domain/entities/api_key_request_entity.h"

struct ApiKeyRequestDto {
  QString username;
  QString password;

  static ApiKeyRequestDto fromEntity(const ApiKeyRequestEntity& entity) {
    return ApiKeyRequestDto{entity.username, entity.password};
  }
  /* Uses the same two keys as the form that the API client posts. */
  QJsonObject toJson() const {
    return QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
  }
};
