#include "core/qml/tavrel_qml.h"
#include "startup/dependencies/configure_dependencies.h"
#include "startup/startup.h"
#include "core/dependency_injection/container.h"
#include "core/state/cubit.h"
#include "features/app/app_holders.h"
#include "features/app/navigation_scaffold.h"
#include "i18n/translation_provider.h"
#include "navigation/app_router.h"
#include "navigation/navigation_qml.h"
#include "support/app_holders_settle.h"
#include "support/await.h"
#include "support/qml_view.h"
#include "support/qml_warnings.h"
#include "support/test_core_module.h"
#include "support/view_shots.h"
#include "services/window/window_frame.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlIncubationController>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Items of that objectName anywhere under `item`, shown or not.
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (!item) return;
  if (item->objectName() == name) out.append(item);
  for (QQuickItem* child : item->childItems()) collectNamed(child, name, out);
}

// The real container on temporary stores; the scaffold's holders are stand-ins
// that report a signed-in user.
class ScaffoldView : public ::testing::Test {
 protected:
  void SetUp() override {
    await(configureDependencies(Container::instance(), std::make_shared<testing_support::TestCoreModule>(folder_.path())));
    ScaffoldActions::setForViews([this] {
      ScaffoldActions a;
      a.authCubit = &auth_;
      a.authState = [this] { return AuthState{pending_, authorized_, std::nullopt}; };
      return a;
    });
    registerNavigationQmlTypes();
    view_ = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")),
                                      QSize(1280, 720));
    translations_.install(view_->context());
    ASSERT_TRUE(view_->load()) << view_->errors().toStdString();
    leaveTheSplash();
  }
  void TearDown() override {
    testing_support::settleAppHolders();
    view_.reset();
    AppRouter::router()->go(QStringLiteral("/"));
    ScaffoldActions::setForViews({});
    // Ends as the program does: what the scaffold started ends with it.
    shutdownApp();
  }

  QQuickItem* top(int branch = -1) {
    const QString name = branch < 0 ? QStringLiteral("rootStack") : QStringLiteral("branch%1").arg(branch);
    auto* stack = view_->find<QQuickItem>(name);
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  }
  bool rootStackBusy() {
    auto* stack = view_->find<QQuickItem>(QStringLiteral("rootStack"));
    return stack && stack->property("busy").toBool();
  }
  // The start's splash hands over after its delay, which a slow (instrumented) start reaches
  // only once a test is under way: each test starts from the address entry instead.
  void leaveTheSplash() {
    ASSERT_TRUE(AppRouter::router()->go(QStringLiteral("/paste-base-url")));
    ASSERT_TRUE(waitUntil([&] {
      QList<QQuickItem*> splash;
      collectNamed(view_->root(), QStringLiteral("splash"), splash);
      return shownScreen() == QLatin1String("PasteBaseUrl") && splash.isEmpty();
    }, 10s));
  }
  QString shownScreen(int branch = -1) {
    QQuickItem* item = top(branch);
    if (!item) return {};
    const QString name = item->property("screenName").toString();
    return name.isEmpty() ? item->objectName() : name;
  }
  void resize(int width) {
    view_->window()->resize(width, 720);
    QCoreApplication::processEvents();
  }
  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(400);
    view_->window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  QTemporaryDir folder_;
  CubitBase auth_;
  bool authorized_ = true;
  bool pending_ = false;
  TranslationProvider translations_;
  std::unique_ptr<QmlView> view_;
};

}  // namespace

