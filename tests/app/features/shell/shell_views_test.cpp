// The window strip, the wide and narrow bars and the drawer, loaded offscreen
// over real state holders.

#include "../notifications/notification_fakes.h"
#include "../../services/real_time/real_time_harness.h"

#include "core/config/theme/app_fonts.h"
#include "core/config/theme/theme.h"
#include "core/preferences/preference_store.h"
#include "core/qml/tavrel_qml.h"
#include "data/messages/dto/message_dto.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/organizations/organization_list_model.h"
#include "features/real_time/real_time_cubit.h"
#include "features/shell/profile_chip_model.h"
#include "i18n/translation_provider.h"
#include "services/window/window_frame.h"

#include "support/devserver.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "support/focus_rings.h"
#include "support/view_shots.h"

#include <cmath>

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace notification_testing;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Goes through the DTO's JSON parsing instead of filling an entity by hand. Only the id varies, so
// calls with 1 to 5 give five distinct messages from the same sender in the same topic, none of
// them the reader's own.
MessageEntity message(qint64 id) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>x</p>"}, {"sender_id", 10},
                                  {"sender_full_name", "Othello"}, {"display_recipient", "general"}, {"type", "stream"},
                                  {"stream_id", 1}, {"subject", "t"}, {"timestamp", 1700000000}, {"reactions", QJsonArray()},
                                  {"recipient_id", 20}}))
      .toEntity();
}

// Three organizations, the second with five unread messages and selected.
class ShellViewsTest : public ::testing::Test {
 protected:
  // Runs once, before the first view is loaded. The style has to be chosen before Qt Quick
  // Controls is first imported, as a later choice has no effect, and the Tavrel types must be
  // known to the engine before any QML text imports them.
  static void SetUpTestSuite() {
    registerTavrelQmlTypes();
    loadAppFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
  }

