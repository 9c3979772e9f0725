/*
 * Each record is filled by its static fromJson and handed on through toEntity as a shared
 * EventEntity. Which fields hold data depends on op, so read op before the rest.
 */
#pragma once

// The wire records of channel, organization emoji, user status and user
// events, read strictly like the other events.

#include "data/real_time_events/dto/event_dtos.h"
#include "domain/real_time_events/entities/live_change_entities.h"

struct StreamEventDto : EventDto {
  using EventDto::EventDto;
  StreamEventOp op = StreamEventOp::update;
  // One id for an update; otherwise parallel to names, index by index.
  QList<qint64> streamIds;
  QStringList names;
  QString property;
  // Set for an update, where JSON null is a valid value.
  QJsonValue value;

  static StreamEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

// The organization's emoji as "realm_emoji" gives them: {id: {id, name, source_url, deactivated, ...}}.
QList<RealmEmojiEntity> readRealmEmoji(const JsonReader& all);

struct RealmEmojiEventDto : EventDto {
  using EventDto::EventDto;
  QString op;
  // nullopt unless op is "update"; an empty list means no emoji are left.
  std::optional<QList<RealmEmojiEntity>> emoji;

  static RealmEmojiEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

struct UserStatusEventDto : EventDto {
  using EventDto::EventDto;
  qint64 userId = 0;
  std::optional<bool> away;
  std::optional<QString> statusText;
  std::optional<QString> emojiName;
  std::optional<QString> emojiCode;

  static UserStatusEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

struct RealmUserEventDto : EventDto {
  using EventDto::EventDto;
  RealmUserEventOp op = RealmUserEventOp::update;
  qint64 userId = 0;
  std::optional<QString> fullName;
  // When true with avatarUrl at nullopt, the avatar was cleared rather than left out of the event.
  bool avatarChanged = false;
  std::optional<QString> avatarUrl;
  std::optional<QString> email;
  std::optional<bool> isActive;
  // The complete user, present for an add.
  std::optional<UserEntity> user;

  static RealmUserEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};