// The home built ahead, as the splash asks for it, is the very one its route then shows,
// started only once shown; what a stack lets go, or no route took, is gone.
TEST_F(ScaffoldView, AHomeBuiltAheadIsTheOneItsRouteShows) {
  AppRouter* router = AppRouter::router();
  auto named = [&](const char* name) {
    QList<QQuickItem*> found;
    collectNamed(view_->root(), QString::fromLatin1(name), found);
    return found;
  };
  auto* stack = view_->find<QQuickItem>(QStringLiteral("rootStack"));
  ASSERT_NE(stack, nullptr);
  auto prepared = [&](QPointer<QQuickItem>& shell, QPointer<QQuickItem>& messenger) {
    EXPECT_TRUE(named("scaffoldWithNestedNavigation").isEmpty());
    QMetaObject::invokeMethod(stack, "prepareHome");
    EXPECT_TRUE(waitUntil([&] { return named("scaffoldWithNestedNavigation").size() == 1 && named("messenger").size() == 1; }, 10s));
    if (named("scaffoldWithNestedNavigation").size() != 1 || named("messenger").size() != 1) return false;
    shell = named("scaffoldWithNestedNavigation").front();
    messenger = named("messenger").front();
    return true;
  };

  QPointer<QQuickItem> shell, messenger;
  ASSERT_TRUE(prepared(shell, messenger));
  EXPECT_FALSE(shell->isVisible());
  EXPECT_FALSE(messenger->isVisible());
  EXPECT_FALSE(shell->property("started").toBool());

  ASSERT_TRUE(router->go("/messenger"));
  ASSERT_TRUE(waitUntil([&] { return top() == shell.data() && top(1) == messenger.data(); }, 10s))
      << shownScreen().toStdString() << " / " << shownScreen(1).toStdString();
  EXPECT_TRUE(shell->property("started").toBool());
  EXPECT_TRUE(waitUntil([&] { return messenger->isVisible() && shell->width() == stack->width(); }, 10s));
  EXPECT_EQ(named("scaffoldWithNestedNavigation").size(), 1);
  EXPECT_EQ(named("messenger").size(), 1);

  // The route moves on: the shell and its page go with their stacks.
  ASSERT_TRUE(router->go("/paste-base-url"));
  EXPECT_TRUE(waitUntil([&] { return shell.isNull() && messenger.isNull(); }, 10s));

  // Built ahead for a route that did not come: dropped once its build, a piece per frame,
  // has finished (slow on a busy machine).
  ASSERT_TRUE(prepared(shell, messenger));
  ASSERT_TRUE(router->go("/paste-base-url"));
  EXPECT_TRUE(waitUntil([&] { return shell.isNull() && messenger.isNull(); }, 60s));
}

TEST_F(ScaffoldView, EveryPlaceholderOpensFromItsRouteInBothLayouts) {
  AppRouter* router = AppRouter::router();
  struct Open {
    const char* location;
    QVariant extra;
    const char* screen;
  };
  const std::vector<Open> routes = {
      {"/group-chat/9/1,2", {}, "Chat"},
      {"/group-chat/9/1,2/chat_info", {}, "InfoPage"},
      {"/channels/3/4", {}, "ChannelChat"},
      {"/channels/3/4/a%2Fb", {}, "ChannelChat"},
      {"/channels/3/4/a%2Fb/channel_info", {}, "InfoPage"},
      {"/all-services", {}, "allServicesPage"},
      {"/paste-base-url", {}, "PasteBaseUrl"},
      {"/auth", {}, "Auth"},
      {"/auth/paste-token", {}, "PasteCodeView"},
      {"/image-full-screen", QVariantMap{{"imageUrl", "http://127.0.0.1:9/i.png"}}, "ImageFullScreen"},
      {"/video-full-screen", QVariantMap{{"fileUrl", "http://127.0.0.1:9/v.mp4"}}, "AuthorizedVideoFullScreenPage"},
      {"/call", QString("http://127.0.0.1:9/x"), "CallWebViewPage"},
      {"/call", {}, "emptyBox"},
      {"/force-update", {}, "UpdateForce"},
      {"/theme-settings", {}, "ThemeSettings"},
      {"/log-console", {}, "LogConsole"},
      {"/starred", {}, "Starred"},
      {"/mentions", {}, "Mentions"},
      {"/reactions", {}, "Reactions"},
      {"/drafts", {}, "Drafts"},
      {"/logs", {}, "Logs"},
      {"/", {}, "Splash"},
  };
  const std::vector<std::pair<const char*, const char*>> branches = {
      {"/my-activity", "MyActivity"}, {"/messenger", "Messenger"}, {"/calendar", "Lk"},
      {"/mail", "Lk"},                {"/profile", "Profile"},     {"/profile-info", "ProfilePersonalInfoPage"}};
  for (int width : {1280, 768}) {
    SCOPED_TRACE(width);
    resize(width);
    for (const auto& r : routes) {
      SCOPED_TRACE(r.location);
      ASSERT_TRUE(router->go(QString::fromUtf8(r.location), r.extra));
      EXPECT_TRUE(waitUntil([&] { return shownScreen() == QString::fromUtf8(r.screen); }, 10s)) << shownScreen().toStdString();
    }
    for (const auto& [location, screen] : branches) {
      SCOPED_TRACE(location);
      ASSERT_TRUE(router->go(QString::fromUtf8(location)));
      const int branch = router->currentBranch();
      EXPECT_TRUE(waitUntil([&] { return shownScreen(branch) == QString::fromUtf8(screen); }, 10s))
          << shownScreen(branch).toStdString();
    }
    // The direct-message route: the chat on narrow windows, nothing on wide ones.
    ASSERT_TRUE(router->go("/direct-messages/5/7"));
    EXPECT_TRUE(waitUntil([&] { return shownScreen() == (width > 1024 ? "emptyBox" : "Chat"); }, 10s));
  }
}