  // The order matters: organizations and selection first, then the holder that watches them, then
  // the messages, and last the two models that read the holders through plain pointers.
  void SetUp() override {
    savedSelection = AppConstants::selectedOrganizationId;
    ids = {harness.addOrganization("https://127.0.0.1:9"), harness.addOrganization("https://127.0.0.1:10"),
           harness.addOrganization("https://127.0.0.1:11")};
    // The selection is a static shared by the whole test program, so the value found at the start
    // is kept and put back in TearDown.
    AppConstants::selectedOrganizationId = ids[1];
    service = harness.service();
    preferences = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.ini")));
    organizations = std::make_shared<FakeOrganizationsCubit>(
        std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr,
        std::make_shared<RemoveOrganizationUseCase>(harness.organizations), nullptr, service, profile, preferences);
    // The organizations reach the holder through a watched list, so the messages wait until all
    // three are in its state.
    ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 3; }));
    // Five events with different ids, all for the second organization. The 5 on the badge and the
    // "5 unread messages" in the accessible names further down come from this loop.
    for (qint64 id = 1; id <= 5; ++id) {
      auto event = std::make_shared<MessageEventEntity>(id, EventType::message, message(id), QStringList());
      // The organization is not among the constructor's arguments; it is set on the event before
      // sending, and decides whose unread count grows.
      event->organizationId = ids[1];
      Q_EMIT service->messageEventsStream(event);
    }
    model = std::make_unique<OrganizationListModel>(organizations.get());
    chip = std::make_unique<ProfileChipModel>(profile.get());
  }

  // Closes the holder while the service and harness it works with still exist; the fixture's
  // members are destroyed only after this.
  void TearDown() override {
    organizations->close();
    AppConstants::selectedOrganizationId = savedSelection;
  }

  // Loads QML text that uses the objects under the names organizationList, profileChip and infoPanelCubit.
  std::unique_ptr<QmlView> load(const QByteArray& qml, QSize size) {
    // The view takes a URL, so the text becomes a file in the fixture's temporary folder. The
    // counter gives each load its own name, View1.qml and then View2.qml, so a second load in one
    // test does not overwrite the first.
    const QString path = dir.filePath(QStringLiteral("View%1.qml").arg(++loaded));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    file.close();
    auto view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // Everything the QML text names must be in the context before load(), because bindings are
    // evaluated while the objects are created. The context does not own these objects: the fixture
    // keeps them, and a test's local view is gone before the fixture's members are.
    translations.install(view->context());
    view->context()->setContextProperty("organizationList", model.get());
    view->context()->setContextProperty("profileChip", chip.get());
    view->context()->setContextProperty("infoPanelCubit", &infoPanel);
    EXPECT_TRUE(view->load()) << view->errors().toStdString();
    // Tests send mouse and key events straight after this call, so the window has to be on screen
    // first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    return view;
  }

  // Delegates of repeaters have no QObject parent: search the item tree.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    // Depth first, and the first match wins: where several items share a name, as parts of
    // repeated tiles do, search from the tile itself and not from the window.
    for (auto* child : from->childItems()) {
      if (auto* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  // The overlay of Qt Quick Controls lies under the window's content item, so this also finds what
  // an open popup or drawer shows.
  static QQuickItem* findItem(QmlView& view, const QString& name) { return findItem(view.window()->contentItem(), name); }

  // Scene coordinates are the window's own, which is what QTest's mouse functions expect. A 40 by
  // 40 item at (100, 10) gives (120, 30).
  static QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

  // Sends a real click to the item's centre in the window, so whatever lies on top there receives
  // it. A missing item is reported as a failure and ends this helper only; the calling test goes
  // on.
  void click(QmlView& view, const QString& name, Qt::MouseButton button = Qt::LeftButton) {
    auto* item = findItem(view, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::mouseClick(view.window(), button, {}, centre(item));
  }

  QTemporaryDir dir;
  int loaded = 0;
  std::optional<qint64> savedSelection;
  real_time_testing::Harness harness;
  QList<qint64> ids;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<FakeProfileCubit> profile = std::make_shared<FakeProfileCubit>();
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<FakeOrganizationsCubit> organizations;
  // Both models are built on raw pointers to the holders above. Members are destroyed in reverse
  // order, so declaring the models later makes them go first.
  std::unique_ptr<OrganizationListModel> model;
  std::unique_ptr<ProfileChipModel> chip;
  InfoPanelCubit infoPanel;
  TranslationProvider translations;
};

// The organization tiles as the shell shows them: the wide bar and the narrow drawer.
constexpr const char* kTilesHost = R"(
import QtQuick
import Tavrel
Rectangle {
    id: host
    color: Theme.style.scaffoldBackground
    readonly property bool narrow: ScreenSize.isNarrow(width)
    ScaffoldDesktopAppBar {
        visible: !parent.narrow
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
    AppMobileDrawer {
        objectName: "drawer"
        organizations: organizationList
        // A drawer's parent is the window's overlay, which knows no width class.
        narrow: host.narrow
    }
}
)";

// One bar is taken through titles, tabs, badges, profile chip and removal. The steps build on each
// other, and removal comes last because it takes away a tile the badge loop needs.
TEST_F(ShellViewsTest, WideBarTabsBadgesSelectionAndRemoval) {
  auto view = load(R"(
import QtQuick
import Tavrel
Item {
    ScaffoldDesktopAppBar {
        objectName: "bar"
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
        onBranchTapped: index => currentIndex = index
    }
}
)",
                   {1280, 400});
  auto* bar = view->find(QStringLiteral("bar"));
  ASSERT_NE(bar, nullptr);
  // The signal is declared in QML and has no C++ member pointer, so the spy names it as text.
  QSignalSpy tapped(bar, SIGNAL(branchTapped(int)));
  // The title names the shown section, however it was reached.
  EXPECT_EQ(findItem(*view, QStringLiteral("titleLine"))->property("text").toString(), "Chats");
  // Section 0 has no tab in this bar, so it is set from outside to see that the title follows the
  // index and not the clicks.
  bar->setProperty("currentIndex", 0);
  EXPECT_EQ(findItem(*view, QStringLiteral("titleLine"))->property("text").toString(), "My activity");
  bar->setProperty("currentIndex", 1);

  // Chats, calendar and mail; no tab for my activity.
  EXPECT_EQ(findItem(*view, QStringLiteral("branchItem_0")), nullptr);
  for (int i = 1; i <= 3; ++i) EXPECT_NE(findItem(*view, QStringLiteral("branchItem_%1").arg(i)), nullptr) << i;
  click(*view, QStringLiteral("branchItem_2"));
  EXPECT_EQ(findItem(*view, QStringLiteral("titleLine"))->property("text").toString(), "Calendar");
  // Exactly one: the two index changes made through setProperty above must not count as taps.
  ASSERT_EQ(tapped.size(), 1);
  EXPECT_EQ(tapped[0][0].toInt(), 2);

  // The badge only where there are unread messages; the border only on the selected one.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* item = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[i]));
    ASSERT_NE(item, nullptr);
    // Parts inside a tile do have QObject parents, so findChild reaches them. The badge exists on
    // every tile, hence the check on visibility and not on presence.
    auto* badge = item->findChild<QQuickItem*>(QStringLiteral("unreadBadge"));
    EXPECT_EQ(badge->isVisible(), i == 1);
    if (i == 1) {
      EXPECT_EQ(badge->property("label").toString(), "5");
      // Whole inside the 40 px tile: the bar clips what leaves it.
      EXPECT_GE(badge->x(), 0);
      EXPECT_GE(badge->y(), 0);
      EXPECT_LE(badge->x() + badge->width(), item->width());
      // A badge collapsed to zero width at the tile's corner would pass the three bounds above;
      // the minimum width rules that out.
      EXPECT_GE(badge->width(), 16);
    }
    EXPECT_EQ(item->findChild<QQuickItem*>(QStringLiteral("selectedBorder"))->isVisible(), i == 1);
  }

  // The profile chip toggles the profile panel.
  click(*view, QStringLiteral("profileChip"));
  // The bar works on the fixture's own InfoPanelCubit, so the effect of the click is read there
  // and not from the picture.
  EXPECT_EQ(infoPanel.status(), InfoPanelStatus::profileInfo);

  // A secondary click opens the popup; its action removes the organization.
  click(*view, QStringLiteral("organizationItem_%1").arg(ids[2]), Qt::RightButton);
  auto* popup = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[2]))->findChild<QObject*>("organizationPopup");
  // "opened" turns true only when the enter transition has ended, some time after the click, so it
  // is waited for.
  ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
  auto* remove = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[2]));
  Q_UNUSED(remove);
  // The popup's content sits in the window's overlay and not under the tile, so the search starts
  // at the window again.
  QQuickItem* button = findItem(*view, QStringLiteral("deleteOrganizationButton"));
  ASSERT_NE(button, nullptr);
  // The button's own opacity is waited for as well, so that the click meets a fully shown button.
  // The test after this one covers input that arrives earlier.
  ASSERT_TRUE(waitUntil([&] { return button->opacity() == 1.0; }));
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre(button));
  // The removal goes through the use case and comes back through the watched list, so the count
  // drops from 3 to 2 some time after the click.
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 2; }));
  EXPECT_EQ(findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[2])), nullptr);
}

