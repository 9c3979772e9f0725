// The readers of the server's user, status and presence answers.

#include "data/users/dto/presence_dto.h"
#include "data/users/dto/user_dto.h"
#include "data/users/dto/user_status_dto.h"
#include "data/users/dto/users_request_dto.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace {

// Marks "remove this key" in the tables. Undefined can't be mistaken for a JSON value, whereas
// Null can't serve because rows use it as real input, as in "null avatar".
const QJsonValue kUserRemove = QJsonValue(QJsonValue::Undefined);

using testing_support::jsonObject;

// The object with the value at a path of object keys replaced (kUserRemove removes it).
QJsonObject with(QJsonObject object, QStringList path, const QJsonValue& value) {
  // Takes one key off the path per level, so the path must not be empty at the start. Object and
  // path are copies, which leaves the caller's object unchanged.
  const QString key = path.takeFirst();
  if (path.isEmpty()) {
    if (value.isUndefined()) object.remove(key); else object.insert(key, value);
  } else {
    // Changes a copy of the child and puts it back over the old one. For profile_data, 2, value
    // that makes three levels. A child that is missing or not an object counts as an empty object,
    // so the path is created on the way.
    object.insert(key, with(object.value(key).toObject(), path, value));
  }
  return object;
}

// A complete user that reads without failure; the tests break it one place at a time. Profile
// field 1 becomes the job title and field 2 the boss's name, while field 7 stands for one the app
// doesn't show.
const char* const kUser = R"({
  "email": "othello@example.com", "user_id": 10, "avatar_version": 3,
  "is_admin": false, "is_owner": false, "is_guest": false, "role": 400, "is_bot": false,
  "full_name": "Othello Moreau", "timezone": "Europe/Paris", "is_active": true,
  "date_joined": "2024-02-10T09:30:00+00:00", "avatar_url": "https://chat.example.com/avatar/10.png",
  "profile_data": {
    "1": {"value": "Backend developer", "rendered_value": "<p>Backend developer</p>"},
    "2": {"value": "Iago Rossi"},
    "7": {"value": "irrelevant"}
  }
})";

// Puts the user into the envelope of the list answer as its sole member, which is why the failure
// paths below begin with $.members[0].
QJsonObject usersAnswer(const QJsonObject& member) {
  return QJsonObject{{"result", "success"}, {"msg", ""}, {"members", QJsonArray{member}}};
}