TEST_F(ScaffoldView, WideAndNarrowLayouts) {
  AppRouter* router = AppRouter::router();
  ASSERT_TRUE(router->go("/messenger"));
  ASSERT_TRUE(waitUntil([&] { return view_->find<QQuickItem>("scaffoldWithNestedNavigation") != nullptr; }, 10s));
  auto visible = [&](const char* name) {
    auto* item = view_->find<QQuickItem>(QString::fromLatin1(name));
    return item && item->isVisible();
  };
  ASSERT_TRUE(waitUntil([&] { return visible("branches"); }, 10s));
  for (bool dark : {false}) {
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The window's size reaches the layout on a later turn of the event loop.
    resize(769);
    EXPECT_TRUE(waitUntil([&] { return visible("scaffoldDesktopAppBar") && !visible("appBottomNavBar"); }, 10s));
    shoot(QStringLiteral("scaffold-wide-") + mode);
    resize(768);
    EXPECT_TRUE(waitUntil([&] { return !visible("scaffoldDesktopAppBar") && visible("appBottomNavBar"); }, 10s));
    shoot(QStringLiteral("scaffold-narrow-") + mode);
  }
  // Signed out: the sign-in screen in the main area, the tabs still there in the wide layout.
  resize(1280);
  authorized_ = false;
  Q_EMIT auth_.stateChanged();
  EXPECT_TRUE(waitUntil([&] { return visible("signIn") && !visible("branches"); }, 10s));
  EXPECT_TRUE(visible("scaffoldDesktopAppBar"));
  shoot(QStringLiteral("scaffold-signed-out"));
  // Waiting (a start's sign-in check, a silent server): the progress in the main area, the
  // bars still there to go to another organization.
  pending_ = true;
  Q_EMIT auth_.stateChanged();
  EXPECT_TRUE(waitUntil([&] {
    return visible("scaffoldProgress") && visible("scaffoldDesktopAppBar") && !visible("signIn") && !visible("branches");
  }, 10s));
  shoot(QStringLiteral("scaffold-waiting-wide"));
  resize(420);
  EXPECT_TRUE(waitUntil([&] { return visible("scaffoldProgress") && visible("appBottomNavBar"); }, 10s));
  shoot(QStringLiteral("scaffold-waiting-narrow"));
}

