#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/presence_status.h"
#include "domain/users/entities/user_role.h"
#include "domain/users/entities/user_status_entity.h"

#include <QString>

#include <memory>
#include <optional>

struct DmUserEntity;

// A user of the organization.
struct UserEntity {
  QString email;  // also the key of the presence map
  qint64 userId = 0;
  UserRole role = UserRole::member;
  bool isOwner = false;
  bool isAdmin = false;
  bool isGuest = false;
  bool isBot = false;
  QString fullName;
  QString timezone;
  bool isActive = true;
  std::optional<QString> avatarUrl;
  QString jobTitle;  // custom profile field 1; "" when none
  QString bossName;  // custom profile field 2; "" when none
  std::optional<UserStatusEntity> status;

  UserEntity() = default;
  UserEntity(const UserEntity&) = default;
  UserEntity(UserEntity&&) = default;
  UserEntity& operator=(const UserEntity&) = default;
  UserEntity& operator=(UserEntity&&) = default;
  virtual ~UserEntity() = default;

  // The placeholder of loading skeletons.
  static UserEntity fake();

  // The same user as a direct-messages entry: a new empty unread set, idle, timestamp 0.
  DmUserEntity toDmUser() const;

  // Equal when of the same class with the same id, role, full name, active mark and avatar.
  friend bool operator==(const UserEntity& a, const UserEntity& b);
};

size_t qHash(const UserEntity& user, size_t seed = 0) noexcept;

// A user as an entry of the direct-messages list, the channel members and the chat header.
// Compares like UserEntity: unread ids, presence and status do not count.
struct DmUserEntity : UserEntity {
  // Shared by the copies made with copyWith.
  std::shared_ptr<OrderedIdSet> unreadMessages = std::make_shared<OrderedIdSet>();
  // Assignable in place when a newer presence arrives.
  PresenceStatus presenceStatus = PresenceStatus::idle;
  qint64 presenceTimestamp = 0;  // Unix seconds; 0 until a presence is read

  struct Changes {
    std::optional<PresenceStatus> presenceStatus{};
    std::optional<qint64> presenceTimestamp{};
    std::optional<UserStatusEntity> status{};
  };
  // Given fields replace their values; the unread set stays the same object.
  DmUserEntity copyWith(const Changes& changes) const;
  DmUserEntity copyWith() const;
};
