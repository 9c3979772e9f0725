// The call window with the real web view against the development server's
// meeting stand-in: the name arrives, camera and microphone are granted to the
// meeting only, a link elsewhere goes to the opener, and minimizing and
// restoring keep the page.

#include "core/config/theme/app_fonts.h"
#include "core/qml/tavrel_qml.h"
#include "features/call/call_web_policy.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::DevServer;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Searches depth first, the item before its children, and returns the first match or null. It
// follows childItems(), the visual tree, so it also finds what a Loader put on screen. The result
// is borrowed from the scene, so after a step that may rebuild items the tests look it up again.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (auto* child : from->childItems()) {
    if (auto* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// The stand-in's reports of one kind.
QList<QJsonObject> reports(const DevServer& server, const QString& kind) {
  // A new request goes out on each call, so the function can serve as the condition of waitUntil.
  // Earlier reports stay in the list: after a second page the name reports number 2, and an
  // unchanged count means that no page reported again.
  QList<QJsonObject> out;
  for (const QJsonValue& v : server.call("GET", QStringLiteral("/devserver/meet/reports")).json()
                                 .value(QStringLiteral("reports"))
                                 .toArray()) {
    if (v.toObject().value(QStringLiteral("kind")).toString() == kind) out.append(v.toObject());
  }
  return out;
}

// Whether the web engine's library is mapped into this process.
bool webEngineMapped() {
  // Linux lists the files mapped into a process here; where the list cannot be opened the answer
  // is false. A library normally stays mapped after its last view is gone, so a false answer tells
  // something only before the first web view of the process.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

}  // namespace

// Has to be the first test of the process to create a web view, because it checks that the
// engine's library is not mapped yet. GoogleTest runs the tests of a suite in the order they are
// defined unless told to shuffle.
TEST(CallWebViewTest, MeetingStandInThroughTheCallWindow) {
  DevServer server;
  const QString meetingServer = server.baseUrl() + QStringLiteral("/devserver/meet/");
  // Quotes, an ampersand, a hash, spaces and Cyrillic letters need escaping in a URL fragment, so
  // a missing or doubled encoding step would change the name that comes back.
  const QString name = QStringLiteral("Ann \"A&B\" #1 Ян");
  CallWebPolicy::setSources({[meetingServer] { return meetingServer; }, [name] { return name; }});
  loadAppFonts();

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Host.qml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The host plays the opener: the test sets properties of the root from C++, and the bindings
  // carry them into the modal. The Loader lets the test destroy the modal by clearing active.
  file.write(R"(
import QtQuick
import Tavrel
Rectangle {
    id: host
    color: Theme.style.scaffoldBackground
    property string meetUrl
    property bool minimized: false
    property bool fullscreen: false
    property bool active: true
    Loader {
        anchors.fill: parent
        active: host.active
        sourceComponent: DraggableResizableCallModal {
            objectName: "modal"
            meetUrl: host.meetUrl
            minimized: host.minimized
            fullscreen: host.fullscreen
        }
    }
}
)");
  file.close();
  QmlView view(QUrl::fromLocalFile(path), QSize(1280, 800));
  TranslationProvider translations;
  translations.install(view.context());
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  QObject* modal = findItem(view.window()->contentItem(), QStringLiteral("modal"));
  ASSERT_NE(modal, nullptr);
  QSignalSpy external(modal, SIGNAL(externalLinkRequested(QUrl)));
  // The call window without a meeting has not loaded the web engine.
  EXPECT_FALSE(webEngineMapped());

  view.root()->setProperty("meetUrl", meetingServer + QStringLiteral("room1#config.startWithVideoMuted=true"));
  // Two media reports are due, one from the meeting page and one from the frame inside it, so the
  // count shows that both requests for devices were answered. The name is read below without
  // another wait and so has to be reported by then.
  ASSERT_TRUE(waitUntil([&] { return reports(server, "media").size() == 2; }, std::chrono::seconds(30)));
  QQuickItem* page = findItem(view.window()->contentItem(), QStringLiteral("callWebEngineView"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(webEngineMapped());

  // The name from the fragment; the link's own setting survives.
  const QList<QJsonObject> names = reports(server, "name");
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0].value("name").toString(), name);
  EXPECT_EQ(names[0].value("room").toString(), "room1");
  // Comparing with a QJsonValue checks the type too: the text "true" would not pass.
  EXPECT_EQ(names[0].value("settings").toObject().value("config.startWithVideoMuted"), QJsonValue(true));
  EXPECT_EQ(names[0].value("settings").toObject().value("config.disableDeepLinking"), QJsonValue(true));

  // Camera and microphone for the meeting; the frame of another origin is refused.
  for (const QJsonObject& media : reports(server, "media")) {
    SCOPED_TRACE(QJsonDocument(media).toJson().toStdString());
    if (media.value("frame").toBool()) {
      EXPECT_FALSE(media.value("granted").toBool());
      EXPECT_TRUE(media.value("origin").toString().contains("localhost"));
    } else {
      EXPECT_TRUE(media.value("granted").toBool());
      EXPECT_EQ(media.value("tracks").toArray(), (QJsonArray{"audio", "video"}));
    }
  }
  const QImage shot = view.window()->grabWindow();
  shot.save(testing_support::shotsDir() + QStringLiteral("/call_web_view.png"));

  // A main-frame navigation to another origin goes to the opener, not into the view.
  QMetaObject::invokeMethod(page, "runJavaScript",
                            Q_ARG(QString, QStringLiteral("location.href = document.getElementById('elsewhere').href")));
  ASSERT_TRUE(waitUntil([&] { return external.size() == 1; }));
  const QUrl elsewhere = external[0][0].toUrl();
  EXPECT_EQ(elsewhere.host(), "localhost");
  EXPECT_EQ(elsewhere.path(), "/devserver/meet/elsewhere");
  EXPECT_TRUE(page->property("url").toUrl().toString().startsWith(meetingServer + "room1"));

  // Minimizing and restoring keep the same page and meeting.
  QQuickItem* callWindow = findItem(view.window()->contentItem(), QStringLiteral("callWindow"));
  ASSERT_NE(callWindow, nullptr);
  // The height before minimizing is the mark for the return. Opacity and height are then waited
  // for together, as either may reach its end first.
  const qreal windowHeight = page->height();
  view.root()->setProperty("minimized", true);
  EXPECT_TRUE(waitUntil([&] { return callWindow->opacity() == 0; }));
  view.root()->setProperty("minimized", false);
  EXPECT_TRUE(waitUntil([&] { return callWindow->opacity() == 1 && page->height() == windowHeight; }))
      << page->height();
  // The same pointer shows that the item was not rebuilt, and the unchanged count of name reports
  // that the page inside was not loaded again.
  EXPECT_EQ(findItem(view.window()->contentItem(), QStringLiteral("callWebEngineView")), page);
  EXPECT_EQ(reports(server, "name").size(), 1);

  // Full screen and back keep it too; the size animates to its end.
  view.root()->setProperty("fullscreen", true);
  // The window is 800 high, so the page ends at 800 - 32 - 53 = 715. Waiting for the exact value
  // skips the sizes passed on the way.
  EXPECT_TRUE(waitUntil([&] { return page->height() == 800 - 32 - 53; })) << page->height();
  view.window()->grabWindow().save(testing_support::shotsDir() + QStringLiteral("/call_web_view_fullscreen.png"));
  view.root()->setProperty("fullscreen", false);
  EXPECT_TRUE(waitUntil([&] { return page->height() == windowHeight; })) << page->height();
  EXPECT_EQ(findItem(view.window()->contentItem(), QStringLiteral("callWebEngineView")), page);
  EXPECT_EQ(reports(server, "name").size(), 1);

  // Another URL makes another page; closing removes it.
  view.root()->setProperty("meetUrl", meetingServer + QStringLiteral("room2"));
  ASSERT_TRUE(waitUntil([&] { return reports(server, "name").size() == 2; }, std::chrono::seconds(30)));
  view.root()->setProperty("active", false);
  EXPECT_TRUE(waitUntil([&] { return findItem(view.window()->contentItem(), "callWebEngineView") == nullptr; }));
  CallWebPolicy::setSources({});
}

TEST(CallWebViewTest, TheCallPageOfNarrowWindows) {
  // The navigation types have to be registered before the view loads QML that may import them.
  registerNavigationQmlTypes();
  DevServer server;
  const QString meetingServer = server.baseUrl() + QStringLiteral("/devserver/meet/");
  CallWebPolicy::setSources({[meetingServer] { return meetingServer; }, [] { return QString(); }});
  QmlView view(tavrelViewUrl("features/call/view/CallWebViewPage.qml"), QSize(390, 760));
  TranslationProvider translations;
  translations.install(view.context());
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  view.root()->setProperty("callUrl", meetingServer + QStringLiteral("narrow"));
  ASSERT_TRUE(waitUntil([&] { return reports(server, "media").size() == 2; }, std::chrono::seconds(30)));
  const QList<QJsonObject> names = reports(server, "name");
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0].value("name").toString(), QString());  // no user: an empty name
  QTest::qWait(300);
  // Theme is one object shared by the process; dark comes last, so the theme stays dark for
  // whatever runs after this test.
  for (bool dark : {false, true}) {
    Theme::instance()->setDark(dark);
    testing_support::waitForTheme();
    view.window()->grabWindow().save(testing_support::shotsDir() +
                                     QStringLiteral("/call_page_%1_narrow.png").arg(dark ? "dark" : "light"));
  }
  CallWebPolicy::setSources({});
}