TEST_F(ScaffoldView, RoutedScreensGetTheirHoldersAndNavigateThroughTheRouter) {
  AppRouter* router = AppRouter::router();
  AppHolders* holders = AppHolders::instance();
  auto emitFrom = [](QQuickItem* item, const char* signal, const QString& route = {}) {
    return route.isNull() ? QMetaObject::invokeMethod(item, signal)
                          : QMetaObject::invokeMethod(item, signal, Q_ARG(QString, route));
  };
  auto holder = [&](const char* property) { return top()->property(property).value<QObject*>(); };

  // The splash has the organizations and its finish goes where it says.
  ASSERT_TRUE(router->go("/"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "Splash"; }, 10s));
  EXPECT_EQ(holder("organizations"), holders->organizationsCubit());
  ASSERT_TRUE(emitFrom(top(), "finished", "/paste-base-url"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "PasteBaseUrl"; }, 10s));
  EXPECT_EQ(holder("auth"), holders->authCubit());

  // The link entry goes on to "/auth"; the sign-in form pushes the pasted-code screen by name.
  ASSERT_TRUE(emitFrom(top(), "navigateRequested", "/auth"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "Auth"; }, 10s));
  EXPECT_EQ(holder("auth"), holders->authCubit());
  EXPECT_EQ(holder("organizations"), holders->organizationsCubit());
  ASSERT_TRUE(emitFrom(top(), "pushRequested", "/paste-token"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "PasteCodeView"; }, 10s));
  EXPECT_EQ(router->location(), "/auth/paste-token");
  EXPECT_EQ(holder("auth"), holders->authCubit());

  // The theme settings get the theme holder; their back pops.
  ASSERT_TRUE(router->pushNamed("/theme-settings"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "ThemeSettings"; }, 10s));
  EXPECT_EQ(holder("themeCubit"), holders->themeCubit());
  EXPECT_TRUE(top()->property("canGoBack").toBool());
  ASSERT_TRUE(emitFrom(top(), "backRequested"));
  EXPECT_TRUE(waitUntil([&] { return shownScreen() == "PasteCodeView"; }, 10s));
}

TEST_F(ScaffoldView, BarsReachTheRouterAndTheDialogs) {
  AppRouter* router = AppRouter::router();
  ASSERT_TRUE(router->go("/messenger"));
  ASSERT_TRUE(waitUntil([&] { return view_->find<QQuickItem>("scaffoldDesktopAppBar") != nullptr; }, 10s));
  auto* bar = view_->find<QQuickItem>("scaffoldDesktopAppBar");
  auto* scaffold = view_->find<QQuickItem>("scaffoldWithNestedNavigation");
  ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }, 10s));

  // A tab tap switches the branch.
  ASSERT_TRUE(QMetaObject::invokeMethod(bar, "branchTapped", Q_ARG(int, 4)));
  EXPECT_TRUE(waitUntil([&] { return router->currentBranch() == 4 && shownScreen(4) == "Profile"; }, 10s));
  auto* bottom = view_->find<QQuickItem>("appBottomNavBar");
  ASSERT_TRUE(QMetaObject::invokeMethod(bottom, "branchTapped", Q_ARG(int, 1)));
  EXPECT_TRUE(waitUntil([&] { return router->currentBranch() == 1; }, 10s));

  // The add tile opens the dialog; the drawer's services open the catalogue.
  ASSERT_TRUE(QMetaObject::invokeMethod(bar, "addOrganizationRequested"));
  EXPECT_TRUE(waitUntil([&] {
    auto dialogs = view_->window()->contentItem()->findChildren<QQuickItem*>("linkField");
    return !dialogs.isEmpty() && dialogs.first()->isVisible();
  }, 10s));
  auto* drawer = scaffold->findChild<QObject*>("appMobileDrawer");
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(drawer, "servicesRequested"));
  EXPECT_TRUE(waitUntil([&] { return shownScreen() == "allServicesPage"; }, 10s));
}

