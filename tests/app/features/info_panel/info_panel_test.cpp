// The info panel: its status machine, the view per status (built anew on every
// state but a repeated channel status), the direct-chat partner's presence line
// and the narrow info routes.

#include "core/dependency_injection/container.h"
#include "core/widgets/accessibility.h"
#include "features/app/app_holders.h"
#include "features/info/private_info_model.h"
#include "features/info_panel/info_panel_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "navigation/app_router.h"

#include "support/await.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Each row puts a new cubit into `from`, applies one action and compares the status. Toggling
// closes the panel only from the profile; from channel or direct-chat information it goes to the
// profile instead. `set` is not read for a toggle.
TEST(InfoPanelCubit, Transitions) {
  using S = InfoPanelStatus;
  struct Case {
    S from;
    const char* action;  // "toggle", or the status set
    S set;
    S to;
  };
  const Case cases[] = {
      {S::channelInfo, "toggle", S::closed, S::profileInfo},
      {S::dmInfo, "toggle", S::closed, S::profileInfo},
      {S::profileInfo, "toggle", S::closed, S::closed},
      {S::closed, "toggle", S::closed, S::profileInfo},
      {S::profileInfo, "set", S::channelInfo, S::channelInfo},
      {S::profileInfo, "set", S::closed, S::closed},
  };
  for (const Case& c : cases) {
    InfoPanelCubit cubit;
    EXPECT_EQ(cubit.status(), S::closed);
    cubit.setInfoPanelState(c.from);
    // QByteArray makes this a comparison of the characters; == on two const char pointers would
    // compare addresses.
    if (QByteArray(c.action) == "toggle") {
      cubit.toggleProfilePanel();
    } else {
      cubit.setInfoPanelState(c.set);
    }
    EXPECT_EQ(cubit.status(), c.to);
  }
  // The same status again still emits.
  InfoPanelCubit cubit;
  int states = 0;
  QObject::connect(&cubit, &CubitBase::stateChanged, [&] { ++states; });
  cubit.setInfoPanelState(S::dmInfo);
  cubit.setInfoPanelState(S::dmInfo);
  // Two emissions for two equal statuses: the panel's rebuild on a repeated status depends on
  // this.
  EXPECT_EQ(states, 2);
}

TEST(PrivateInfoPresence, LineFromBotSelfAndTime) {
  const Translations& tr = LocaleSettings::instance().translations();
  // A fixed time is passed in, so the ages do not depend on the clock. With 5 * 60 the presence
  // time is 1'699'999'700, 300 seconds before now, which gives 5 minutes.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  const qint64 me = 8;
  struct Case {
    qint64 userId;
    bool bot;
    qint64 secondsAgo;  // -1: no presence known (time 0)
    // No value means there is no line at all, as for another person whose presence time is 0; a
    // bot and the user's own account have a line even with time 0.
    std::optional<QString> line;
  };
  const Case cases[] = {
      {10, false, 40, QStringLiteral("was online just now")},
      {10, false, 5 * 60, QStringLiteral("was online 5 minutes ago")},
      {10, false, 3 * 3600, QStringLiteral("was online 3 hours ago")},
      {11, true, -1, QStringLiteral("Bot")},
      {me, false, -1, QStringLiteral("Online")},
      {10, false, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    DmUserEntity user;
    user.userId = c.userId;
    user.isBot = c.bot;
    user.presenceTimestamp = c.secondsAgo < 0 ? 0 : now.toSecsSinceEpoch() - c.secondsAgo;
    EXPECT_EQ(privateInfoPresenceLine(tr, user, me, now), c.line);
  }
}

TEST(InfoRoutes, ChatInfoOpensFromOneToOneAndGroupChats) {
  AppRouter* router = AppRouter::router();
  // The router is shared by the process, so the width is set here instead of relying on an earlier
  // test, and the last line returns to the root.
  router->setWindowWidth(420);
  ASSERT_TRUE(router->go(QStringLiteral("/direct-messages/5/7")));
  ASSERT_TRUE(router->pushNamed(QStringLiteral("chat-info"), {{"chatId", 5}, {"userId", 7}}));
  EXPECT_EQ(router->location(), QStringLiteral("/direct-messages/5/7/chat_info"));
  ASSERT_TRUE(router->go(QStringLiteral("/group-chat/9/1,2")));
  ASSERT_TRUE(router->pushNamed(QStringLiteral("chat-info"), {{"chatId", 9}, {"userIds", "1,2"}}));
  // The comma between the user ids is percent-encoded in the location, although the path given to
  // go() had it plain.
  EXPECT_EQ(router->location(), QStringLiteral("/group-chat/9/1%2C2/chat_info"));
  EXPECT_TRUE(router->rootPages().back().screen.toString().endsWith(QStringLiteral("info/view/InfoPage.qml")));
  router->go(QStringLiteral("/"));
}

// Loads a host window with the panel in it and lets tests change the status through the cubit. The
// panel's view is replaced on a later turn of the event loop, so tests wait for shown() to name
// the expected view before they look inside it.
class InfoPanelView : public ::testing::Test {
 protected:
  void SetUp() override {
    Container::instance().registerSingleton<InfoPanelCubit>(cubit);
    AppHolders::instance()->reset();
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hostQml());
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1280, 800));
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
  }
  // Virtual so that a derived fixture can supply another host. SetUp runs after construction, so
  // its call reaches the override; whatever the host, its root needs the panel alias that panel()
  // reads.
  virtual const char* hostQml() const {
    return R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property alias panel: panel
    InfoPanel { id: panel; width: 315; anchors.top: parent.top; anchors.bottom: parent.bottom; anchors.right: parent.right; anchors.margins: 4 }
}
)";
  }
  void TearDown() override {
    view.reset();
    AppHolders::instance()->reset();
    Container::instance().reset();
  }
  QQuickItem* panel() { return view->root()->property("panel").value<QQuickItem*>(); }
  // Empty when there is no view, so a wait may poll it in the middle of a replacement.
  QString shown() {
    auto* item = panel()->property("view").value<QQuickItem*>();
    return item ? item->objectName() : QString();
  }

  std::shared_ptr<InfoPanelCubit> cubit = std::make_shared<InfoPanelCubit>();
  QTemporaryDir dir;
  std::unique_ptr<QmlView> view;
};

