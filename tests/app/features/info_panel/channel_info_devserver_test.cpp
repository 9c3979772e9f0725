// The channel info views against the development server: the wide panel follows
// the selected channel, its add button, and the narrow member details page with
// and without the member.

#include "../../data/messages/messages_chain_fixture.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "features/info/channel_info_model.h"
#include "features/info_panel/info_panel_cubit.h"
#include "i18n/locale_settings.h"

#include "support/qml_view.h"
#include "support/requests_settled.h"
#include "support/view_shots.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

// Lets a DmUserEntity travel inside a QVariant, the form in which the last test hands the member
// to the QML page. The macro specialises a Qt template, so it stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(DmUserEntity)

using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// "engineering" and "random" have five members each, three of them shared.
const qint64 kEngineering = 2;
const qint64 kRandom = 4;
// Users 9 and 11 are only here and 13 and 14 only in the other set, so either list is recognised
// by its members although both have the same size.
const std::set<qint64> kEngineeringMembers{8, 9, 10, 11, 12};
const std::set<qint64> kRandomMembers{8, 10, 12, 13, 14};

// Wires real repositories and use cases to the development server and puts the cubits the QML
// needs into the container. A test opens a channel through the cubit, loads a piece of QML with
// show(), then polls the items and models until the answers have arrived.
class ChannelInfoServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The organization id is global to the process, so the previous value is kept here and put
    // back in TearDown for the tests that follow.
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    channel = std::make_shared<ChannelChatCubit>(
        nullptr, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<GetChannelByIdUseCase>(users), std::make_shared<GetTopicsUseCase>(users),
        std::make_shared<UploadFileUseCase>(repository), std::make_shared<UpdateMessageUseCase>(repository),
        std::make_shared<GetUsersUseCase>(users), std::make_shared<GetChannelMembersUseCase>(users));
    Container& c = Container::instance();
    c.registerSingleton<ChannelChatCubit>(channel);
    c.registerSingleton<InfoPanelCubit>(panel);
    // A lambda cannot capture a member by itself, so a local copy of the shared pointer is taken;
    // it also keeps the repository alive as long as the factories hold it.
    auto repo = users;
    // The lambda builds a new cubit on each call, so no member list is carried over from one cubit
    // to the next.
    c.registerFactory<ChannelMembersInfoCubit>([repo](Container&) {
      return std::make_shared<ChannelMembersInfoCubit>(std::make_shared<GetUsersUseCase>(repo),
                                                       std::make_shared<GetAllPresencesUseCase>(repo),
                                                       std::make_shared<AddSubscribersToChannelUseCase>(repo));
    });
    c.registerFactory<GetUserByIdUseCase>([repo](Container&) { return std::make_shared<GetUserByIdUseCase>(repo); });
    c.registerFactory<GetUserPresenceUseCase>(
        [repo](Container&) { return std::make_shared<GetUserPresenceUseCase>(repo); });
    AppHolders::instance()->reset();
  }
  void TearDown() override {
    // The view goes first, so no QML is still bound to the cubit when it is closed or to the
    // holders and container when they are emptied.
    view.reset();
    channel->close();
    AppHolders::instance()->reset();
    Container::instance().reset();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // `body`: the QML under test, beside a snack bar host.
  void show(const QByteArray& body, QSize size) {
    const QString path = folder.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The body goes in as it is, so it must be valid QML for children of the Rectangle. The snack
    // bar host comes after it and is thus drawn on top.
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.style.scaffoldBackground\n" + body +
               "\n  SnackBarHost { id: snacks; objectName: \"snacks\"; anchors.fill: parent }\n}\n");
    file.close();
    // On a second call in one test the new view is built from the rewritten file before the
    // assignment destroys the old one, so item pointers from the earlier view must not be kept.
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
  }
  // A visible item by name, anywhere in the window (nested stacks included).
  QQuickItem* find(const QString& name) { return find(view->window()->contentItem(), name); }
  // Searches depth first and returns the first visible match, never the root itself. Visibility in
  // Qt Quick takes the parents into account, so a page hidden beneath another in a stack yields no
  // match.
  static QQuickItem* find(QQuickItem* root, const QString& name) {
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == name && child->isVisible()) return child;
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  void openChannel(qint64 id) { spawn(channel->getInitialData(std::nullopt, id, std::nullopt, me.userId), "test"); }

  std::set<qint64> shownMembers(ChannelInfoModel* info) {
    std::set<qint64> out;
    // Not ready gives the same empty set as no members, which the change handler below reads as
    // nothing to compare yet.
    if (!info->membersReady()) return out;
    for (const DmUserEntity& u : info->membersCubit()->loadedUsers()) out.insert(u.userId);
    return out;
  }
  void click(QQuickItem* target) {
    // The mouse event needs window coordinates: an unscaled 40 by 20 item at (100, 50) in the
    // scene is clicked at (120, 60). The target must exist and have its final position.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  void delayPath(const QString& path, int ms) {
    const auto answer = server().call("POST", QStringLiteral("/devserver/delay_path"),
                                      QJsonObject{{"path", path}, {"ms", ms}});
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }
  void failPath(const QString& path) {
    const auto answer = server().call("POST", QStringLiteral("/devserver/fail_path"), QJsonObject{{"path", path}});
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  std::optional<qint64> saved;
  std::shared_ptr<UsersRepositoryImpl> users;
  std::shared_ptr<ChannelChatCubit> channel;
  std::shared_ptr<InfoPanelCubit> panel = std::make_shared<InfoPanelCubit>();
  std::unique_ptr<QmlView> view;
};