// A call shows its window over the content, below the window strip, and the window's
// buttons reach the call; the call's end takes the window away.
TEST_F(ScaffoldView, ACallShowsItsWindowUntilTheCallEnds) {
  ASSERT_TRUE(AppRouter::router()->go("/messenger"));
  ASSERT_TRUE(waitUntil([&] { return view_->find<QQuickItem>("callSlot") != nullptr; }, 10s));
  auto* slot = view_->find<QQuickItem>("callSlot");
  QObject* call = AppHolders::instance()->callCubit();
  ASSERT_NE(call, nullptr);
  auto shown = [&] { return slot->property("item").value<QQuickItem*>(); };
  EXPECT_EQ(shown(), nullptr);

  ASSERT_TRUE(QMetaObject::invokeMethod(call, "openCall", Q_ARG(QString, QStringLiteral("Daily")),
                                        Q_ARG(QString, QStringLiteral("https://meet.example.invalid/daily"))));
  ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }, 10s));
  QQuickItem* window = shown();
  EXPECT_EQ(window->property("meetUrl").toString(), QStringLiteral("https://meet.example.invalid/daily"));
  EXPECT_EQ(window->property("safeInsets").toRectF(), QRectF(0, 40, 0, 0));
  EXPECT_FALSE(window->property("minimized").toBool());

  ASSERT_TRUE(QMetaObject::invokeMethod(window, "minimizeRequested"));
  EXPECT_TRUE(waitUntil([&] { return call->property("isMinimized").toBool() && window->property("minimized").toBool(); }, 10s));
  ASSERT_TRUE(QMetaObject::invokeMethod(window, "restoreRequested"));
  EXPECT_TRUE(waitUntil([&] { return !window->property("minimized").toBool(); }, 10s));
  ASSERT_TRUE(QMetaObject::invokeMethod(window, "closeRequested"));
  EXPECT_TRUE(waitUntil([&] { return shown() == nullptr && !call->property("isCallActive").toBool(); }, 10s));
}