// A tile reached by Tab, then the menu key and Return at once: the popup's entry takes Return
// while the popup still fades in, and the organization goes.
TEST_F(ShellViewsTest, TilePopupTakesTheKeysPressedAsItOpens) {
  auto view = load(R"(
import QtQuick
import Tavrel
Item {
    ScaffoldDesktopAppBar {
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
}
)",
                   {1280, 400});
  const QString tile = QStringLiteral("organizationItem_%1").arg(ids[2]);
  // Gives an empty name when nothing has the focus, which equals no tile's name, so the loop below
  // simply presses Tab again.
  const auto focused = [&] {
    QQuickItem* item = view->window()->activeFocusItem();
    return item ? item->objectName() : QString();
  };
  // Stops at the wanted tile or after 30 presses. Without the limit a tile that Tab cannot reach
  // would hang the test; with it, the assertion below prints where the focus ended up.
  for (int i = 0; i < 30 && focused() != tile; ++i) QTest::keyClick(view->window(), Qt::Key_Tab);
  ASSERT_EQ(focused().toStdString(), tile.toStdString());
  auto* popup = findItem(*view, tile)->findChild<QObject*>(QStringLiteral("organizationPopup"));
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(view->window(), Qt::Key_Menu);
  // No events are waited for between the two keys. If the popup were already open here, the Return
  // below would prove nothing about keys pressed during the fade.
  EXPECT_FALSE(popup->property("opened").toBool()) << "the popup had finished opening";
  // The focus must have moved to the popup's entry as it starts to open, otherwise Return would
  // still go to the tile.
  EXPECT_EQ(focused().toStdString(), "deleteOrganizationButton");
  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 2; })) << "Return was lost";
}

TEST_F(ShellViewsTest, NarrowBarOpensTheProfileBranch) {
  auto view = load(R"(
import QtQuick
import Tavrel
Item {
    AppBottomNavBar {
        objectName: "bar"
        width: parent.width
        anchors.bottom: parent.bottom
        profile: profileChip
        currentIndex: 1
    }
}
)",
                   {420, 200});
  QSignalSpy tapped(view->find(QStringLiteral("bar")), SIGNAL(branchTapped(int)));
  for (int i : {4, 1}) click(*view, QStringLiteral("bottomBarItem_%1").arg(i));
  // Both taps have to be reported, including the one on the section the host started with; a bar
  // that kept that one to itself would leave a single entry.
  ASSERT_EQ(tapped.size(), 2);
  EXPECT_EQ(tapped[0][0].toInt(), 4);
  EXPECT_EQ(tapped[1][0].toInt(), 1);  // the current branch again
}

