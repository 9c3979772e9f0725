#pragma once

// Events of changes the user can see elsewhere than in messages: channels,
// the organization's own emoji, users' statuses and users' names and avatars.

#include "domain/real_time_events/entities/event_entities.h"
#include "domain/users/entities/user_entity.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// "create", "delete" or "update" of channels.
enum class StreamEventOp { create, remove, update };

struct StreamEventEntity : EventEntity {
  StreamEventEntity(qint64 id, EventType type, StreamEventOp op) : EventEntity(id, type), op(op) {}
  StreamEventOp op;
  // Created or deleted channels; for an update the one channel.
  QList<qint64> streamIds;
  // The names of created channels, in the order of streamIds.
  QStringList names;
  // An update: the property's wire word ("name", "description", ...) and its new value.
  QString property;
  QJsonValue value;

  // The new name of a rename; none for any other change.
  std::optional<QString> newName() const {
    if (op != StreamEventOp::update || property != QLatin1String("name") || !value.isString()) return std::nullopt;
    return value.toString();
  }
};

// One emoji the organization added.
struct RealmEmojiEntity {
  QString id;
  QString name;
  QString sourceUrl;
  bool deactivated = false;
  friend bool operator==(const RealmEmojiEntity&, const RealmEmojiEntity&) = default;
};

// The organization's emoji changed. "update" carries the whole list; the
// other operations name only what changed and are not read further.
struct RealmEmojiEventEntity : EventEntity {
  RealmEmojiEventEntity(qint64 id, EventType type, QString op) : EventEntity(id, type), op(std::move(op)) {}
  QString op;
  std::optional<QList<RealmEmojiEntity>> emoji;
};

// A user's status changed; absent fields did not change.
struct UserStatusEventEntity : EventEntity {
  UserStatusEventEntity(qint64 id, EventType type, qint64 userId) : EventEntity(id, type), userId(userId) {}
  qint64 userId;
  std::optional<bool> away;
  std::optional<QString> statusText;
  std::optional<QString> emojiName;
  std::optional<QString> emojiCode;
};

// "add", "update" or "remove" of a user of the organization.
enum class RealmUserEventOp { add, update, remove };

// A user joined, changed or left; of an update only the fields present changed.
// An "add" carries the whole user (also a reactivation on servers that send it so);
// a "remove" is a loss of access, or on older servers a deactivation.
struct RealmUserEventEntity : EventEntity {
  RealmUserEventEntity(qint64 id, EventType type, RealmUserEventOp op, qint64 userId)
      : EventEntity(id, type), op(op), userId(userId) {}
  RealmUserEventOp op;
  qint64 userId;
  std::optional<QString> fullName;
  // Present with a value for a new avatar; present as null when the avatar is the default one.
  bool avatarChanged = false;
  std::optional<QString> avatarUrl;
  std::optional<QString> email;
  std::optional<bool> isActive;
  // The user an "add" brings.
  std::optional<UserEntity> user;

  // An "update" or "add": what it names is put on a listed user with applyTo.
  bool changesUser() const { return op != RealmUserEventOp::remove; }

  // Puts the update's name, avatar and deactivation on `user`.
  void applyTo(UserEntity& user) const {
    if (fullName) user.fullName = *fullName;
    if (avatarChanged) user.avatarUrl = avatarUrl;
    if (isActive) user.isActive = *isActive;
  }
};
