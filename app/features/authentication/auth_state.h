#pragma once

#include "domain/organizations/entities/organization_entity.h"
#include "domain/organizations/entities/server_settings_entity.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// No equality on purpose: every emitted state counts as a change.
// The one-time key (otp, rawKey) and parseTokenError are only ever replaced,
// never cleared.
struct AuthState {
  // The start-up check, a password sign-in or a sign-out is running.
  bool isPending = false;
  // The current organization counts as signed in.
  bool isAuthorized = false;
  // Message of the last failed start-up check or password sign-in.
  std::optional<QString> errorMessage;
  std::optional<ServerSettingsEntity> serverSettings;
  // The running web sign-in's one-time key: lower-case hexadecimal and 32 raw bytes.
  std::optional<QString> otp;
  std::optional<QByteArray> rawKey;
  // The web sign-in link when no browser could be opened with it, for the user to copy.
  std::optional<QString> webSignInLink;
  bool isParseTokenPending = false;
  std::optional<QString> parseTokenError;
  bool hasBaseUrl = false;
  bool pasteBaseUrlPending = false;
  bool serverSettingsPending = false;
  std::optional<OrganizationEntity> selectedOrganization;
  // The keyring (Secret Service) is missing or locked: the stored credentials
  // cannot be read now, which is no sign-out.
  bool keyringLocked = false;
  // The running operation is a sign-out: the window stays usable meanwhile.
  bool isSigningOut = false;
  // The organizations whose sign-out is running.
  QList<qint64> signingOutOf;

  // Whether an operation of that organization (or, with none, any) is running: the
  // sign-out of another organization does not hold this one.
  bool isPendingFor(std::optional<qint64> organizationId) const {
    if (!isPending) return false;
    return !isSigningOut || !organizationId || signingOutOf.contains(*organizationId);
  }
};