TEST_F(ShellViewsTest, DrawerClosesAfterTheSwitchOnlyWhenStillOpen) {
  auto view = load(R"(
import QtQuick
import QtQuick.Controls
import Tavrel
Item {
    StackView {
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {}
        Component.onCompleted: push(Qt.createQmlObject("import QtQuick; Item {}", this))
    }
    AppMobileDrawer {
        objectName: "drawer"
        organizations: organizationList
    }
}
)",
                   {420, 700});
  auto* drawer = view->find(QStringLiteral("drawer"));
  auto* stack = view->find(QStringLiteral("stack"));
  // The pushed page is a witness: if closing the drawer were done as a general step back, it could
  // take this page with it and the depth would fall to 1.
  ASSERT_EQ(stack->property("depth").toInt(), 2);
  // Used twice below. It returns only once the enter transition is over, so that rows are not
  // clicked while they still slide in.
  const auto open = [&] {
    QMetaObject::invokeMethod(drawer, "open");
    return waitUntil([&] { return drawer->property("opened").toBool(); });
  };
  // Clicks a row at its place in the window once the drawer's content is laid out.
  const auto clickRow = [&](qint64 id) {
    QQuickItem* row = findItem(*view, QStringLiteral("organizationRow_%1").arg(id));
    ASSERT_NE(row, nullptr);
    // A row that is not laid out yet has no width and sits at 0, so its centre would be the wrong
    // place to click. The extra frame lets the final positions take effect in the scene.
    ASSERT_TRUE(waitUntil([&] { return row->isVisible() && row->width() > 0 && row->y() > 0; }));
    ASSERT_TRUE(testing_support::waitForFrame(view->window()));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre(row));
  };

  // Selected here: the drawer closes once the switch is over.
  organizations->switchDelay = std::chrono::milliseconds(200);
  ASSERT_TRUE(open());
  clickRow(ids[0]);
  // The entry in "switches" marks the start of the switch and "switchesDone" its end; the 200 ms
  // delay leaves time to look at the drawer between the two.
  ASSERT_TRUE(waitUntil([&] { return organizations->switches.size() == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(organizations->switches, QList<qint64>{ids[0]});
  EXPECT_TRUE(drawer->property("opened").toBool());  // still switching
  // "visible" stays true through the exit transition, so this waits for the drawer to be gone and
  // not merely closing.
  ASSERT_TRUE(waitUntil([&] { return !drawer->property("visible").toBool(); }));
  // With the check above that the drawer was still open during the switch, a count of 1 shows the
  // order: first the switch ends, then the drawer goes.
  EXPECT_EQ(organizations->switchesDone, 1);
  EXPECT_EQ(stack->property("depth").toInt(), 2);

  // Closed by the user before the switch ends: nothing else is closed or popped.
  ASSERT_TRUE(open());
  clickRow(ids[2]);
  ASSERT_TRUE(waitUntil([&] { return organizations->switches.size() == 2; }, std::chrono::seconds(10)));
  // Closes the drawer while the second switch is still running, so that the end of the switch
  // finds nothing left to close.
  QMetaObject::invokeMethod(drawer, "close");
  // The outcome is judged only after the switch has ended, because that is the moment at which a
  // needless close or pop would happen.
  ASSERT_TRUE(waitUntil([&] { return organizations->switchesDone == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !drawer->property("visible").toBool(); }));
  EXPECT_FALSE(drawer->property("opened").toBool());
  EXPECT_EQ(stack->property("depth").toInt(), 2);
}

// Both bars (one shows per width) and the drawer.
constexpr const char* kBarsHost = R"(
import QtQuick
import QtQuick.Controls
import Tavrel
Rectangle {
    id: host
    color: Theme.style.scaffoldBackground
    readonly property bool narrow: ScreenSize.isNarrow(width)
    DesktopAppBar { anchors.top: parent.top; anchors.left: parent.left; anchors.right: parent.right; z: 1 }
    ScaffoldDesktopAppBar {
        visible: !parent.narrow
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
    AppBottomNavBar {
        visible: parent.narrow
        width: parent.width
        anchors.bottom: parent.bottom
        profile: profileChip
        currentIndex: 1
    }
    AppMobileDrawer {
        objectName: "drawer"
        organizations: organizationList
        // A drawer's parent is the window's overlay, which knows no width class.
        narrow: host.narrow
    }
}
)";

// Every focus ring on the bars and in the drawer shows whole: no clipping row cuts it.
TEST_F(ShellViewsTest, FocusRingsShowWholeOnBarsAndInTheDrawer) {
  auto view = load(kBarsHost, {1280, 700});
  QQuickItem* scene = view->window()->contentItem();
  // The entries are joined into one text, so a failure prints which rings are cut instead of only
  // a count.
  EXPECT_EQ(testing_support::cutFocusRings(scene).join("; ").toStdString(), "") << "wide bar";
  // The same view is narrowed in place, which swaps the bars through the host's narrow property.
  // The resize reaches the content item later, so its width is waited for before looking.
  view->window()->resize(390, 700);
  ASSERT_TRUE(waitUntil([&] { return scene->width() == 390; }));
  EXPECT_EQ(testing_support::cutFocusRings(scene).join("; ").toStdString(), "") << "bottom bar";
  auto* drawer = view->find(QStringLiteral("drawer"));
  ASSERT_NE(drawer, nullptr);
  QMetaObject::invokeMethod(drawer, "open");
  ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
  // An open drawer lives in the overlay below the same content item, so the scene from the start
  // of the test covers it too.
  EXPECT_EQ(testing_support::cutFocusRings(scene).join("; ").toStdString(), "") << "drawer";
}

// Pictures of the bars, the drawer with a row's popup, in every theme, width and language.
TEST_F(ShellViewsTest, BarsAndDrawerShots) {
  auto view = load(kBarsHost, {1280, 700});
  auto* drawer = view->find(QStringLiteral("drawer"));
  ASSERT_NE(drawer, nullptr);
  // Each saveShots call returns how many pictures it wrote, and the sum is checked at the end, so
  // a picture that was not written fails the test.
  int written = testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("shell_bars"),
                                           {{1280, "wide"}, {390, "narrow"}}, 700);
  // The keyboard's focus ring on a tile, then on the profile chip.
  for (const QString& name : {QStringLiteral("organizationItem_%1").arg(ids[1]), QStringLiteral("profileChip")}) {
    auto* focused = findItem(*view, name);
    ASSERT_NE(focused, nullptr) << name.toStdString();
    // The name is cut at the first underscore, so "organizationItem_12" gives
    // "shell_focus_organizationItem" and the file name does not change with the id. The focus is
    // forced with the Tab reason because Qt Quick Controls show keyboard focus only for such
    // reasons, not for a plain forced focus.
    written += testing_support::saveShots(view->window(), LocaleSettings::instance(),
                                          QStringLiteral("shell_focus_%1").arg(name.section(QLatin1Char('_'), 0, 0)),
                                          {{1280, "wide"}}, 700,
                                          [focused] { focused->forceActiveFocus(Qt::TabFocusReason); });
  }
  // The drawer belongs to the narrow layout (widening closes it); open, its first row has the keys.
  view->window()->resize(390, 700);
  QMetaObject::invokeMethod(drawer, "open");
  ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
  written += testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("shell_drawer"),
                                        {{390, "narrow"}}, 700);
  auto* row = findItem(*view, QStringLiteral("organizationRow_%1").arg(ids[2]));
  ASSERT_NE(row, nullptr);
  // The row hands out its popup as a property, so it can be opened directly, without a secondary
  // click at a position.
  QMetaObject::invokeMethod(row->property("popup").value<QObject*>(), "open");
  written += testing_support::saveShots(view->window(), LocaleSettings::instance(),
                                        QStringLiteral("shell_drawer_popup"), {{390, "narrow"}}, 700);
  // Six width entries in all: two for the bars, two for the focus rings, one for the drawer and
  // one for its popup. At 8 pictures of theme and language each, that makes 48; a new theme or
  // language changes this number.
  EXPECT_EQ(written, 48);
}

