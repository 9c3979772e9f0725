/*
 * Feeds locations, route names and extras to an AppRouter and checks the pages it builds and the
 * stacks it keeps. Tests of match read the returned RouteMatch, whose pages run from the outermost
 * parent to the page asked for; tests of go, push, replace, goBranch and pop read location(),
 * rootPages() and branchPages() afterwards. The router under test is always a local one, so no
 * navigation state passes between tests. Refused navigation writes warnings, so such steps run
 * under a QmlWarnings::Allow. The logging test also puts a logger in the global Container and
 * resets it at the end.
 */
#include "navigation/app_router.h"
#include "core/dependency_injection/container.h"
#include "services/logging/app_logger.h"
#include "support/qml_warnings.h"

#include "domain/users/entities/user_entity.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Lets a member travel in a QVariant as a route's extra and come back as a page property.
// Comparing two such variants relies on the entity's own equality.
Q_DECLARE_METATYPE(DmUserEntity)

namespace {

// Keeps the expectations free of the folder a screen is stored in.
QString screenFile(const RoutePage& page) { return page.screen.fileName(); }

// One row of the table: location and extra go into match, the rest is what the last page must
// have. An extra written as {} is an invalid QVariant, which stands for no extra. The properties
// are compared as a whole map, so a key too many fails the row just like a missing one.
struct RouteCase {
  const char* location;
  QVariant extra;
  const char* name;
  const char* screen;
  QVariantMap properties;
};

// A chat page carries both keys even when no ids were passed: ids() gives two invalid values, not
// an empty map.
QVariantMap ids(QVariant messageId = {}, QVariant focused = {}) {
  return {{"messageId", messageId}, {"focusedMessageId", focused}};
}

// The map is taken by value, so the caller's stays as it was. insert overwrites, so on a shared
// key the value from more wins.
QVariantMap with(QVariantMap map, const QVariantMap& more) {
  for (auto it = more.begin(); it != more.end(); ++it) map.insert(it.key(), it.value());
  return map;
}

}  // namespace

