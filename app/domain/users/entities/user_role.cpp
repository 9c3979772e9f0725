/*
 * Turns role numbers into roles and roles into translated labels; the overload without
 * translations passes the current ones from t().
 */
#include "domain/users/entities/user_role.h"

#include "i18n/locale_settings.h"

UserRole userRoleFromNumber(qint64 number) {
  switch (number) {
    case 100: return UserRole::owner;
    case 200: return UserRole::admin;
    case 300: return UserRole::moderator;
    case 400: return UserRole::member;
    default: return UserRole::guest;
  }
}

QString userRoleHumanReadable(UserRole role, const Translations& translations) {
  const auto& roles = translations.roles;
  switch (role) {
    case UserRole::owner: return roles.owner;
    case UserRole::admin: return roles.admin;
    case UserRole::moderator: return roles.moderator;
    case UserRole::member: return roles.member;
    // Guest leaves the switch for the shared return below, which also covers a value outside the
    // enum and so always yields a label.
    case UserRole::guest: break;
  }
  return roles.guest;
}

QString userRoleHumanReadable(UserRole role) {
  return userRoleHumanReadable(role, t());
}