const QByteArray kPanel =
    "  InfoPanel { id: panel; objectName: \"panel\"; width: 315; anchors.top: parent.top; anchors.bottom: "
    "parent.bottom; anchors.right: parent.right; anchors.margins: 4 }";

// Switches the channel under one open panel in three ways: from nothing to a first channel,
// between lists of equal length, and back before the previous answer has come. Then it walks into
// a member's details and out again.
TEST_F(ChannelInfoServerTest, ThePanelFollowsTheSelectedChannelAndDropsALateAnswer) {
  show(kPanel, {1280, 800});
  panel->setInfoPanelState(InfoPanelStatus::channelInfo);
  QQuickItem* channelPanel = nullptr;
  // The condition assigns as well as tests: the search runs again at each poll, and the item found
  // last stays in the variable.
  ASSERT_TRUE(waitUntil([&] { return (channelPanel = find(QStringLiteral("channelInfoPanel"))); }));
  auto* info = channelPanel->property("info").value<ChannelInfoModel*>();
  ASSERT_NE(info, nullptr);

  // Never a list under a channel it does not belong to.
  QStringList wrong;
  // Listening to the signal catches a wrong list that is shown only for a moment, which the
  // polling waits could miss.
  QObject::connect(info, &ChannelInfoModel::changed, [&] {
    const std::set<qint64> shown = shownMembers(info);
    if (shown.empty()) return;
    // Whole sets are compared because a count could not tell the two apart; the title random with
    // members 8 to 12 would be recorded.
    if ((info->title() == "engineering" && shown != kEngineeringMembers) ||
        (info->title() == "random" && shown != kRandomMembers)) {
      wrong << info->title();
    }
  });

  // Opened before the channel has members, it loads them when they arrive.
  openChannel(kEngineering);
  ASSERT_TRUE(waitUntil([&] { return shownMembers(info) == kEngineeringMembers; }));
  EXPECT_EQ(info->title(), QStringLiteral("engineering"));
  ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("channelMember_9")) != nullptr; }));

  // Same size, other members: the list follows.
  openChannel(kRandom);
  ASSERT_TRUE(waitUntil([&] { return shownMembers(info) == kRandomMembers; }));
  EXPECT_EQ(info->title(), QStringLiteral("random"));

  // A slow answer for engineering arrives after random was asked for.
  delayPath(QStringLiteral("/api/v1/users"), 400);
  openChannel(kEngineering);
  // The engineering load must be under way before the next switch, or there would be no outdated
  // answer to drop.
  ASSERT_TRUE(waitUntil([&] { return info->title() == "engineering" && info->membersCubit()->isLoading(); }));
  openChannel(kRandom);
  ASSERT_TRUE(waitUntil([&] { return shownMembers(info) == kRandomMembers; }));
  // The late answer has come.
  ASSERT_TRUE(testing_support::requestsSettled());
  // Checked again after the requests have settled, since the wait above may have ended before the
  // late answer came.
  EXPECT_EQ(shownMembers(info), kRandomMembers);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(',').toStdString();
  delayPath(QStringLiteral("/api/v1/users"), 0);

  // The details page: back to the members, close closes the whole panel.
  channelPanel->metaObject()->invokeMethod(channelPanel, "openMember", Q_ARG(QVariant, QVariant(qint64(13))));
  QQuickItem* back = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (back = find(QStringLiteral("memberDetailsBack"))); }));
  auto* name = find(QStringLiteral("memberDetailsName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("Prospero Vale"));
  const auto shots = [&](const char* name) {
    testing_support::saveShots(view->window(), LocaleSettings::instance(), QString::fromLatin1(name),
                               {{1280, "wide"}}, 800);
  };
  if (qEnvironmentVariableIsSet("TAVREL_SCREENSHOT_DIR")) shots("info_panel_member");
  auto* pages = channelPanel->property("pages").value<QQuickItem*>();
  ASSERT_TRUE(waitUntil([&] { return !pages->property("busy").toBool(); }));
  click(find(QStringLiteral("memberDetailsBack")));
  ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 1 && !pages->property("busy").toBool(); }));
  if (qEnvironmentVariableIsSet("TAVREL_SCREENSHOT_DIR")) shots("info_panel_channel");
  click(find(QStringLiteral("channelInfoClose")));
  EXPECT_TRUE(waitUntil([&] { return panel->status() == InfoPanelStatus::closed; }));
}