// Checks the last page of each match; the parents below it are left to the next test. No own user
// id is set here, so /direct-messages/5/7 keeps just 7 in userIds.
TEST(AppRouter, EveryRowBuildsItsScreenWithItsArguments) {
  DmUserEntity member;
  member.userId = 42;
  member.fullName = "Ada";
  member.email = "ada@tavrel.test";
  // One id is an int and the other a qint64, and both must be taken. QVariant compares numbers by
  // value, so they equal the ints in ids(7, 8). The third key must not reach the page.
  const QVariantMap extraIds{{"messageId", 7}, {"focusedMessageId", qint64(8)}, {"ignored", "x"}};
  // The topic is decoded after the path is split: a%2Fb%20c%25d stays one segment and becomes "a/b
  // c%d". A plain channel_info segment after the channel id leads to the info page, not to a topic
  // of that name. For /call, both a missing and an empty address give EmptyBox.qml.
  const std::vector<RouteCase> cases = {
      {"/my-activity", {}, "/my-activity", "MyActivity.qml", {}},
      {"/messenger", {}, "/messenger", "Messenger.qml", {}},
      {"/calendar", {}, "/calendar", "Lk.qml", {}},
      {"/mail", {}, "/mail", "Lk.qml", {}},
      {"/profile", {}, "/profile", "Profile.qml", {}},
      {"/profile-info", {}, "/profile-info", "ProfilePersonalInfoPage.qml", {{"hasBackAction", true}}},
      {"/direct-messages/5/7", {}, "/chat", "Chat.qml", with(ids(), {{"chatId", 5}, {"userIds", QVariantList{7}}})},
      {"/group-chat/9/1,2,3", extraIds, "/group-chat", "Chat.qml",
       with(ids(7, 8), {{"chatId", 9}, {"userIds", QVariantList{1, 2, 3}}})},
      {"/group-chat/9/1,2/chat_info", {}, "chat-info", "InfoPage.qml", {{"isChannel", false}}},
      {"/channels/3/4", {}, "/channel-chat", "ChannelChat.qml",
       with(ids(), {{"chatId", 3}, {"channelId", 4}, {"topicName", QVariant()}})},
      {"/channels/3/4/a%2Fb%20c%25d", extraIds, "/channel-chat/topic", "ChannelChat.qml",
       with(ids(7, 8), {{"chatId", 3}, {"channelId", 4}, {"topicName", "a/b c%d"}})},
      {"/channels/3/4/channel_info", {}, "channel-info", "InfoPage.qml", {{"isChannel", true}}},
      {"/channels/3/4/t/channel_info", {}, "channel-info", "InfoPage.qml", {{"isChannel", true}}},
      {"/channels/3/4/t/channel_info/member/42", QVariant::fromValue(member), "channel-info-member",
       "ChannelMemberDetailsPage.qml", {{"userId", 42}, {"member", QVariant::fromValue(member)}}},
      {"/channels/3/4/channel_info/member/42", QVariant::fromValue(member), "channel-info-member",
       "ChannelMemberDetailsPage.qml", {{"userId", 42}, {"member", QVariant::fromValue(member)}}},
      // Without the member the page looks the user up by the id.
      {"/channels/3/4/channel_info/member/42", {}, "channel-info-member", "ChannelMemberDetailsPage.qml",
       {{"userId", 42}, {"member", QVariant()}}},
      {"/all-services", {}, "/all-services", "AllServicesPage.qml", {}},
      {"/", {}, "/", "Splash.qml", {}},
      {"/paste-base-url", {}, "/paste-base-url", "PasteBaseUrl.qml", {}},
      {"/auth", {}, "/auth", "Auth.qml", {}},
      {"/auth/paste-token", {}, "/paste-token", "PasteCodeView.qml", {}},
      {"/image-full-screen", QVariantMap{{"imageUrl", "https://x/i.png"}}, "/image-full-screen", "ImageFullScreen.qml",
       {{"imageUrl", "https://x/i.png"}, {"bytes", QVariant()}, {"fileName", ""}, {"downloadHref", ""}}},
      {"/image-full-screen", QVariantMap{{"bytes", QByteArray("png")}}, "/image-full-screen", "ImageFullScreen.qml",
       {{"imageUrl", ""}, {"bytes", QByteArray("png")}, {"fileName", ""}, {"downloadHref", ""}}},
      {"/image-full-screen",
       QVariantMap{{"imageUrl", "https://x/i.heic"}, {"fileName", "i.heic"}, {"downloadHref", "/user_uploads/i.heic"}},
       "/image-full-screen", "ImageFullScreen.qml",
       {{"imageUrl", "https://x/i.heic"}, {"bytes", QVariant()}, {"fileName", "i.heic"},
        {"downloadHref", "/user_uploads/i.heic"}}},
      {"/video-full-screen", QVariantMap{{"fileUrl", "  https://x/v.mp4 \n"}}, "/video-full-screen",
       "AuthorizedVideoFullScreenPage.qml", {{"fileUrl", "https://x/v.mp4"}}},
      {"/video-full-screen", {}, "/video-full-screen", "AuthorizedVideoFullScreenPage.qml", {{"fileUrl", ""}}},
      {"/call", QString("https://meet/x"), "/call", "CallWebViewPage.qml", {{"callUrl", "https://meet/x"}}},
      {"/call", {}, "/call", "EmptyBox.qml", {}},
      {"/call", QString(), "/call", "EmptyBox.qml", {}},
      {"/force-update", {}, "/force-update", "UpdateForce.qml", {}},
      {"/theme-settings", {}, "/theme-settings", "ThemeSettings.qml", {}},
      {"/log-console", {}, "/log-console", "LogConsole.qml", {}},
      {"/starred", {}, "/starred", "Starred.qml", {}},
      {"/mentions", {}, "/mentions", "Mentions.qml", {}},
      {"/reactions", {}, "/reactions", "Reactions.qml", {}},
      {"/drafts", {}, "/drafts", "Drafts.qml", {}},
      {"/logs", {}, "/logs", "Logs.qml", {}},
  };
  AppRouter router(nullptr);
  // The widest window in which the direct message row still builds Chat.qml; at 1025 it would get
  // EmptyBox.qml and fail.
  router.setWindowWidth(1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const RouteMatch m = router.match(QString::fromUtf8(c.location), c.extra);
    // A reference into m, so the match has to be kept in a variable while the page is read.
    const RoutePage& page = m.pages.back();
    EXPECT_EQ(page.name, QString::fromUtf8(c.name));
    EXPECT_EQ(screenFile(page), QString::fromUtf8(c.screen));
    EXPECT_EQ(page.properties, c.properties);
  }
}