namespace {

// The window functions a click on the strip reaches, recorded.
QStringList g_frameCalls;
const WindowFrameApiTable kRecordingFrame = {
    sizeof(WindowFrameApiTable),
    [] { g_frameCalls << "startDrag"; },
    [] { g_frameCalls << "minimize"; },
    [] { g_frameCalls << "maximize"; },
    [] { g_frameCalls << "restore"; },
    [] {
      g_frameCalls << "isMaximized";
      return false;
    },
    [] { g_frameCalls << "close"; },
};

QPoint sceneCentre(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

}  // namespace

// Every page, in both layouts, lies under the window strip: its buttons take
// the click and the page begins below the strip unless it reaches up under it
// itself (the splash and the shell).
TEST_F(ScaffoldView, EveryRouteShowsTheWindowStrip) {
  WindowFrame::overrideTable(&kRecordingFrame);
  AppRouter* router = AppRouter::router();
  struct Open {
    const char* location;
    QVariant extra;
    const char* screen;
    bool underStrip;
  };
  const std::vector<Open> routes = {
      {"/", {}, "Splash", true},
      {"/paste-base-url", {}, "PasteBaseUrl", false},
      {"/auth", {}, "Auth", false},
      {"/auth/paste-token", {}, "PasteCodeView", false},
      {"/messenger", {}, "scaffoldWithNestedNavigation", true},
      {"/group-chat/9/1,2", {}, "Chat", false},
      {"/group-chat/9/1,2/chat_info", {}, "InfoPage", false},
      {"/channels/3/4/a", {}, "ChannelChat", false},
      {"/channels/3/4/a/channel_info", {}, "InfoPage", false},
      {"/all-services", {}, "allServicesPage", false},
      {"/image-full-screen", QVariantMap{{"imageUrl", "http://127.0.0.1:9/i.png"}}, "ImageFullScreen", false},
      {"/video-full-screen", QVariantMap{{"fileUrl", "http://127.0.0.1:9/v.mp4"}}, "AuthorizedVideoFullScreenPage", false},
      {"/force-update", {}, "UpdateForce", false},
      {"/theme-settings", {}, "ThemeSettings", false},
      {"/log-console", {}, "LogConsole", false},
      {"/starred", {}, "Starred", false},
      {"/mentions", {}, "Mentions", false},
      {"/reactions", {}, "Reactions", false},
      {"/drafts", {}, "Drafts", false},
      {"/logs", {}, "Logs", false},
  };
  auto* strip = view_->find<QQuickItem>("desktopAppBar");
  ASSERT_NE(strip, nullptr);
  for (int width : {1280, 700}) {
    SCOPED_TRACE(width);
    resize(width);
    for (const auto& r : routes) {
      SCOPED_TRACE(r.location);
      ASSERT_TRUE(router->go(QString::fromUtf8(r.location), r.extra));
      // The page and its transition settle before the click.
      ASSERT_TRUE(waitUntil([&] { return shownScreen() == QString::fromUtf8(r.screen); }, 10s)) << shownScreen().toStdString();
      ASSERT_TRUE(waitUntil([&] { return !rootStackBusy(); }, 10s));
      auto* page = top();
      // The page starts below the strip; the splash and the shell reach up to the window's top.
      const auto reachesTop = [page] {
        for (QQuickItem* child : page->childItems())
          if (child->isVisible() && std::abs(child->mapToScene({0, 0}).y()) < 0.5 && child->height() > 40) return true;
        return false;
      };
      EXPECT_TRUE(waitUntil([&] { return std::abs(page->mapToScene({0, 0}).y() - 40) < 0.5; }, 10s))
          << page->mapToScene({0, 0}).y();
      if (r.underStrip) {
        EXPECT_TRUE(waitUntil(reachesTop, 10s));
      }
      EXPECT_TRUE(strip->isVisible());
      EXPECT_EQ(strip->mapToScene({0, 0}), QPointF(0, 0));
      EXPECT_EQ(strip->width(), view_->window()->width());
      g_frameCalls.clear();
      auto* minimize = strip->findChild<QQuickItem*>("minimizeButton");
      ASSERT_NE(minimize, nullptr);
      QTest::mouseClick(view_->window(), Qt::LeftButton, {}, sceneCentre(minimize));
      EXPECT_EQ(g_frameCalls, QStringList{"minimize"});
      // No seam between the strip and the top of the page under it.
      if (!r.underStrip) {
        QTest::mouseMove(view_->window(), QPoint(view_->window()->width() / 2, view_->window()->height() / 2));
        // Once the page's fade-in and the button's highlight have run their course.
        QImage shown;
        const auto seamless = [&] {
          shown = view_->window()->grabWindow();
          const int x = shown.width() / 4;
          return shown.pixelColor(x, 20) == shown.pixelColor(x, 41);
        };
        EXPECT_TRUE(waitUntil(seamless, 10s)) << shown.pixelColor(shown.width() / 4, 20).name().toStdString() << " / "
                                             << shown.pixelColor(shown.width() / 4, 41).name().toStdString();
      }
      if (!qEnvironmentVariableIsEmpty("TAVREL_SCREENSHOT_DIR")) {
        QTest::mouseMove(view_->window(), QPoint(view_->window()->width() / 2, view_->window()->height() / 2));
        QString name = QString::fromUtf8(r.location).mid(1).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (name.isEmpty()) name = QStringLiteral("splash");
        for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
          LocaleSettings::instance().setLocale(language);
          for (bool dark : {false, true}) {
            Theme::instance()->setDark(dark);
            testing_support::waitForTheme();
            shoot(QStringLiteral("strip-%1-%2-%3-%4")
                      .arg(name)
                      .arg(width)
                      .arg(dark ? "dark" : "light", language == AppLocale::ru ? "ru" : "en"));
          }
        }
        LocaleSettings::instance().setLocale(AppLocale::en);
        Theme::instance()->setDark(true);
        testing_support::waitForTheme();
      }
    }
  }
  WindowFrame::overrideTable(nullptr);
}

