/*
 * Reads a server's settings answer and turns it into the domain entity. fromJson fills the part
 * shared with other responses first, then the realm fields and one entry per authentication
 * method. toEntity keeps only the realm name, address and icon and the converted methods, so the
 * shared response fields end here.
 */
#include "data/organizations/dto/server_settings_response_dto.h"

ExternalAuthenticationMethodDto ExternalAuthenticationMethodDto::fromJson(const JsonReader& json) {
  return ExternalAuthenticationMethodDto{json.str(QStringLiteral("name")), json.str(QStringLiteral("login_url")),
                                         json.str(QStringLiteral("signup_url")),
                                         json.str(QStringLiteral("display_name"))};
}

ServerSettingsResponseDto ServerSettingsResponseDto::fromJson(const JsonReader& json) {
  ServerSettingsResponseDto dto;
  // Assigns through a base-class reference, so only the ResponseDto part of dto is overwritten.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.realmName = json.str(QStringLiteral("realm_name"));
  // "realm_url" since feature level 257; "realm_uri" before (and still, as an alias).
  const auto url = json.optStr(QStringLiteral("realm_url"));
  // "realm_uri" is looked up only when "realm_url" gave nothing, so the newer key wins if both are
  // sent.
  dto.realmUri = url ? *url : json.str(QStringLiteral("realm_uri"));
  dto.realmIcon = json.str(QStringLiteral("realm_icon"));
  dto.externalAuthenticationMethods = json.array(QStringLiteral("external_authentication_methods"))
                                          .map([](const JsonReader& m) { return ExternalAuthenticationMethodDto::fromJson(m); });
  return dto;
}

ServerSettingsEntity ServerSettingsResponseDto::toEntity() const {
  ServerSettingsEntity entity{realmName, realmUri, realmIcon, {}};
  for (const auto& method : externalAuthenticationMethods) entity.externalAuthenticationMethods.append(method.toEntity());
  return entity;
}