TEST(AppRouter, TransitionsBranchesAndPageKeys) {
  AppRouter router(nullptr);
  EXPECT_EQ(router.match("/", {}).pages.back().transition, PageTransition::fade);
  EXPECT_EQ(router.match("/auth", {}).pages.back().transition, PageTransition::fade);
  EXPECT_EQ(router.match("/image-full-screen", QVariantMap{}).pages.back().transition, PageTransition::fade);
  EXPECT_EQ(router.match("/channels/1/2", {}).pages.back().transition, PageTransition::none);
  EXPECT_EQ(router.match("/channels/1/2/t", {}).pages.back().transition, PageTransition::platform);
  // Branch 4 also holds /profile. A page outside the branches has -1: BranchesKeepTheirPages
  // pushes /starred above the shell.
  EXPECT_EQ(router.match("/profile-info", {}).branch, 4);
  EXPECT_EQ(router.match("/starred", {}).branch, -1);
  // The key is built from the trimmed address, so " u " and "u" name the same page.
  // VideoPagesReplaceEachOther depends on this.
  EXPECT_EQ(router.match("/video-full-screen", QVariantMap{{"fileUrl", " u "}}).pages.back().pageKey, "video:u");
  // A child route brings its parents.
  const auto chain = router.match("/channels/3/4/t/channel_info/member/1", QVariant::fromValue(DmUserEntity{}));
  // Stops here on a shorter chain, since the lines below index into it. The three pages are the
  // topic, its info page and the member.
  ASSERT_EQ(chain.pages.size(), 3u);
  EXPECT_EQ(chain.pages[0].name, "/channel-chat/topic");
  EXPECT_EQ(chain.pages[1].name, "channel-info");
}

// Pins the limit from both sides, 1024 and 1025. One router serves both matches, so a new width
// must count from the next match on.
TEST(AppRouter, TheDirectMessageRouteIsEmptyOnWideWindows) {
  AppRouter router(nullptr);
  router.setWindowWidth(1025);
  EXPECT_EQ(screenFile(router.match("/direct-messages/5/7", {}).pages.back()), "EmptyBox.qml");
  router.setWindowWidth(1024);
  EXPECT_EQ(screenFile(router.match("/direct-messages/5/7", {}).pages.back()), "Chat.qml");
}

// match throws RouteRefused, while push and go report the same refusal as false plus a warning. A
// new router already has "/" as its single root page, and that must still be so after each
// attempt.
TEST(AppRouter, RefusesBadArgumentsWithoutMoving) {
  AppRouter router(nullptr);
  router.setWindowWidth(800);
  // Each row has one thing wrong. Path ids must be whole numbers that fit: x, 7.5 and b are not,
  // and 99999999999999999999 is above the 64-bit limit of about 9.2e18. An id in the extra must be
  // a number, so the string "12" is refused. An image needs an address or bytes, and the member
  // page takes an entity or nothing, not a map.
  const std::vector<std::pair<QString, QVariant>> refused = {
      {"/direct-messages/x/7", {}},
      {"/direct-messages/5/7.5", {}},
      {"/group-chat/1/2,b", {}},
      {"/channels/1/99999999999999999999", {}},
      {"/channels/1/2", QVariantMap{{"messageId", "12"}}},
      {"/channels/1/2", QString("not a map")},
      {"/image-full-screen", {}},
      {"/image-full-screen", QVariantMap{{"bytes", "text"}}},
      {"/video-full-screen", QString("u")},
      {"/channels/3/4/t/channel_info/member/1", QVariantMap{{"userId", 1}}},
      {"/no-such-route", {}},
  };
  using testing_support::QmlWarnings;
  // Drops warnings collected earlier, so that the count at the end covers this test alone.
  QmlWarnings::take();
  for (const auto& [location, extra] : refused) {
    SCOPED_TRACE(location.toStdString());
    // Lives for one round of the loop, so it covers the refusal of this row's location and no
    // other.
    const QmlWarnings::Allow refusal(QStringLiteral(" %1 refused: ").arg(location));
    EXPECT_THROW(router.match(location, extra), RouteRefused);
    EXPECT_FALSE(router.push(location, extra));
    EXPECT_FALSE(router.go(location, extra));
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(router.rootPages().size(), 1u);
  }
  {
    // channelId is missing, so no location can be built and the warning names the route instead.
    const QmlWarnings::Allow refusal(QStringLiteral(" /channel-chat refused: "));
    EXPECT_FALSE(router.pushNamed("/channel-chat", {{"chatId", 1}}));
  }
  {
    const QmlWarnings::Allow refusal(QStringLiteral(" /nothing refused: "));
    EXPECT_FALSE(router.pushNamed("/nothing"));
  }
  // Each refusal is said once by push and once by go, named ones once.
  EXPECT_EQ(QmlWarnings::take().size(), int(refused.size()) * 2 + 2);
  // An empty topic would build "/channels/1/2/", the channel without a topic.
  EXPECT_THROW(router.namedLocation("/channel-chat/topic", {{"chatId", 1}, {"channelId", 2}, {"topicName", ""}}),
               RouteRefused);
}

