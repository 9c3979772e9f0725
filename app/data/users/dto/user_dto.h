#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/users/entities/user_entity.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The custom profile values of a user: field id → {"value", "rendered_value"}.
using ProfileDataDto = QMap<qint64, QJsonObject>;

// The server's user object.
struct UserDto {
  QString email;
  qint64 userId = 0;
  qint64 avatarVersion = 0;
  bool isAdmin = false;
  bool isOwner = false;
  bool isGuest = false;
  qint64 role = 0;
  bool isBot = false;
  QString fullName;
  QString timezone;
  bool isActive = true;
  QString dateJoined;
  std::optional<QString> avatarUrl;
  std::optional<ProfileDataDto> profileData;

  // Throws FormatException naming the key path of the first fault.
  static UserDto fromJson(const JsonReader& json);
  // jobTitle from profile field 1, bossName from field 2; status none.
  UserEntity toEntity() const;
};

// The answer of GET "/users/me": the user's keys without "avatar_version" and
// "date_joined", with "profile_data" required.
struct OwnUserResponseDto : ResponseDto {
  QString email;
  qint64 userId = 0;
  bool isAdmin = false;
  bool isOwner = false;
  bool isGuest = false;
  qint64 role = 0;
  bool isBot = false;
  QString fullName;
  QString timezone;
  bool isActive = true;
  std::optional<QString> avatarUrl;
  ProfileDataDto profileData;

  static OwnUserResponseDto fromJson(const JsonReader& json);
  UserEntity toEntity() const;
};

// The answer of GET "/users".
struct UsersResponseDto {
  QString result;
  QString msg;
  QList<UserDto> members;

  static UsersResponseDto fromJson(const JsonReader& json);
  // The members in answer order.
  QList<UserEntity> toEntity() const;
};

// The answer of GET "/users/{id}"; only the user is kept.
struct UserByIdResponseDto {
  UserDto user;

  static UserByIdResponseDto fromJson(const JsonReader& json);
  UserEntity toEntity() const { return user.toEntity(); }
};
