/*
 * Holds a server's settings in the shape they arrive in, as a step between JSON and the domain.
 * The response owns its authentication methods and converts each one on the way out.
 */
#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/organizations/entities/server_settings_entity.h"

#include <QList>
#include <QString>

struct ExternalAuthenticationMethodDto {
  QString name;
  QString loginUrl;
  QString signupUrl;
  QString displayName;

  static ExternalAuthenticationMethodDto fromJson(const JsonReader& json);
  // The name and the sign-up address are read but not passed on.
  ExternalAuthenticationMethodEntity toEntity() const { return {loginUrl, displayName}; }
};

// The answer of GET "/api/v1/server_settings".
struct ServerSettingsResponseDto : ResponseDto {
  QString realmName;
  QString realmUri;
  QString realmIcon;
  QList<ExternalAuthenticationMethodDto> externalAuthenticationMethods;

  static ServerSettingsResponseDto fromJson(const JsonReader& json);
  ServerSettingsEntity toEntity() const;
};