// A round trip: what namedLocation encodes, match must decode to the same topic. The topics hold a
// separator, a space, the escape sign itself, a word that is also a fixed segment of the info
// route, and letters outside ASCII.
TEST(AppRouter, NamedLocationsEncodeTopicsThatMatchBack) {
  AppRouter router(nullptr);
  for (const QString topic : {"a/b", "with space", "100%", "channel_info", "мир"}) {
    SCOPED_TRACE(topic.toStdString());
    const QString location = router.namedLocation("/channel-chat/topic", {{"chatId", 1}, {"channelId", 2}, {"topicName", topic}});
    // The slashes of /channels/1/2/topic. A raw slash from "a/b" would make five and split the
    // topic in two.
    EXPECT_EQ(location.count('/'), 4);
    // Copied, not referenced: the match is a temporary that is gone after this statement.
    const auto page = router.match(location, {}).pages.back();
    // For the topic "channel_info" this shows that the built location differs from
    // /channels/1/2/channel_info, which would match the info page.
    EXPECT_EQ(page.name, "/channel-chat/topic");
    EXPECT_EQ(page.properties.value("topicName").toString(), topic);
    // With a topicName the info page is placed below the topic, so the first page of the chain
    // carries the topic. Without one, the same name gives the shorter location checked after the
    // loop.
    const QString info = router.namedLocation("channel-info", {{"chatId", 1}, {"channelId", 2}, {"topicName", topic}});
    EXPECT_EQ(router.match(info, {}).pages.front().properties.value("topicName").toString(), topic);
  }
  EXPECT_EQ(router.namedLocation("channel-info", {{"chatId", 1}, {"channelId", 2}}), "/channels/1/2/channel_info");
}

TEST(AppRouter, AuthRedirectsToTheMessengerWhenAuthorized) {
  AppRouter router(nullptr);
  bool authorized = false;
  // Captures the flag by reference, so changing it below changes the router's next answer without
  // setting the check again.
  router.setAuthorizationCheck([&] { return authorized; });
  ASSERT_TRUE(router.go("/auth"));
  EXPECT_EQ(router.location(), "/auth");
  ASSERT_TRUE(router.pushNamed("/paste-token"));
  EXPECT_EQ(router.location(), "/auth/paste-token");
  authorized = true;
  // Still true although the router ends up elsewhere: a redirect counts as a successful move.
  ASSERT_TRUE(router.go("/auth"));
  EXPECT_EQ(router.location(), "/messenger");
  // Goes to the start page first. The location is already /messenger, so without this step the
  // check below would pass even if the next go did nothing.
  ASSERT_TRUE(router.go("/"));
  ASSERT_TRUE(router.go("/auth/paste-token"));
  EXPECT_EQ(router.location(), "/messenger");
  EXPECT_EQ(router.currentBranch(), 1);
}

