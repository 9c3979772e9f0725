/*
 * Holds the placeholder user, the conversion to a direct-messages entry, comparison and hashing,
 * and copying with changes. Equality and hash use the same user fields and must be changed
 * together.
 */
#include "domain/users/entities/user_entity.h"

#include <QHashFunctions>

#include <typeinfo>

UserEntity UserEntity::fake() {
  UserEntity user;
  user.email = QStringLiteral("loading@example.com");
  user.userId = 1;
  user.role = UserRole::guest;
  user.isOwner = false;
  user.isAdmin = false;
  user.isGuest = true;
  user.isBot = false;
  user.fullName = QStringLiteral("Ivan Ivanov");
  user.timezone = QStringLiteral("UTC");
  user.isActive = true;
  user.avatarUrl = QStringLiteral("https://placehold.co/128x128.png");
  user.jobTitle = QStringLiteral("Developer");
  user.bossName = QStringLiteral("Boss name");
  return user;
}

DmUserEntity UserEntity::toDmUser() const {
  DmUserEntity dm;
  static_cast<UserEntity&>(dm) = *this;
  return dm;
}

bool operator==(const UserEntity& a, const UserEntity& b) {
  // The destructor is virtual, so typeid compares the dynamic classes: a UserEntity and a
  // DmUserEntity with the same id are unequal.
  return typeid(a) == typeid(b) && a.userId == b.userId && a.role == b.role && a.fullName == b.fullName &&
         a.isActive == b.isActive && a.avatarUrl == b.avatarUrl;
}

size_t qHash(const UserEntity& user, size_t seed) noexcept {
  // The extra has_value keeps an absent avatar apart from an empty one, which value_or alone would
  // merge.
  return qHashMulti(seed, user.userId, static_cast<int>(user.role), user.fullName, user.isActive,
                    user.avatarUrl.value_or(QString()), user.avatarUrl.has_value());
}

DmUserEntity DmUserEntity::copyWith(const Changes& changes) const {
  DmUserEntity copy = *this;
  if (changes.presenceStatus) copy.presenceStatus = *changes.presenceStatus;
  if (changes.presenceTimestamp) copy.presenceTimestamp = *changes.presenceTimestamp;
  // An absent status means "keep", so this call cannot clear one.
  if (changes.status) copy.status = changes.status;
  return copy;
}

DmUserEntity DmUserEntity::copyWith() const {
  return copyWith(Changes{});
}