TEST_F(InfoPanelView, ShowsTheViewOfEachStatusAndRebuildsOnEveryState) {
  EXPECT_EQ(shown(), QStringLiteral("infoPanelEmpty"));
  struct Case {
    InfoPanelStatus status;
    const char* view;
  };
  for (const Case& c : {Case{InfoPanelStatus::dmInfo, "privateInfoPanel"},
                        Case{InfoPanelStatus::channelInfo, "channelInfoPanel"},
                        Case{InfoPanelStatus::profileInfo, "profileView"},
                        Case{InfoPanelStatus::closed, "infoPanelEmpty"}}) {
    cubit->setInfoPanelState(c.status);
    EXPECT_TRUE(waitUntil([&] { return shown() == QString::fromLatin1(c.view); })) << shown().toStdString();
  }
  // The same status builds a new view.
  cubit->setInfoPanelState(InfoPanelStatus::dmInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("privateInfoPanel"); }));
  // Pending events are worked off before the build count is read, or a rebuild still queued could
  // be taken for the one under test.
  ASSERT_TRUE(testing_support::drainEvents());
  // QPointer turns null when the item is deleted, which is how the wait below sees that the old
  // view is gone.
  QPointer<QQuickItem> first = panel()->property("view").value<QQuickItem*>();
  const int builds = panel()->property("builds").toInt();
  cubit->setInfoPanelState(InfoPanelStatus::dmInfo);
  EXPECT_TRUE(waitUntil([&] { return panel()->property("builds").toInt() == builds + 1; }));
  EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
  // Without a conversation holder the direct-chat panel waits for its partner.
  EXPECT_NE(panel()->findChild<QQuickItem*>(QStringLiteral("privateInfoProgress")), nullptr);
}

// A chat-list tap sets `channelInfo` again: the channel view, its nested page and
// its member list stay (a new view would load the members again).
TEST_F(InfoPanelView, TheChannelViewStaysWhileTheStatusStaysChannelInfo) {
  cubit->setInfoPanelState(InfoPanelStatus::channelInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("channelInfoPanel"); }));
  ASSERT_TRUE(testing_support::drainEvents());
  QPointer<QQuickItem> channelView = panel()->property("view").value<QQuickItem*>();
  QPointer<QObject> info = channelView->property("info").value<QObject*>();
  auto* pages = channelView->property("pages").value<QQuickItem*>();
  ASSERT_NE(pages, nullptr);
  // Opening a member puts a second page on the stack; a rebuilt view would start again at depth 1,
  // so the depth shows that the page survived.
  QMetaObject::invokeMethod(channelView, "openMember", Q_ARG(QVariant, QVariant(qint64(5))));
  ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
  const int builds = panel()->property("builds").toInt();

  cubit->setInfoPanelState(InfoPanelStatus::channelInfo);
  // The panel rebuilds on a later turn.
  ASSERT_TRUE(testing_support::drainEvents());
  // That nothing happened can be checked only after the events have run; a wait would succeed at
  // once on the old count.
  EXPECT_EQ(panel()->property("builds").toInt(), builds);
  EXPECT_EQ(panel()->property("view").value<QQuickItem*>(), channelView.data());
  EXPECT_FALSE(info.isNull());
  EXPECT_EQ(pages->property("depth").toInt(), 2);

  // Another status builds its own view; back to the channel, a fresh one.
  cubit->setInfoPanelState(InfoPanelStatus::dmInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("privateInfoPanel"); }));
  cubit->setInfoPanelState(InfoPanelStatus::channelInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("channelInfoPanel"); }));
  // The old view is gone, so the channel view now shown is a new one under the same name.
  EXPECT_TRUE(waitUntil([&] { return channelView.isNull(); }));
}