// The root stack holds the shell page, and each branch keeps a stack of its own below it. While a
// branch is showing, location() is that of the branch's top page.
TEST(AppRouter, BranchesKeepTheirPages) {
  AppRouter router(nullptr);
  // Has to exist before the first go, or the creation of the shell page would be missed in the
  // count at the end.
  QSignalSpy rootChanges(&router, &AppRouter::rootStackChanged);
  ASSERT_TRUE(router.go("/messenger"));
  ASSERT_EQ(router.rootPages().size(), 1u);
  EXPECT_EQ(router.rootPages().front().name, AppRouter::kShellName);
  ASSERT_TRUE(router.go("/profile"));
  ASSERT_TRUE(router.pushNamed("/profile-info"));
  EXPECT_EQ(router.branchPages(4).size(), 2u);
  EXPECT_EQ(router.location(), "/profile-info");
  router.goBranch(1);
  EXPECT_EQ(router.location(), "/messenger");
  // Kept to show that going to /messenger again later reuses the page: a rebuilt one could get
  // another key.
  const QString messengerKey = router.branchPages(1).front().pageKey;
  // Switching back finds /profile-info still on top; changing branches pops nothing.
  router.goBranch(4);
  EXPECT_EQ(router.location(), "/profile-info");
  router.popProfileBranch();
  EXPECT_EQ(router.location(), "/profile");
  router.popProfileBranch();  // nothing left to pop
  EXPECT_EQ(router.branchPages(4).size(), 1u);
  ASSERT_TRUE(router.go("/messenger"));
  EXPECT_EQ(router.branchPages(1).front().pageKey, messengerKey);
  // A page above the shell and back: the shell stays the same page.
  ASSERT_TRUE(router.pushNamed("/starred"));
  EXPECT_TRUE(router.canPop());
  router.pop();
  EXPECT_EQ(router.rootPages().size(), 1u);
  EXPECT_EQ(router.rootPages().front().pageKey, AppRouter::kShellName);
  // Only the first go created the shell page.
  int shellCreated = 0;
  for (const auto& change : rootChanges) {
    // The second signal argument is read as a list of pages, each a map with a name. A matching
    // name adds 1 to the count, any other 0.
    for (const auto& page : change.at(1).toList()) {
      shellCreated += page.toMap().value("name").toString() == AppRouter::kShellName;
    }
  }
  EXPECT_EQ(shellCreated, 1);
}

// The size stays 2: the start page and one video. " a " trims to the key already on top, and "b"
// has a new key but still takes the old video's place instead of stacking on it.
TEST(AppRouter, VideoPagesReplaceEachOther) {
  AppRouter router(nullptr);
  ASSERT_TRUE(router.push("/video-full-screen", QVariantMap{{"fileUrl", "a"}}));
  ASSERT_TRUE(router.push("/video-full-screen", QVariantMap{{"fileUrl", " a "}}));
  EXPECT_EQ(router.rootPages().size(), 2u);
  ASSERT_TRUE(router.push("/video-full-screen", QVariantMap{{"fileUrl", "b"}}));
  ASSERT_EQ(router.rootPages().size(), 2u);
  EXPECT_EQ(router.rootPages().back().pageKey, "video:b");
}

TEST(AppRouter, TheDirectMessageRouteHoldsBothUsersUnlessTheChatIsWithOneself) {
  AppRouter router(nullptr);
  // Needed because a wide window would get the empty page, which has no userIds to look at.
  router.setWindowWidth(800);
  router.setSelfUserId([] { return std::optional<qint64>(1); });
  // With own id 1, a chat with 7 holds {1, 7}, and a chat with 1 holds {1} without a duplicate.
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(router.match("/direct-messages/5/7", {}).pages.back().properties.value("userIds"), (QVariantList{1, 7}));
  EXPECT_EQ(router.match("/direct-messages/5/1", {}).pages.back().properties.value("userIds"), (QVariantList{1}));
  // Before the own user is known, the route keeps what it was given.
  router.setSelfUserId([] { return std::optional<qint64>(); });
  EXPECT_EQ(router.match("/direct-messages/5/7", {}).pages.back().properties.value("userIds"), (QVariantList{7}));
}

