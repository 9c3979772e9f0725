/*
 * Reads channel, organization emoji, user status and user events into DTOs and copies those into
 * the entities of the domain layer. Each fromJson takes the id and type first, then the fields its
 * "op" calls for, if it has one; a missing required key throws FormatException and ends the read
 * of that event. Optional fields stay nullopt when the event leaves them out, so toEntity can pass
 * on the difference between "not sent" and a sent value.
 */
#include "data/real_time_events/dto/live_change_dtos.h"

#include "core/json/enum_table.h"
#include "core/json/format_exception.h"
#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"
#include "data/users/dto/user_dto.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kType = QStringLiteral("type");
const QString kOp = QStringLiteral("op");

// Built on the first call and shared afterwards. The wire word "delete" maps to remove, as delete
// is a C++ keyword and cannot name an enumerator.
const EnumTable<StreamEventOp>& streamEventOpTable() {
  static const EnumTable<StreamEventOp> table{
      {QStringLiteral("create"), StreamEventOp::create},
      {QStringLiteral("delete"), StreamEventOp::remove},
      {QStringLiteral("update"), StreamEventOp::update},
  };
  return table;
}

const EnumTable<RealmUserEventOp>& realmUserEventOpTable() {
  static const EnumTable<RealmUserEventOp> table{
      {QStringLiteral("add"), RealmUserEventOp::add},
      {QStringLiteral("update"), RealmUserEventOp::update},
      {QStringLiteral("remove"), RealmUserEventOp::remove},
  };
  return table;
}

EventType readType(const JsonReader& json) { return eventTypeFromJson(json.str(kType)); }

}  // namespace

StreamEventDto StreamEventDto::fromJson(const JsonReader& json) {
  StreamEventDto dto(wholeNumber(json, kId), readType(json));
  dto.op = json.enumValue(kOp, streamEventOpTable());
  // An update concerns one channel and one property and returns here, so names stays empty beside
  // a single id. A create or a deletion leaves property and value unset.
  if (dto.op == StreamEventOp::update) {
    dto.streamIds = {wholeNumber(json, QStringLiteral("stream_id"))};
    dto.property = json.str(QStringLiteral("property"));
    // Any JSON value, null included (a retention of the organization's default).
    if (!json.has(QStringLiteral("value"))) {
      throw FormatException(json.keyPath(QStringLiteral("value")), QStringLiteral("missing"));
    }
    // Taken from the raw object because the value may be of any JSON type, which no typed getter
    // covers.
    dto.value = json.json().value(QStringLiteral("value"));
    return dto;
  }
  // A deletion names its channels in "stream_ids" from feature level 343; "streams" is the older form.
  if (dto.op == StreamEventOp::remove) {
    if (const auto ids = json.optArray(QStringLiteral("stream_ids"))) {
      dto.streamIds = wholeNumbers(*ids);
      // The ids come without names, so one empty string per id keeps both lists parallel: three
      // ids give three empty names.
      dto.names = QStringList(dto.streamIds.size(), QString());
      return dto;
    }
  }
  // Reached by a create and by a deletion without "stream_ids". The key is required here, so a
  // deletion with neither list throws.
  const JsonArrayReader streams = json.array(QStringLiteral("streams"));
  for (qsizetype i = 0; i < streams.size(); ++i) {
    const JsonReader stream = streams.object(i);
    dto.streamIds.append(wholeNumber(stream, QStringLiteral("stream_id")));
    // A created channel must have a name. A deleted one may lack it and gets an empty string, so
    // that names[i] still belongs to streamIds[i].
    dto.names.append(dto.op == StreamEventOp::create ? stream.str(QStringLiteral("name"))
                                                    : stream.optStr(QStringLiteral("name")).value_or(QString()));
  }
  return dto;
}

std::shared_ptr<EventEntity> StreamEventDto::toEntity() const {
  auto entity = std::make_shared<StreamEventEntity>(id, type, op);
  entity->streamIds = streamIds;
  entity->names = names;
  entity->property = property;
  entity->value = value;
  return entity;
}