// Holds back the presence answer to see the page while its members load, then makes the users
// request fail and checks that the page can be used again.
TEST_F(ChannelInfoServerTest, TheAddButtonWaitsForTheListAndRecoversFromAFailedLoad) {
  // The members answer waits: a spinner stands in for the add button meanwhile.
  delayPath(QStringLiteral("/api/v1/realm/presence"), 1500);
  openChannel(kEngineering);
  ASSERT_TRUE(waitUntil([&] { return channel->state().channel.has_value(); }));
  show("  ChannelInfoPage { id: page; objectName: \"page\"; anchors.fill: parent; membersCubit: scope.cubit }\n"
       "  ChannelMembersScope { id: scope }",
       {420, 800});
  auto* page = find(QStringLiteral("page"));
  auto* info = page->property("info").value<ChannelInfoModel*>();
  ASSERT_TRUE(waitUntil([&] { return info->membersCubit()->isLoading(); }));
  server().clearRequests();
  EXPECT_EQ(find(QStringLiteral("channelInfoAdd")), nullptr);
  EXPECT_NE(find(QStringLiteral("channelInfoAddBusy")), nullptr);
  ASSERT_TRUE(waitUntil([&] { return info->membersReady(); }));
  EXPECT_NE(find(QStringLiteral("channelInfoAdd")), nullptr);
  EXPECT_EQ(find(QStringLiteral("channelInfoAddBusy")), nullptr);
  delayPath(QStringLiteral("/api/v1/realm/presence"), 0);
  // Only the members were asked for.
  for (const QJsonObject& r : requestsTo(QStringLiteral("/api/v1/users"))) {
    // Only requests for exactly this path are judged; one without user_ids would have asked for
    // more than the channel's members.
    if (r[QStringLiteral("path")].toString() != QLatin1String("/api/v1/users")) continue;
    EXPECT_TRUE(r[QStringLiteral("query")].toObject().contains(QStringLiteral("user_ids")));
  }

  // Loading every user fails: a snack bar, and the button works again.
  failPath(QStringLiteral("/api/v1/users"));
  click(find(QStringLiteral("channelInfoAdd")));
  // Walks the items breadth first and takes the first whose shown property is true. An item
  // without that property gives an invalid QVariant, which reads as false. The text itself is not
  // compared.
  auto snackText = [&]() -> QQuickItem* {
    QList<QQuickItem*> items{view->window()->contentItem()};
    while (!items.isEmpty()) {
      QQuickItem* item = items.takeFirst();
      if (item->property("shown").toBool()) return item;
      items += item->childItems();
    }
    return nullptr;
  };
  EXPECT_TRUE(waitUntil([&] { return snackText() != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return !info->isUsersLoading(); }));
  // Looked up anew, because find() skips hidden items and the spinner may have taken the button's
  // place during the load.
  QQuickItem* add = find(QStringLiteral("channelInfoAdd"));
  EXPECT_TRUE(add->isVisible() && add->isEnabled());
  if (qEnvironmentVariableIsSet("TAVREL_SCREENSHOT_DIR")) {
    testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("info_page_channel"),
                               {{420, "narrow"}}, 800);
  }
}