// The bottom page is not replaced: with "/" alone, the first replace pushes and gives two pages.
// The second has a page above the bottom to swap, so the size stays 2.
TEST(AppRouter, ReplaceSwapsTheTopPageAndPushesOverTheBottomOne) {
  AppRouter router(nullptr);
  router.setWindowWidth(800);
  ASSERT_TRUE(router.replace("/starred"));
  EXPECT_EQ(router.rootPages().size(), 2u);
  // Path parameters given as text work like the numbers used elsewhere: both end up as
  // /channels/3/4/t.
  ASSERT_TRUE(router.replaceNamed("/channel-chat/topic", {{"chatId", "3"}, {"channelId", "4"}, {"topicName", "t"}}));
  EXPECT_EQ(router.rootPages().size(), 2u);
  EXPECT_EQ(router.location(), "/channels/3/4/t");
  {
    const testing_support::QmlWarnings::Allow refusal(QStringLiteral(" /nowhere refused: "));
    EXPECT_FALSE(router.replace("/nowhere"));
  }
  EXPECT_EQ(router.location(), "/channels/3/4/t");
}

// The start page is logged like every later page: once, when the root stack
// first shows it, then each change in order.
TEST(AppRouter, TheStartPageIsLoggedLikeEveryLaterPush) {
  auto logger = std::make_shared<AppLogger>();
  // The router gets its logger from the container, so this comes before the router is built. The
  // inner scope then destroys the router before the container is reset.
  Container::instance().registerSingleton<AppLogger>(logger);
  {
    AppRouter router(nullptr);
    router.setWindowWidth(1280);
    EXPECT_TRUE(logger->history().empty()) << "nothing is shown before the root stack asks";
    // Called twice to show that only the first request logs the start page.
    router.rootPageList();
    router.rootPageList();
    ASSERT_TRUE(router.go("/paste-base-url"));
    QStringList messages;
    for (const auto& entry : logger->history()) messages << entry->message;
    EXPECT_EQ(messages, (QStringList{"Open route named /", "Close route named /", "Open route named /paste-base-url"}));
  }
  // The container is shared by the whole process, so later tests must not find this logger.
  Container::instance().reset();
}

// The same calls made from a script, where parameters and extras arrive as script objects and must
// end up as the same property values as from C++.
TEST(AppRouter, TakesExtrasFromScriptObjects) {
  AppRouter router(nullptr);
  router.setWindowWidth(400);
  QJSEngine engine;
  // The router is a local variable without a parent, which the engine could otherwise take over
  // and delete. Being declared after the router, the engine is also destroyed before it.
  QJSEngine::setObjectOwnership(&router, QJSEngine::CppOwnership);
  engine.globalObject().setProperty("router", engine.newQObject(&router));
  struct Case {
    const char* call;
    const char* location;
    const char* property;
    QVariant value;
  };
  // The script number 12 must be taken as an id and equal qint64(12). A null id counts as not
  // given: the page opens with an invalid value instead of being refused.
  const std::vector<Case> cases = {
      {"router.pushNamed('/image-full-screen', {}, {imageUrl: 'https://h/a.png'})", "/image-full-screen", "imageUrl",
       "https://h/a.png"},
      {"router.pushNamed('/video-full-screen', {}, {fileUrl: 'https://h/v.mp4'})", "/video-full-screen", "fileUrl",
       "https://h/v.mp4"},
      {"router.pushNamed('/channel-chat/topic', {chatId: '3', channelId: '4', topicName: 't'}, {messageId: 12})",
       "/channels/3/4/t", "messageId", qint64(12)},
      {"router.pushNamed('/channel-chat/topic', {chatId: '3', channelId: '4', topicName: 'u'}, {messageId: null})",
       "/channels/3/4/u", "messageId", QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const QJSValue result = engine.evaluate(c.call);
    ASSERT_TRUE(result.toBool()) << result.toString().toStdString();
    EXPECT_EQ(router.location(), c.location);
    EXPECT_EQ(router.rootPages().back().properties.value(c.property), c.value);
  }
  // A script value of the wrong kind is still refused.
  const testing_support::QmlWarnings::Allow refusal(QStringLiteral(" /image-full-screen refused: "));
  EXPECT_FALSE(engine.evaluate("router.pushNamed('/image-full-screen', {}, 'text')").toBool());
}