// The window functions, recorded.
QStringList g_frameCalls;
// What the recorded isMaximized answers; the test sets it before each double click.
bool g_maximized = false;
// The entries are filled by position, so their order must follow the struct's fields, with the
// table's size first. They are lambdas without captures, as plain function pointers require, which
// is why the record is kept in globals.
const WindowFrameApiTable kShellRecordingFrame = {
    sizeof(WindowFrameApiTable),
    [] { g_frameCalls << "startDrag"; },
    [] { g_frameCalls << "minimize"; },
    [] { g_frameCalls << "maximize"; },
    [] { g_frameCalls << "restore"; },
    [] {
      g_frameCalls << "isMaximized";
      return g_maximized;
    },
    [] { g_frameCalls << "close"; },
};

TEST_F(ShellViewsTest, StripDoubleClickTogglesMaximiseThroughTheFrame) {
  // Put in place before the view is loaded, so every call the strip makes ends up in the record.
  WindowFrame::overrideTable(&kShellRecordingFrame);
  auto view = load(R"(
import QtQuick
import Tavrel
Item { DesktopAppBar {} }
)",
                   {800, 200});
  auto* strip = findItem(*view, QStringLiteral("windowDragArea"));
  ASSERT_NE(strip, nullptr);
  // With false the record must read isMaximized, maximize; with true isMaximized, restore. The
  // whole list is compared, so a drag started by the first press of the double click would fail
  // too.
  for (bool maximized : {false, true}) {
    SCOPED_TRACE(maximized);
    g_frameCalls.clear();
    g_maximized = maximized;
    QTest::mouseDClick(view->window(), Qt::LeftButton, {}, centre(strip));
    EXPECT_EQ(g_frameCalls, (QStringList{"isMaximized", maximized ? "restore" : "maximize"}));
  }

  // Dragging moves the window; the buttons reach the frame too.
  g_frameCalls.clear();
  // The move of 20 px is longer than Qt's usual drag distance of 10, so it counts as a drag and
  // not as a shaky click.
  const QPoint from = centre(strip);
  QTest::mousePress(view->window(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view->window(), from + QPoint(20, 0));
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, from + QPoint(20, 0));
  click(*view, QStringLiteral("minimizeButton"));
  click(*view, QStringLiteral("closeButton"));
  // The exact list also shows that a drag does not ask whether the window is maximised, and that
  // each button makes one call.
  EXPECT_EQ(g_frameCalls, (QStringList{"startDrag", "minimize", "close"}));
  WindowFrame::overrideTable(nullptr);
}

// WCAG contrast of two opaque colours.
double contrastOf(const QColor& a, const QColor& b) {
  // Relative luminance: each channel is turned from sRGB to linear light and weighted, green the
  // most. A channel of 0.5 becomes about 0.214, so halving a value does far more than halve its
  // light. Alpha is not read, so a translucent colour must go through over() first.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // Sorting the two makes the order of the arguments irrelevant. White on black gives (1 + 0.05) /
  // (0 + 0.05) = 21, two equal colours give 1.
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// `top` with its alpha laid over an opaque `base`.
QColor over(const QColor& top, const QColor& base) {
  // Each channel is mixed by the top colour's alpha: black at 0.05 over white gives 0 * 0.05 + 1 *
  // 0.95 = 0.95. The result is opaque, as contrastOf needs.
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a), top.greenF() * a + base.greenF() * (1 - a),
                          top.blueF() * a + base.blueF() * (1 - a));
}

// The selected branch's icon reads on both bars in every brightness and palette.
TEST_F(ShellViewsTest, ActiveBranchIconsReadOnTheirBars) {
  // A column shows both bars at once whatever the width, so one view serves every brightness and
  // palette.
  auto view = load(R"(
import QtQuick
import Tavrel
Column {
    ScaffoldDesktopAppBar {
        width: 1280
        currentIndex: 1
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
    AppBottomNavBar {
        width: 390
        currentIndex: 1
        profile: profileChip
    }
}
)",
                   {1280, 400});
  Theme* theme = Theme::instance();
  const auto color = [](QObject* from, const char* name) { return from->property(name).value<QColor>(); };
  // Four rounds, two brightnesses by two palettes. The colours are read anew in each one, since a
  // value kept from an earlier round would belong to another theme.
  for (bool dark : {false, true}) {
    for (const char* palette : {"orange_warm", "blue_cold"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + palette);
      theme->setDark(dark);
      theme->setPaletteId(QString::fromLatin1(palette));
      // Both settings are made first and waited for together, so the colours below come from the
      // finished combination.
      ASSERT_TRUE(testing_support::waitForTheme());
      const QColor surface = color(theme->scheme(), "surface");

      // The bottom bar: the icon over a faint wash of the primary text colour.
      QColor wash = color(theme->textColors(), "primary");
      // The 0.05 is written here and not read from the bar, so the result describes the bar only
      // as long as both use the same alpha.
      wash.setAlphaF(0.05);
      const QColor bottomIcon = color(findItem(*view, QStringLiteral("bottomBarIcon_1")), "color");
      // 4.5 is the WCAG AA ratio for normal text, stricter than the 3 it asks of icons.
      EXPECT_GE(contrastOf(bottomIcon, over(wash, surface)), 4.5) << bottomIcon.name().toStdString();

      // The wide bar: the selected tab's icon on its active background.
      auto* tab = findItem(*view, QStringLiteral("branchItem_1"));
      ASSERT_NE(tab, nullptr);
      // The tab fades to its own colour.
      const QColor active = color(theme->iconColors(), "activeBackground");
      // Compared as 8-bit values: QColor's own equality also looks at the colour model and at
      // finer channel values, in which a colour reached by animation may differ slightly.
      EXPECT_TRUE(waitUntil([&] { return color(tab, "color").rgba() == active.rgba(); })) << color(tab, "color").name().toStdString();
      const QColor tabIcon = color(findItem(tab, QStringLiteral("branchIcon")), "color");
      // Uses the colour the tab really has after the fade, laid over the surface in case it is
      // translucent.
      EXPECT_GE(contrastOf(tabIcon, over(color(tab, "color"), surface)), 4.5) << tabIcon.name().toStdString();
    }
  }
}