TEST_F(ChannelInfoServerTest, MemberDetailsWithAndWithoutTheMember) {
  // The id is that of Desdemona Ivanova on the server but the name differs, so the name on the
  // page tells which source it used.
  DmUserEntity given;
  given.userId = 9;
  given.fullName = QStringLiteral("Given Name");
  given.email = QStringLiteral("given@tavrel.test");
  given.isBot = true;
  struct Case {
    QVariant member;
    QString name;
    QString presence;
    bool position;  // the "Team > Position" row shows
  };
  // Reached without the member, the page asks the server by the id. Empty team and
  // manager rows are left out (the server's user has a position and no manager).
  for (const Case& c : {Case{QVariant::fromValue(given), QStringLiteral("Given Name"), QStringLiteral("Bot"), false},
                        Case{QVariant(), QStringLiteral("Desdemona Ivanova"), QString(), true}}) {
    SCOPED_TRACE(c.name.toStdString());
    show("  ChannelMemberDetailsPage { objectName: \"page\"; anchors.fill: parent; userId: 9 }", {420, 800});
    auto* page = find(QStringLiteral("page"));
    // The member is set after loading, so in both cases the page begins with the id alone. An
    // invalid QVariant stands for no member.
    page->setProperty("member", c.member);
    QQuickItem* name = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      name = find(QStringLiteral("memberDetailsName"));
      return name && name->property("text").toString() == c.name;
    }));
    EXPECT_EQ(find(QStringLiteral("memberDetailsProgress")), nullptr);
    ASSERT_NE(find(QStringLiteral("timeZoneTile")), nullptr);
    EXPECT_EQ(find(QStringLiteral("teamPositionTile")) != nullptr, c.position);
    EXPECT_EQ(find(QStringLiteral("managerTile")), nullptr);
    if (!c.presence.isEmpty()) {
      auto* presence = find(QStringLiteral("memberDetailsPresence"));
      ASSERT_NE(presence, nullptr);
      EXPECT_EQ(presence->property("text").toString(), c.presence);
      // Green also for a bot.
      EXPECT_EQ(presence->property("color").value<QColor>(), QColor(0x26, 0xC0, 0x38));
    }
    if (!c.member.isValid() && qEnvironmentVariableIsSet("TAVREL_SCREENSHOT_DIR")) {
      testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("info_page_member"),
                                 {{420, "narrow"}}, 800);
    }
  }
}

}  // namespace
