/*
 * Reads the server's user answers into DTOs and turns those into UserEntity. Two templates carry
 * the shared work: readCommon fills the keys that both shapes of a user have, and entityOf copies
 * the fields over and takes the job title and boss from the profile data. The list and by-id
 * answers read their users through UserDto, so a change there reaches both. Only the own-user
 * answer has a reading path of its own, as its set of keys differs.
 */
#include "data/users/dto/user_dto.h"

#include "core/utils/whole_number.h"

namespace {

const QString kProfileData = QStringLiteral("profile_data");

// Field ids must be decimal integers and entries objects; the "value" of the
// fields the client shows (1 and 2) must be a text when present.
ProfileDataDto readProfileData(const JsonReader& profile) {
  ProfileDataDto out;
  const QJsonObject& json = profile.json();
  for (auto it = json.begin(); it != json.end(); ++it) {
    bool isNumber = false;
    const qint64 fieldId = it.key().toLongLong(&isNumber);
    // The check also catches an empty key and a number beyond the qint64 range. One such key
    // rejects the whole profile; it is not skipped.
    if (!isNumber) throw FormatException(profile.keyPath(it.key()), QStringLiteral("the field id is not an integer"));
    const JsonReader entry = profile.object(it.key());
    // The result is dropped because the call is made for its type check alone: without it,
    // profileValue would silently turn a number into an empty text. An entry such as field 7 is
    // kept whatever its "value" holds.
    if (fieldId == 1 || fieldId == 2) entry.optStr(QStringLiteral("value"));
    // Keys that spell the same number share one entry: "01" and "1" both give 1, and the one
    // visited last stays.
    out.insert(fieldId, entry.json());
  }
  return out;
}

// Each lookup falls back to a default: an unknown field gives an empty object, a missing "value"
// an undefined JSON value, and toString() makes that an empty text. Callers therefore cannot tell
// a missing field from an empty one.
QString profileValue(const ProfileDataDto& profile, qint64 fieldId) {
  return profile.value(fieldId).value(QStringLiteral("value")).toString();
}

// The keys the user object and the own-user answer share.
template <class T>
void readCommon(T& dto, const JsonReader& json) {
  // The two DTOs share no base for these members, only their names, so renaming one in either
  // struct breaks the build here.
  dto.email = json.str(QStringLiteral("email"));
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  dto.isAdmin = json.boolean(QStringLiteral("is_admin"));
  dto.isOwner = json.boolean(QStringLiteral("is_owner"));
  dto.isGuest = json.boolean(QStringLiteral("is_guest"));
  dto.role = wholeNumber(json, QStringLiteral("role"));
  dto.isBot = json.boolean(QStringLiteral("is_bot"));
  dto.fullName = json.str(QStringLiteral("full_name"));
  dto.timezone = json.str(QStringLiteral("timezone"));
  dto.isActive = json.boolean(QStringLiteral("is_active"));
  dto.avatarUrl = json.optStr(QStringLiteral("avatar_url"));
}

// Serves both DTOs. The profile pointer is read only during the call, so it may point into the DTO
// itself.
template <class T>
UserEntity entityOf(const T& dto, const ProfileDataDto* profile) {
  UserEntity user;
  user.email = dto.email;
  user.userId = dto.userId;
  user.role = userRoleFromNumber(dto.role);
  user.isOwner = dto.isOwner;
  user.isAdmin = dto.isAdmin;
  user.isGuest = dto.isGuest;
  user.isBot = dto.isBot;
  user.fullName = dto.fullName;
  user.timezone = dto.timezone;
  user.isActive = dto.isActive;
  user.avatarUrl = dto.avatarUrl;
  // A null profile leaves the entity's own defaults in place, whereas a profile without fields 1
  // and 2 sets both texts to empty.
  if (profile) {
    user.jobTitle = profileValue(*profile, 1);
    user.bossName = profileValue(*profile, 2);
  }
  return user;
}

}  // namespace

UserDto UserDto::fromJson(const JsonReader& json) {
  UserDto dto;
  readCommon(dto, json);
  dto.avatarVersion = wholeNumber(json, QStringLiteral("avatar_version"));
  dto.dateJoined = json.str(QStringLiteral("date_joined"));
  // An absent profile stays none, while an empty object becomes an empty map; toEntity() passes a
  // null pointer only for the first.
  if (const auto profile = json.optObject(kProfileData)) dto.profileData = readProfileData(*profile);
  return dto;
}

UserEntity UserDto::toEntity() const {
  return entityOf(*this, profileData ? &*profileData : nullptr);
}

OwnUserResponseDto OwnUserResponseDto::fromJson(const JsonReader& json) {
  OwnUserResponseDto dto;
  // Assigns the base part alone; the members declared in OwnUserResponseDto are filled by the
  // lines that follow.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  readCommon(dto, json);
  dto.profileData = readProfileData(json.object(kProfileData));
  return dto;
}

UserEntity OwnUserResponseDto::toEntity() const {
  return entityOf(*this, &profileData);
}

UsersResponseDto UsersResponseDto::fromJson(const JsonReader& json) {
  UsersResponseDto dto;
  dto.result = json.str(QStringLiteral("result"));
  dto.msg = json.str(QStringLiteral("msg"));
  dto.members = json.array(QStringLiteral("members")).map(&UserDto::fromJson);
  return dto;
}

QList<UserEntity> UsersResponseDto::toEntity() const {
  QList<UserEntity> users;
  users.reserve(members.size());
  for (const auto& member : members) users.append(member.toEntity());
  return users;
}

UserByIdResponseDto UserByIdResponseDto::fromJson(const JsonReader& json) {
  // Both texts are read for the check only, as the DTO has no place to keep them.
  json.str(QStringLiteral("msg"));
  json.str(QStringLiteral("result"));
  return UserByIdResponseDto{UserDto::fromJson(json.object(QStringLiteral("user")))};
}