// The panel beside a control that opens the profile in it, as the window's top bar does.
class InfoPanelKeys : public InfoPanelView {
 protected:
  const char* hostQml() const override {
    return R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property alias panel: panel
    ListTile { objectName: "opener"; width: 300; text: "Profile"; onClicked: panel.infoPanelCubit.toggleProfilePanel() }
    InfoPanel { id: panel; width: 315; anchors.top: parent.top; anchors.bottom: parent.bottom; anchors.right: parent.right; anchors.margins: 4 }
}
)";
  }
  // The focus may sit on an unnamed inner item, so this climbs to the nearest ancestor with a
  // name. Without focus, or without a named ancestor, the answer is the word "nothing".
  QString keys() {
    QQuickItem* item = view->window()->activeFocusItem();
    while (item && item->objectName().isEmpty()) item = item->parentItem();
    return item ? item->objectName() : QStringLiteral("nothing");
  }
  void press(int key) { QTest::keyClick(view->window(), Qt::Key(key)); }
  // Gives up after 30 presses without reporting it, so callers check keys() afterwards.
  void tabTo(const char* name) {
    for (int i = 0; i < 30 && keys() != QLatin1String(name); ++i) press(Qt::Key_Tab);
  }
};

// Asked for by a key while the panel shows a chat's information, the profile takes the keys on its
// Close and says its name, as from a closed panel; Close gives them back. A view that only follows the
// selected chat leaves them where they are.
TEST_F(InfoPanelKeys, AskedContentTakesTheKeysFollowedContentLeavesThem) {
  for (InfoPanelStatus before : {InfoPanelStatus::closed, InfoPanelStatus::channelInfo, InfoPanelStatus::dmInfo}) {
    SCOPED_TRACE(int(before));
    cubit->setInfoPanelState(before);
    // Waits for the panel itself and not only the cubit, since a view replaced later could disturb
    // the focus set next.
    ASSERT_TRUE(waitUntil([&] { return panel()->property("shownStatus").toInt() == int(before); }));
    tabTo("opener");
    ASSERT_EQ(keys(), QStringLiteral("opener"));
    // Clears the last announcement; otherwise the word Profile from the previous round would
    // satisfy the check.
    Accessibility::instance()->announce(QString());
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return keys() == QStringLiteral("profileClose"); })) << keys().toStdString();
    EXPECT_EQ(Accessibility::instance()->announcement(), QStringLiteral("Profile"));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return cubit->status() == InfoPanelStatus::closed && keys() == QStringLiteral("opener"); }))
        << keys().toStdString();
  }

  cubit->setInfoPanelState(InfoPanelStatus::channelInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("channelInfoPanel"); }));
  tabTo("opener");
  ASSERT_EQ(keys(), QStringLiteral("opener"));
  // Goes through followStatus and not setInfoPanelState: the content changes as before, but the
  // keys stay on the opener.
  cubit->followStatus(InfoPanelStatus::dmInfo);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringLiteral("privateInfoPanel"); }));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(keys(), QStringLiteral("opener"));
}

TEST_F(InfoPanelView, Shots) {
  struct Case {
    InfoPanelStatus status;
    const char* view;
    const char* name;
  };
  for (const Case& c : {Case{InfoPanelStatus::profileInfo, "profileView", "info_panel_profile"},
                        Case{InfoPanelStatus::dmInfo, "privateInfoPanel", "info_panel_private"}}) {
    cubit->setInfoPanelState(c.status);
    ASSERT_TRUE(waitUntil([&] { return shown() == QString::fromLatin1(c.view); }));
    // Unlike the development-server tests, this one calls saveShots whether or not
    // TAVREL_SCREENSHOT_DIR is set, and expects 8 back for each view at this one width.
    EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QString::fromLatin1(c.name),
                                         {{1280, "wide"}}, 800),
              8);
  }
}

}  // namespace
