/*
 * Holds plain values describing a server and its external sign-in methods. Equality compares
 * member by member, so the same methods listed in another order count as a different result.
 */
#pragma once

#include <QList>
#include <QString>

struct ExternalAuthenticationMethodEntity {
  QString loginUrl;
  QString displayName;

  friend bool operator==(const ExternalAuthenticationMethodEntity&,
                         const ExternalAuthenticationMethodEntity&) = default;
};

// What a server tells about itself before anyone signs in.
struct ServerSettingsEntity {
  QString realmName;
  QString realmUri;
  QString realmIcon;
  QList<ExternalAuthenticationMethodEntity> externalAuthenticationMethods;

  friend bool operator==(const ServerSettingsEntity&, const ServerSettingsEntity&) = default;
};