// Uses each key just to find its entry; the id comes from the entry's own "id". keys() is sorted
// as text, so "10" comes before "9" in the result. One entry with a missing field throws and fails
// the whole list.
QList<RealmEmojiEntity> readRealmEmoji(const JsonReader& all) {
  QList<RealmEmojiEntity> emoji;
  for (const QString& key : all.json().keys()) {
    const JsonReader entry = all.object(key);
    emoji.append(RealmEmojiEntity{entry.str(QStringLiteral("id")), entry.str(QStringLiteral("name")),
                                  entry.str(QStringLiteral("source_url")), entry.boolean(QStringLiteral("deactivated"))});
  }
  return emoji;
}

RealmEmojiEventDto RealmEmojiEventDto::fromJson(const JsonReader& json) {
  RealmEmojiEventDto dto(wholeNumber(json, kId), readType(json));
  dto.op = json.str(kOp);
  // Another op is accepted without an error, as op is plain text here, and leaves emoji at
  // nullopt. That differs from an empty list, which an update gives when the organization has no
  // emoji.
  if (dto.op == QLatin1String("update")) {
    dto.emoji = readRealmEmoji(json.object(QStringLiteral("realm_emoji")));
  }
  return dto;
}

std::shared_ptr<EventEntity> RealmEmojiEventDto::toEntity() const {
  auto entity = std::make_shared<RealmEmojiEventEntity>(id, type, op);
  entity->emoji = emoji;
  return entity;
}

UserStatusEventDto UserStatusEventDto::fromJson(const JsonReader& json) {
  UserStatusEventDto dto(wholeNumber(json, kId), readType(json));
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  dto.away = json.optBoolean(QStringLiteral("away"));
  dto.statusText = json.optStr(QStringLiteral("status_text"));
  dto.emojiName = json.optStr(QStringLiteral("emoji_name"));
  dto.emojiCode = json.optStr(QStringLiteral("emoji_code"));
  return dto;
}

std::shared_ptr<EventEntity> UserStatusEventDto::toEntity() const {
  auto entity = std::make_shared<UserStatusEventEntity>(id, type, userId);
  entity->away = away;
  entity->statusText = statusText;
  entity->emojiName = emojiName;
  entity->emojiCode = emojiCode;
  return entity;
}

RealmUserEventDto RealmUserEventDto::fromJson(const JsonReader& json) {
  RealmUserEventDto dto(wholeNumber(json, kId), readType(json));
  dto.op = json.enumValue(kOp, realmUserEventOpTable());
  // Required for all three ops, a removal included.
  const JsonReader person = json.object(QStringLiteral("person"));
  if (dto.op == RealmUserEventOp::add) {
    // The whole user object, as the user list gives it.
    const UserEntity user = UserDto::fromJson(person).toEntity();
    dto.userId = user.userId;
    dto.fullName = user.fullName;
    // Set without testing for the key, so a new user's avatar counts as given.
    dto.avatarChanged = true;
    dto.avatarUrl = user.avatarUrl;
    dto.email = user.email;
    dto.isActive = user.isActive;
    dto.user = user;
    return dto;
  }
  // An update or removal needs just the id. The other fields stay nullopt unless sent, and so does
  // user, which is filled for an add alone.
  dto.userId = wholeNumber(person, QStringLiteral("user_id"));
  dto.fullName = person.optStr(QStringLiteral("full_name"));
  // Kept apart from the URL because a null and an absent "avatar_url" both leave avatarUrl at
  // nullopt. Null gives true here, meaning the avatar was taken away; no key gives false, meaning
  // it is unchanged.
  dto.avatarChanged = person.has(QStringLiteral("avatar_url"));
  dto.avatarUrl = person.optStr(QStringLiteral("avatar_url"));
  dto.email = person.optStr(QStringLiteral("email"));
  dto.isActive = person.optBoolean(QStringLiteral("is_active"));
  return dto;
}

std::shared_ptr<EventEntity> RealmUserEventDto::toEntity() const {
  auto entity = std::make_shared<RealmUserEventEntity>(id, type, op, userId);
  entity->fullName = fullName;
  entity->avatarChanged = avatarChanged;
  entity->avatarUrl = avatarUrl;
  entity->email = email;
  entity->isActive = isActive;
  entity->user = user;
  return entity;
}