TEST(CallWebViewTest, AnotherOriginShowsANoticeInstead) {
  DevServer server;
  CallWebPolicy::setSources({[&] { return server.baseUrl() + QStringLiteral("/devserver/meet/"); }, {}});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Host.qml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("import QtQuick\nimport Tavrel\nCallWebView { objectName: \"web\" }\n");
  file.close();
  QmlView view(QUrl::fromLocalFile(path), QSize(600, 400));
  TranslationProvider translations;
  translations.install(view.context());
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  QSignalSpy external(view.root(), SIGNAL(externalLinkRequested(QUrl)));
  // Loopback, but another origin than the meeting server's.
  const QString other = QStringLiteral("http://localhost:%1/devserver/meet/room").arg(server.port());
  view.root()->setProperty("meetUrl", other);
  QQuickItem* notice = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    notice = findItem(view.window()->contentItem(), QStringLiteral("callNotAllowed"));
    return notice && notice->isVisible();
  }));
  EXPECT_EQ(findItem(view.window()->contentItem(), QStringLiteral("callWebEngineView")), nullptr);
  EXPECT_TRUE(reports(server, "name").isEmpty());
  QQuickItem* button = findItem(view.window()->contentItem(), QStringLiteral("callOpenInBrowser"));
  // mouseClick takes window coordinates, so the centre of the button is mapped from the button's
  // own coordinates to the scene.
  QTest::mouseClick(view.window(), Qt::LeftButton, {},
                    button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  ASSERT_EQ(external.size(), 1);
  EXPECT_EQ(external[0][0].toUrl(), QUrl(other));
  CallWebPolicy::setSources({});
}