// Applies one change per row to the complete user, then expects either a readable user or a
// failure at an exact path.
TEST(UserReadersTest, UserListReadsStrictlyAndMapsProfileFields) {
  struct Case {
    const char* name;
    // Keys counted from the user object, not from the answer around it.
    QStringList path;
    QJsonValue value;
    const char* failurePath;  // nullptr: the answer reads
    // Left empty in the failing rows; calling an empty std::function would throw, so it runs just
    // where the answer reads.
    std::function<void(const UserEntity&)> check;
  };
  // "whole user" writes back the email it already had, so it tests the unchanged sample. The
  // profile rows show where strictness begins: a missing profile_data is fine, but one that is
  // present must be an object with numeric keys and object entries, even for field 7, which isn't
  // shown.
  const Case cases[] = {
      {"whole user", {"email"}, "othello@example.com", nullptr,
       [](const UserEntity& u) {
         EXPECT_EQ(u.userId, 10);
         // Role 400 is a member. The "fractional role" row sends 200.7, which is cut to 200 and
         // read as an admin.
         EXPECT_EQ(u.role, UserRole::member);
         EXPECT_EQ(u.fullName, "Othello Moreau");
         EXPECT_EQ(u.timezone, "Europe/Paris");
         EXPECT_EQ(u.avatarUrl, QString("https://chat.example.com/avatar/10.png"));
         // Taken from the field's "value", not from "rendered_value", which holds HTML.
         EXPECT_EQ(u.jobTitle, "Backend developer");
         EXPECT_EQ(u.bossName, "Iago Rossi");
         // The list answer says nothing about a status, so the entity has none.
         EXPECT_FALSE(u.status.has_value());
       }},
      {"no avatar", {"avatar_url"}, kUserRemove, nullptr, [](const UserEntity& u) { EXPECT_FALSE(u.avatarUrl); }},
      {"null avatar", {"avatar_url"}, QJsonValue::Null, nullptr, [](const UserEntity& u) { EXPECT_FALSE(u.avatarUrl); }},
      {"no profile data", {"profile_data"}, kUserRemove, nullptr,
       [](const UserEntity& u) { EXPECT_EQ(u.jobTitle, ""); EXPECT_EQ(u.bossName, ""); }},
      {"only field 1", {"profile_data"}, QJsonObject{{"1", QJsonObject{{"value", "Chief"}}}}, nullptr,
       [](const UserEntity& u) { EXPECT_EQ(u.jobTitle, "Chief"); EXPECT_EQ(u.bossName, ""); }},
      {"field 2 without value", {"profile_data", "2", "value"}, kUserRemove, nullptr,
       [](const UserEntity& u) { EXPECT_EQ(u.bossName, ""); }},
      {"fractional role", {"role"}, 200.7, nullptr, [](const UserEntity& u) { EXPECT_EQ(u.role, UserRole::admin); }},
      {"no date_joined", {"date_joined"}, kUserRemove, "$.members[0].date_joined", {}},
      {"no avatar_version", {"avatar_version"}, kUserRemove, "$.members[0].avatar_version", {}},
      {"null bot mark", {"is_bot"}, QJsonValue::Null, "$.members[0].is_bot", {}},
      {"id as text", {"user_id"}, "10", "$.members[0].user_id", {}},
      {"field id not a number", {"profile_data", "job"}, QJsonObject{{"value", "x"}}, "$.members[0].profile_data.job", {}},
      {"profile entry not an object", {"profile_data", "7"}, "x", "$.members[0].profile_data.7", {}},
      {"shown field value not a text", {"profile_data", "1", "value"}, 5, "$.members[0].profile_data.1.value", {}},
      {"profile data not an object", {"profile_data"}, QJsonArray{}, "$.members[0].profile_data", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The change is made before wrapping, so row paths start at the user while reported paths
    // start at the root of the answer.
    const JsonReader answer(usersAnswer(with(jsonObject(kUser), c.path, c.value)));
    if (c.failurePath) {
      try {
        // Reading alone must throw; the faults may not wait until toEntity().
        UsersResponseDto::fromJson(answer);
        ADD_FAILURE() << "read without failure";
      } catch (const FormatException& e) {
        // An exact match, so the error has to point at the faulty value itself and not at a
        // parent.
        EXPECT_EQ(e.path(), c.failurePath);
      }
    } else {
      const auto users = UsersResponseDto::fromJson(answer).toEntity();
      ASSERT_EQ(users.size(), 1);
      c.check(users.first());
    }
  }
}

TEST(UserReadersTest, OwnUserAndUserByIdAnswers) {
  // The own-user answer may lack avatar_version and date_joined, both of which the list requires.
  QJsonObject own = with(with(jsonObject(kUser), {"avatar_version"}, kUserRemove), {"date_joined"}, kUserRemove);
  // Here the envelope keys sit beside the user's own fields, with no object around the user.
  own.insert("result", "success");
  own.insert("msg", "");
  const UserEntity user = OwnUserResponseDto::fromJson(JsonReader(own)).toEntity();
  EXPECT_EQ(user.email, "othello@example.com");
  EXPECT_EQ(user.jobTitle, "Backend developer");
  // The reverse of the list's rule: the own user must come with profile_data.
  EXPECT_THROW(OwnUserResponseDto::fromJson(JsonReader(with(own, {"profile_data"}, kUserRemove))), FormatException);
  EXPECT_THROW(OwnUserResponseDto::fromJson(JsonReader(with(own, {"msg"}, kUserRemove))), FormatException);

  const QJsonObject byId{{"result", "success"}, {"msg", ""}, {"user", jsonObject(kUser)}};
  // This answer nests the user under "user", so a fault in it is reported below $.user, as checked
  // next.
  EXPECT_EQ(UserByIdResponseDto::fromJson(JsonReader(byId)).toEntity().bossName, "Iago Rossi");
  try {
    UserByIdResponseDto::fromJson(JsonReader(with(byId, {"user", "full_name"}, kUserRemove)));
    ADD_FAILURE() << "read without failure";
  } catch (const FormatException& e) {
    EXPECT_EQ(e.path(), "$.user.full_name");
  }
}

TEST(UserReadersTest, StatusParts) {
  const auto empty = UserStatusResponseDto::fromJson(JsonReader(jsonObject(R"({"status": {}, "msg": "", "result": "success"})")));
  // One expectation for three optionals: it fails as soon as one of them holds a value.
  EXPECT_FALSE(empty.status.emojiName || empty.status.emojiCode || empty.status.statusText);
  const auto entity = empty.status.toEntity().emojiDisplay();
  // A status without an emoji still gives a display, with empty texts for name and code.
  EXPECT_EQ(entity, (UnicodeEmojiDisplay{"", ""}));

  const auto full = UserStatusResponseDto::fromJson(JsonReader(jsonObject(
      R"({"status": {"status_text": "On leave", "emoji_name": "palm_tree", "emoji_code": "1f334", "reaction_type": "unicode_emoji"},
          "msg": "", "result": "success"})")));
  const UserStatusEntity status = full.status.toEntity();
  EXPECT_EQ(status.statusText, QString("On leave"));
  EXPECT_EQ(status.emojiDisplay(), (UnicodeEmojiDisplay{"palm_tree", "1f334"}));

  // The status object itself is required. It may be empty, as above, but not missing.
  EXPECT_THROW(UserStatusResponseDto::fromJson(JsonReader(jsonObject(R"({"msg": "", "result": "success"})"))), FormatException);
  // A number is not converted to a text, though the field may be left out altogether.
  EXPECT_THROW(UserStatusResponseDto::fromJson(JsonReader(jsonObject(R"({"status": {"emoji_code": 5}, "msg": "", "result": "success"})"))),
               FormatException);
}

// Presences are keyed by email. The second user has neither a website entry nor a client name, and
// both are optional.
const char* const kPresences = R"({
  "result": "success", "msg": "", "server_timestamp": 1714557600.25,
  "presences": {
    "iago@example.com": {
      "aggregated": {"client": "website", "status": "active", "timestamp": 1714557590},
      "website": {"client": "website", "status": "active", "timestamp": 1714557590, "pushable": false}
    },
    "othello@example.com": {"aggregated": {"status": "idle", "timestamp": 1714550000}}
  }
})";

