#pragma once

#include <QString>

class Translations;

// A user's role in the organization.
enum class UserRole { owner, admin, moderator, member, guest };

// The server's role number: 100 owner, 200 admin, 300 moderator, 400 member,
// anything else guest. A fraction is cut off first.
UserRole userRoleFromNumber(qint64 number);

// The role's label in the language of the given translations.
QString userRoleHumanReadable(UserRole role, const Translations& translations);
// The same in the current language.
QString userRoleHumanReadable(UserRole role);