// Organization tiles that do not fit scroll sideways; the add tile stays in view.
TEST_F(ShellViewsTest, WideBarKeepsTheAddTileInViewWhenTheTilesOverflow) {
  auto view = load(R"(
import QtQuick
import Tavrel
Item {
    ScaffoldDesktopAppBar {
        objectName: "bar"
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
}
)",
                   {500, 200});
  auto* bar = view->find(QStringLiteral("bar"));
  auto* row = findItem(*view, QStringLiteral("organizationsRow"));
  auto* scroll = findItem(*view, QStringLiteral("organizationsScroll"));
  auto* add = findItem(*view, QStringLiteral("addOrganizationTile"));
  ASSERT_TRUE(bar && row && scroll && add);
  // Whether the tiles overflow is known only after layout, so the first check waits; "interactive"
  // doubles as the sign that the row has become scrollable.
  EXPECT_TRUE(waitUntil([&] { return add->isVisible() && scroll->property("interactive").toBool(); }));
  EXPECT_TRUE(add->isVisible());
  // The right edge of the add tile stays inside the row, so the tiles give way and not the button.
  EXPECT_LE(add->x() + add->width(), row->width());
  EXPECT_TRUE(scroll->property("interactive").toBool());
  QSignalSpy addRequested(bar, SIGNAL(addOrganizationRequested()));
  click(*view, QStringLiteral("addOrganizationTile"));
  EXPECT_EQ(addRequested.size(), 1);

  // The last tile scrolls into view and still takes a click.
  const double most = scroll->property("contentWidth").toDouble() - scroll->width();
  // The furthest scroll position is the content's width less the visible width: content of 152 in
  // a view of 100 stops at 52.
  scroll->setProperty("contentX", most);
  auto* last = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[2]));
  ASSERT_NE(last, nullptr);
  // Measured in the row's coordinates after scrolling. The half pixel allows for fractional
  // positions from the layout.
  EXPECT_TRUE(waitUntil([&] { return last->mapToItem(row, QPointF(last->width(), 0)).x() <= scroll->width() + 0.5; }));
  const QPointF lastRight = last->mapToItem(row, QPointF(last->width(), 0));
  EXPECT_LE(lastRight.x(), scroll->width() + 0.5);
  // A right edge at least one tile width from the row's start means that the left edge is not cut
  // off either.
  EXPECT_GE(lastRight.x(), last->width());

  // Where everything fits nothing scrolls, and the add tile follows the tiles.
  view->window()->resize(1280, 200);
  // Widening the same view, instead of loading a new one, tests the way back from scrolling to not
  // scrolling.
  EXPECT_TRUE(waitUntil([&] { return !scroll->property("interactive").toBool(); }));
  EXPECT_FALSE(scroll->property("interactive").toBool());
  // The position was moved to its furthest point above, so zero here means that it is brought back
  // once everything fits.
  EXPECT_EQ(scroll->property("contentX").toDouble(), 0);
  // From the first tile's left edge.
  auto* first = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[0]));
  // Three tiles of 40, the two gaps of 16 between them and one more gap before the add tile: 120 +
  // 32 + 16 = 168.
  EXPECT_EQ(add->mapToItem(first, QPointF(0, 0)).x(), 3 * 40 + 2 * 16 + 16);
}

