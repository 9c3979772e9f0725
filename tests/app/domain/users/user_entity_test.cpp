// Users, direct-message entries, roles and group chats.

#include "domain/users/entities/group_chat_entity.h"
#include "domain/users/entities/user_entity.h"
#include "i18n/app_locale.h"
#include "i18n/translations.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The first four hundreds map to their own roles. 600, 0, 500 and 700 all give guest, so a number
// without a role of its own falls back to guest instead of failing.
TEST(UserRoleTest, ServerNumbersAndLabels) {
  const std::pair<qint64, UserRole> numbers[] = {
      {100, UserRole::owner},  {200, UserRole::admin}, {300, UserRole::moderator}, {400, UserRole::member},
      {600, UserRole::guest},  {0, UserRole::guest},   {500, UserRole::guest},     {700, UserRole::guest},
  };
  for (const auto& [number, role] : numbers) EXPECT_EQ(userRoleFromNumber(number), role) << number;

  // The label comes from the translations object passed in, so one process can read two languages
  // side by side without switching the locale.
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  EXPECT_EQ(userRoleHumanReadable(UserRole::owner, *en), "Owner");
  EXPECT_EQ(userRoleHumanReadable(UserRole::guest, *en), "Guest");
  EXPECT_EQ(userRoleHumanReadable(UserRole::admin, *ru), QString::fromUtf8("Администратор"));
  EXPECT_EQ(userRoleHumanReadable(UserRole::member, *ru), QString::fromUtf8("Участник"));
}

// The baseline user. Fields not set here keep their defaults; isActive must default to true, or
// the "active mark" case below would change nothing.
UserEntity someone() {
  UserEntity user;
  user.email = "othello@example.com";
  user.userId = 10;
  user.role = UserRole::member;
  user.fullName = "Othello Moreau";
  user.timezone = "Europe/Paris";
  user.avatarUrl = "https://chat.example.com/avatar/10.png";
  user.jobTitle = "Backend developer";
  return user;
}

TEST(UserEntityTest, EqualityUsesIdRoleNameActiveMarkAndAvatar) {
  struct Case {
    const char* change;
    std::function<void(UserEntity&)> apply;
    // Whether the user still equals the baseline after the change.
    bool equal;
  };
  const Case cases[] = {
      {"email", [](UserEntity& u) { u.email = "other@example.com"; }, true},
      {"timezone", [](UserEntity& u) { u.timezone = "UTC"; }, true},
      {"job title", [](UserEntity& u) { u.jobTitle = "Designer"; }, true},
      {"status", [](UserEntity& u) { u.status = UserStatusEntity{{}, {}, QString("away")}; }, true},
      {"id", [](UserEntity& u) { u.userId = 11; }, false},
      {"role", [](UserEntity& u) { u.role = UserRole::admin; }, false},
      {"name", [](UserEntity& u) { u.fullName = "Othello"; }, false},
      {"active mark", [](UserEntity& u) { u.isActive = false; }, false},
      {"avatar", [](UserEntity& u) { u.avatarUrl.reset(); }, false},
  };
  for (const auto& c : cases) {
    // A fresh user for each case, so that one change cannot carry over into the next.
    UserEntity changed = someone();
    c.apply(changed);
    EXPECT_EQ(changed == someone(), c.equal) << c.change;
    // Equal users must hash alike, or QSet and QHash would hold both. Unequal users may collide,
    // so their hashes are not compared.
    if (c.equal) {
      EXPECT_EQ(qHash(changed), qHash(someone())) << c.change;
    }
  }
}

TEST(UserEntityTest, DirectMessageEntries) {
  UserEntity user = someone();
  user.status = UserStatusEntity{QString("palm_tree"), QString("1f334"), QString("On leave")};
  const DmUserEntity dm = user.toDmUser();
  // A plain user carries no presence, so the entry starts idle with timestamp 0 and an unread set
  // that is empty but already allocated.
  EXPECT_EQ(dm.presenceStatus, PresenceStatus::idle);
  EXPECT_EQ(dm.presenceTimestamp, 0);
  EXPECT_TRUE(dm.unreadMessages->isEmpty());
  ASSERT_TRUE(dm.status);
  EXPECT_EQ(dm.status->statusText, QString("On leave"));
  EXPECT_EQ(dm.jobTitle, "Backend developer");

  // A user never equals its direct-message entry; entries compare like users.
  EXPECT_FALSE(dm == user);
  EXPECT_FALSE(user == dm);
  // copyWith replaces the named fields and keeps the rest. The result still equals dm, so presence
  // plays no part in comparing entries.
  const DmUserEntity active = dm.copyWith({.presenceStatus = PresenceStatus::active, .presenceTimestamp = 1714557600});
  EXPECT_EQ(active.presenceStatus, PresenceStatus::active);
  EXPECT_EQ(active.presenceTimestamp, 1714557600);
  EXPECT_TRUE(active == dm);

  // Copies share the unread set; a new entry from the user does not.
  const DmUserEntity copy = dm.copyWith();
  EXPECT_TRUE(copy == dm);
  EXPECT_EQ(copy.unreadMessages, dm.unreadMessages);
  // dm is const, but that covers just the pointer: the set behind it can still change, and the
  // copy sees 501.
  dm.unreadMessages->insert(501);
  EXPECT_TRUE(copy.unreadMessages->contains(501));
  // This compares the pointers, not the contents.
  EXPECT_NE(user.toDmUser().unreadMessages, dm.unreadMessages);
}

TEST(GroupChatEntityTest, EqualOnIdMembersAndUnreadCount) {
  const QList<RecipientEntity> members{{8, "iago@example.com", "Iago"}, {10, "othello@example.com", "Othello"},
                                       {11, "cordelia@example.com", "Cordelia"}};
  const GroupChatEntity group{1073741900, members, 2};
  // The extra parentheses keep the preprocessor from splitting the braces at their commas into
  // more macro arguments.
  EXPECT_EQ(group, (GroupChatEntity{1073741900, members, 2}));
  EXPECT_NE(group, (GroupChatEntity{1073741900, members, 3}));
  // mid(0, 2) drops the third member while id and unread count stay the same, so the member list
  // alone makes the difference.
  EXPECT_NE(group, (GroupChatEntity{1073741900, members.mid(0, 2), 2}));
}

}  // namespace