TEST(PresenceReadersTest, PresencesReadStrictly) {
  const auto answer = PresencesResponseDto::fromJson(JsonReader(jsonObject(kPresences))).toEntity();
  ASSERT_EQ(answer.presences.size(), 2);
  const PresenceEntity& iago = answer.presences["iago@example.com"];
  // Guards the dereferences that follow.
  ASSERT_TRUE(iago.aggregated && iago.website);
  EXPECT_EQ(iago.aggregated->status, PresenceStatus::active);
  EXPECT_EQ(iago.aggregated->timestamp, 1714557590);
  const PresenceEntity& othello = answer.presences["othello@example.com"];
  EXPECT_EQ(othello.aggregated->status, PresenceStatus::idle);
  // A missing client entry stays without a value and is not read as offline.
  EXPECT_FALSE(othello.website);

  struct Failure {
    QStringList path;
    QJsonValue value;
    const char* failurePath;
  };
  // The emails contain dots, and the reported path prints them as they are, so it couldn't be
  // split back into keys. That is why each row gives its path as a list.
  const Failure failures[] = {
      {{"presences", "iago@example.com", "aggregated", "status"}, "away", "$.presences.iago@example.com.aggregated.status"},
      {{"presences", "iago@example.com", "website", "status"}, QJsonValue::Null, "$.presences.iago@example.com.website.status"},
      {{"presences", "iago@example.com", "aggregated", "timestamp"}, "now", "$.presences.iago@example.com.aggregated.timestamp"},
      {{"presences", "iago@example.com", "website", "pushable"}, "no", "$.presences.iago@example.com.website.pushable"},
      {{"presences", "othello@example.com"}, 5, "$.presences.othello@example.com"},
      {{"server_timestamp"}, kUserRemove, "$.server_timestamp"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.failurePath);
    try {
      // Parses the sample afresh for each row, so changes don't add up.
      PresencesResponseDto::fromJson(JsonReader(with(jsonObject(kPresences), f.path, f.value)));
      ADD_FAILURE() << "read without failure";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), f.failurePath);
    }
  }
}

TEST(PresenceReadersTest, SingleUserAndUpdateAnswers) {
  const auto single = UserPresenceResponseDto::fromJson(JsonReader(jsonObject(
      R"({"result": "success", "msg": "", "presence": {"website": null, "aggregated": {"status": "offline", "timestamp": 5.9}}})")));
  const auto entity = single.toEntity();
  EXPECT_EQ(entity.presence.aggregated->status, PresenceStatus::offline);
  // Cut off, not rounded: 5.9 gives 5. The null website in the same answer reads like a missing
  // one.
  EXPECT_EQ(entity.presence.aggregated->timestamp, 5);
  EXPECT_FALSE(entity.presence.website);

  EXPECT_EQ(UpdatePresenceResponseDto::fromJson(JsonReader(jsonObject(R"({"result": "success", "msg": ""})"))).toEntity().presenceLastUpdateId,
            std::nullopt);
  EXPECT_EQ(UpdatePresenceResponseDto::fromJson(
                JsonReader(jsonObject(R"({"result": "success", "msg": "", "presence_last_update_id": 1042})")))
                .toEntity()
                .presenceLastUpdateId,
            1042);
  // An id sent as text is an error, neither converted to 1042 nor treated as absent.
  EXPECT_THROW(UpdatePresenceResponseDto::fromJson(
                   JsonReader(jsonObject(R"({"result": "success", "msg": "", "presence_last_update_id": "1042"})"))),
               FormatException);
}

TEST(UsersRequestTest, UserIdsTravelAsJsonText) {
  // No list and an empty list differ: the first gives no text at all, the second gives "[]".
  EXPECT_EQ(UsersRequestDto{}.userIdsString(), std::nullopt);
  EXPECT_EQ((UsersRequestDto{QList<qint64>{}}.userIdsString()), QString("[]"));
  // Compact JSON without spaces, the form the list request sends as its user_ids parameter.
  EXPECT_EQ((UsersRequestDto{QList<qint64>{3, 17}}.userIdsString()), QString("[3,17]"));
}

}  // namespace