// Every organization's tile shows its server's icon, not only the selected one's: stored ones
// as the list starts, the icon at a path on the server or at a whole address, fetched without
// the organization's credentials and before any event queue of it is registered.
TEST_F(ShellViewsTest, EveryTileShowsItsServersIcon) {
  // Two servers, because one organization stores its icon as a path and the other as a whole
  // address.
  testing_support::DevServer first;
  testing_support::DevServer second;
  const QString relative =
      testing_support::await(GetOrganizationSettingsUseCase(harness.organizations).call(first.baseUrl())).realmIcon;
  // The case depends on this: only a path starting with a slash has to be completed with the
  // organization's own server address.
  ASSERT_TRUE(relative.startsWith(QLatin1Char('/'))) << relative.toStdString();
  const QString absolute = second.baseUrl() + QStringLiteral("/user_avatars/realm/icon.svg?version=2");
  // The returned id is kept because tiles and rows carry it in their object names.
  const qint64 a = testing_support::await(AddOrganizationUseCase(harness.organizations)
                             .call(OrganizationRequestEntity{"Tavrel Demo", relative, first.baseUrl(), {}}))
                       .id;
  const qint64 b = testing_support::await(AddOrganizationUseCase(harness.organizations)
                             .call(OrganizationRequestEntity{"Second Team", absolute, second.baseUrl(), {}}))
                       .id;
  // The fixture's three and the two added here; the view is loaded only once the holder has them
  // all.
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 5; }));
  auto view = load(kTilesHost, {1280, 500});
  // A tile shows its picture when its initials are hidden.
  const auto picture = [&](const QString& name) {
    // Also false while the tile or its initials do not exist yet, so the waits below keep asking
    // until the delegate has been created.
    QQuickItem* item = findItem(*view, name);
    QQuickItem* initials = item ? findItem(item, QStringLiteral("organizationInitials")) : nullptr;
    return initials && !initials->isVisible();
  };
  for (const qint64 id : {a, b}) {
    EXPECT_TRUE(waitUntil([&] { return picture(QStringLiteral("organizationItem_%1").arg(id)); })) << id;
  }
  // The selected organization's tile still shows its initials: it has no icon.
  EXPECT_FALSE(picture(QStringLiteral("organizationItem_%1").arg(ids[1])));
  // No request for an icon carried credentials.
  for (const auto* server : {&first, &second}) {
    // Both servers record what they received, so the check covers the icon given as a path as well
    // as the one given as a whole address.
    for (const QJsonValue request : server->requests()) {
      if (!request["path"].toString().startsWith(QStringLiteral("/user_avatars/"))) continue;
      for (const QString& header : request["headers"].toObject().keys()) {
        // Header names are case-insensitive in HTTP, so they are compared in lower case.
        EXPECT_NE(header.toLower(), QStringLiteral("authorization"));
      }
    }
  }

  // The drawer's rows, narrow.
  auto* drawer = view->find(QStringLiteral("drawer"));
  ASSERT_NE(drawer, nullptr);
  view->window()->resize(390, 700);
  QMetaObject::invokeMethod(drawer, "open");
  ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
  // The rows are delegates of their own, so showing the picture is checked again here and does not
  // follow from the tiles.
  for (const qint64 id : {a, b}) {
    EXPECT_TRUE(waitUntil([&] { return picture(QStringLiteral("organizationRow_%1").arg(id)); })) << id;
  }
}

}  // namespace