// A long press of the secondary button opens the log console anywhere, also
// over a row that takes the right button itself; a short click does not.
TEST_F(ScaffoldView, SecondaryLongPressOpensTheLogConsoleOverRowsThatTakeTheRightButton) {
  AppRouter* router = AppRouter::router();
  ASSERT_TRUE(router->go("/logs"));
  ASSERT_TRUE(waitUntil([&] { return shownScreen() == "Logs"; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return !rootStackBusy(); }, 10s));
  // A row with its own menu on the right button.
  QQmlComponent component(view_->engine());
  component.setData("import QtQuick\nMouseArea { anchors.fill: parent; acceptedButtons: Qt.RightButton; z: 100 }", {});
  auto* row = qobject_cast<QQuickItem*>(component.create());
  ASSERT_NE(row, nullptr) << component.errorString().toStdString();
  row->setParentItem(top());
  const QPoint point = sceneCentre(top());

  QTest::mouseClick(view_->window(), Qt::RightButton, {}, point);
  QTest::qWait(1200);
  EXPECT_EQ(shownScreen(), "Logs");

  QTest::mousePress(view_->window(), Qt::RightButton, {}, point);
  EXPECT_TRUE(waitUntil([&] { return shownScreen() == "LogConsole"; }, 10s)) << shownScreen().toStdString();
  QTest::mouseRelease(view_->window(), Qt::RightButton, {}, point);
  EXPECT_EQ(router->location(), "/log-console");
  delete row;
}

namespace {

// Builds nothing until told to: the pages stay half-built for as long as the test wants.
class HeldIncubation : public QQmlIncubationController {
 public:
  void finishAll() {
    while (incubatingObjectCount() > 0) incubateFor(100);
  }
};

QStringList preparedPageNames(QQuickItem* root) {
  QStringList names;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName().startsWith(QStringLiteral("page"))) names.append(child->objectName());
  }
  names.sort();
  return names;
}

// Pages built ahead of their route and dropped before any stack took them: each one
// goes, also when the drop comes while they are still being built.
TEST(PreparedPages, PagesDroppedReadyOrWhileBeingBuiltAllGo) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QStringList pages;
  for (const char* name : {"pageA", "pageB", "pageC"}) {
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("import QtQuick\nItem { objectName: \"") + name + "\"; Repeater { model: 20; Item {} } }\n");
    file.close();
    pages.append(QUrl::fromLocalFile(path).toString());
  }
  const QString host = QStringLiteral(R"(
import QtQuick
import "%1" as Prepared
Item {
    id: root
    function prepare(url) { Prepared.prepare(Qt.createComponent(url), url, root, 10, 10) }
    function take(url) { return Prepared.take(url) }
    function dropAll() { Prepared.dropAll() }
}
)").arg(tavrelViewUrl(QStringLiteral("features/app/view/prepared_pages.js")).toString());

  struct Case {
    const char* name;
    // The pages are built whole before the drop.
    bool builtFirst;
  };
  for (const Case& c : {Case{"still being built", false}, Case{"built", true}}) {
    SCOPED_TRACE(c.name);
    QQmlEngine engine;
    HeldIncubation incubation;
    engine.setIncubationController(&incubation);
    QQmlComponent component(&engine);
    component.setData(host.toUtf8(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("host.qml"))));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(root, nullptr);

    for (const QString& page : pages) QMetaObject::invokeMethod(root, "prepare", Q_ARG(QVariant, page));
    if (c.builtFirst) {
      incubation.finishAll();
      EXPECT_EQ(preparedPageNames(root).join(','), QStringLiteral("pageA,pageB,pageC"));
    } else {
      EXPECT_EQ(incubation.incubatingObjectCount(), pages.size());
    }
    QMetaObject::invokeMethod(root, "dropAll");
    incubation.finishAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(preparedPageNames(root).join(','), QString()) << "pages left";
    // Nothing is left to take.
    QVariant taken;
    QMetaObject::invokeMethod(root, "take", Q_RETURN_ARG(QVariant, taken), Q_ARG(QVariant, pages.first()));
    EXPECT_TRUE(taken.isNull() || taken.value<QObject*>() == nullptr);
  }
}

}  // namespace