// Each tile shows its own organization's connection: a dot, the reason in its
// accessible name, and in the drawer a line under the name; events flowing
// again clear it. A connection that replaces a failed one keeps the failure
// shown until it succeeds.
TEST_F(ShellViewsTest, TilesShowEachOrganizationsConnection) {
  RealTimeCubit realTime(service);
  // Ties the chain together: a report sent on the service's stream reaches the cubit's state, from
  // there the list model, and from the model the tiles.
  model->followConnections(&realTime);
  auto view = load(kTilesHost, {1280, 500});
  const auto report = [&](int i, ConnectionStatus status, QString error = {}, bool unreachable = false,
                          bool signedOut = false) {
    Q_EMIT service->connectionStatusStream(ConnectionEntity{ids[i], status, std::move(error), unreachable, signedOut});
  };
  const auto tile = [&](int i) { return findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[i])); };
  const auto shown = [&](int i) {
    return tile(i)->findChild<QQuickItem*>(QStringLiteral("connectionMark"))->isVisible();
  };
  // The name the Accessible attached object gives.
  const auto spoken = [&](int i) {
    // The attached object is a QObject child of the tile, but its class is private to Qt, so it is
    // recognised by its class name. Without one the result is empty, which matches no step, and
    // the test fails.
    for (QObject* child : tile(i)->children()) {
      if (QByteArray(child->metaObject()->className()) == "QQuickAccessibleAttached") return child->property("name").toString();
    }
    return QString();
  };

  // The steps share one view and build on each other: a tile without a new report must keep its
  // text. The third tile is reported only in the first step and reads "Not signed in" in all four.
  const struct {
    const char* name;
    std::function<void()> reports;
    QStringList names;  // what each tile's accessible name reads
  } steps[] = {
      {"registering, retrying without network, registration refused",
       [&] {
         // Three reports, three texts. For the third tile the sign-in flag wins over the error
         // text, so "Invalid API key" does not appear in its name.
         report(0, ConnectionStatus::connecting);
         report(1, ConnectionStatus::connecting, {}, true);
         report(2, ConnectionStatus::inactive, "Invalid API key", false, true);
       },
       {"Org, Connecting...", "Org, Waiting for network. 5 unread messages", "Org, Not signed in"}},
      {"a bad registration answer; the replacing connection keeps showing it",
       [&] {
         // Two reports in a row for the same tile. The second carries no error, yet the name must
         // still show the first one's, so that a failing connection does not flicker between
         // failure and connecting.
         report(0, ConnectionStatus::inactive, "Bad answer: \"queue_id\" is not a string");
         report(0, ConnectionStatus::connecting);
       },
       {"Org, Not connected: Bad answer: \"queue_id\" is not a string",
        "Org, Waiting for network. 5 unread messages", "Org, Not signed in"}},
      {"the server refuses connections; another says nothing",
       [&] {
         // Sent directly because the helper above takes no reason. With a reason the text names
         // it: refused and silent read differently, while the same flag without one reads "Waiting
         // for network". It also replaces the failure kept from the step before.
         Q_EMIT service->connectionStatusStream(
             ConnectionEntity{ids[0], ConnectionStatus::connecting, {}, true, false, NoAnswerReason::refused});
         Q_EMIT service->connectionStatusStream(
             ConnectionEntity{ids[1], ConnectionStatus::connecting, {}, true, false, NoAnswerReason::silent});
       },
       {"Org, The server refuses connections", "Org, The server does not answer. 5 unread messages",
        "Org, Not signed in"}},
      {"events flow again",
       [&] {
         // Only the first two tiles recover. The third gets no report and keeps its mark, so one
         // organization's recovery must not clear another's.
         report(0, ConnectionStatus::active);
         report(1, ConnectionStatus::active);
       },
       // The unread count is part of the name.
       {"Org", "Org. 5 unread messages", "Org, Not signed in"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.reports();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(waitUntil([&] { return spoken(i) == step.names[i]; })) << i << " " << spoken(i).toStdString();
      // The comma decides: "Org, Connecting..." calls for a dot, while "Org" and "Org. 5 unread
      // messages" do not. The dot and the spoken reason therefore have to appear and vanish
      // together.
      EXPECT_EQ(shown(i), step.names[i].startsWith(QLatin1String("Org,"))) << i;
    }
  }
  // The drawer says it under the name.
  auto* drawer = view->find(QStringLiteral("drawer"));
  ASSERT_NE(drawer, nullptr);
  view->window()->resize(390, 700);
  QMetaObject::invokeMethod(drawer, "open");
  ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
  // The third organization is still signed out after the last step, so its row has a line to show;
  // it needs no new report.
  auto* line = findItem(*view, QStringLiteral("organizationRow_%1").arg(ids[2]))
                   ->findChild<QQuickItem*>(QStringLiteral("connectionText"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->property("text").toString(), "Not signed in");
  realTime.close();
}

// Pictures of the tiles in every connection state at once: connected,
// connecting, without network, failed, signed out, refused and unanswered (none
// of these reports starts a repair, so the states stay as reported).
TEST_F(ShellViewsTest, ConnectionShots) {
  // Four more organizations bring the fixture's three to seven, one for each state in the
  // pictures.
  for (const char* address : {"https://127.0.0.1:12", "https://127.0.0.1:13", "https://127.0.0.1:14", "https://127.0.0.1:15"}) {
    ids.append(harness.addOrganization(address));
  }
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 7; }));
  RealTimeCubit realTime(service);
  model->followConnections(&realTime);
  auto view = load(R"(
import QtQuick
import Tavrel
Rectangle {
    id: shellRoot
    color: Theme.style.scaffoldBackground
    readonly property bool narrow: ScreenSize.isNarrow(width)
    ScaffoldDesktopAppBar {
        visible: !parent.narrow
        width: parent.width
        organizations: organizationList
        profile: profileChip
        infoPanel: infoPanelCubit
    }
    AppMobileDrawer {
        objectName: "drawer"
        organizations: organizationList
        narrow: shellRoot.narrow
    }
}
)",
                   {1280, 500});
  // Unlike the helper in the test before, this one also takes the reason for no answer, and the
  // flags have no defaults, so each report spells out its state.
  const auto report = [&](int i, ConnectionStatus status, QString error, bool unreachable, bool signedOut,
                          NoAnswerReason why = NoAnswerReason::none) {
    Q_EMIT service->connectionStatusStream(ConnectionEntity{ids[i], status, std::move(error), unreachable, signedOut, why});
  };
  report(0, ConnectionStatus::active, {}, false, false);
  report(1, ConnectionStatus::connecting, {}, false, false);
  report(2, ConnectionStatus::connecting, {}, true, false, NoAnswerReason::noNetwork);
  // An error text on a connecting report is enough to show the failed state; the status itself
  // need not be inactive.
  report(3, ConnectionStatus::connecting, "Bad answer: \"queue_id\" is not a string", false, false);
  report(4, ConnectionStatus::inactive, "Invalid API key", false, true);
  report(5, ConnectionStatus::connecting, {}, true, false, NoAnswerReason::refused);
  report(6, ConnectionStatus::connecting, {}, true, false, NoAnswerReason::silent);
  // Matched by position with the seven reports above: entry 3 belongs to report(3, ...). A
  // connected tile has an empty state.
  const QStringList states = {"", "connecting", "offline", "failed", "signedOut", "refused", "noAnswer"};
  for (int i = 0; i < 7; ++i) {
    auto* mark = findItem(*view, QStringLiteral("organizationItem_%1").arg(ids[i]))->findChild<QQuickItem*>("connectionMark");
    // All seven marks must have reached their state before the first picture is taken, otherwise
    // it could show an earlier one.
    EXPECT_TRUE(waitUntil([&] { return mark->property("connectionState").toString() == states[i]; })) << i;
  }
  int written = testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("shell_connection"),
                                           {{1280, "wide"}}, 500);
  auto* drawer = view->find(QStringLiteral("drawer"));
  ASSERT_NE(drawer, nullptr);
  view->window()->resize(390, 700);
  QMetaObject::invokeMethod(drawer, "open");
  ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
  written += testing_support::saveShots(view->window(), LocaleSettings::instance(),
                                        QStringLiteral("shell_drawer_connection"), {{390, "narrow"}}, 700);
  // One width for the tiles and one for the drawer, at 8 pictures of theme and language each.
  EXPECT_EQ(written, 16);
  realTime.close();
}
