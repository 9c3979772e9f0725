// The floating call window offscreen over a real holder, with a stand-in page:
// its modes, buttons, barrier, drag and resize; pictures go to <build>/shots/.

#include "core/config/theme/app_fonts.h"
#include "core/qml/tavrel_qml.h"
#include "features/call/call_cubit.h"
#include "i18n/translation_provider.h"

#include "support/await.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Runs the real QML window against a real CallCubit. A click raises a request signal in the modal,
// the host's handler calls the cubit, and the changed cubit properties come back through the
// bindings. Tests can therefore enter from either end: by mouse or by calling the cubit.
class CallModalViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loadAppFonts();
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The Loader follows isCallActive, so the modal exists only during a call and each call builds
    // a new one. The full-size "behind" area counts the clicks that get past the modal, and
    // standInPage echoes the address it was given.
    file.write(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property int behindClicks: 0
    MouseArea { objectName: "behind"; anchors.fill: parent; onClicked: parent.behindClicks++ }
    Text { x: 24; y: 24; text: "Tavrel"; font: Theme.type.headlineMedium; color: Theme.scheme.onSurface }
    Loader {
        id: slot
        anchors.fill: parent
        active: call.isCallActive
        sourceComponent: DraggableResizableCallModal {
            meetUrl: call.meetUrl
            minimized: call.isMinimized
            fullscreen: call.isFullscreen
            hasDockRect: call.hasDockRect
            dockRect: call.dockRect
            onCloseRequested: call.closeCall()
            onMinimizeRequested: call.minimizeCall()
            onRestoreRequested: call.restoreCall()
            onToggleFullscreenRequested: call.toggleFullscreen()
            page: Rectangle {
                objectName: "standInPage"
                property string meetUrl
                color: "#1d1f27"
                Text { anchors.centerIn: parent; text: parent.meetUrl; color: "white" }
            }
        }
    }
}
)");
    // Closing flushes the buffered text, which must be on disk before the view loads the file.
    file.close();
    // The expected positions and sizes in the tests are worked out from this 1280 × 800 area.
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1280, 800));
    translations.install(view->context());
    // Set before load(), because the host's bindings read "call" as soon as the component is
    // created.
    view->context()->setContextProperty(QStringLiteral("call"), &cubit);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  // Depth-first search over visual children, including items a Loader created. The first match
  // wins, and a null start or an unknown name gives null.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems()) {
      if (auto* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const QString& name) { return findItem(view->window()->contentItem(), name); }
  static QPoint centre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  // A missing item ends only this helper, since ASSERT returns from the function it stands in. The
  // failure is recorded and the calling test goes on.
  void click(const QString& name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre(target));
  }
  // The window once its animations have settled: unchanged over frames drawn meanwhile.
  QRectF settledWindow() {
    QQuickItem* w = item(QStringLiteral("callWindow"));
    // Only position and size are watched. Opacity can still be changing when this returns, so
    // tests wait for it separately.
    const auto rest = testing_support::waitForRest(view->window(), [w] { return QRectF(w->x(), w->y(), w->width(), w->height()); });
    if (!rest) ADD_FAILURE() << "the call window did not settle";
    return rest.value_or(QRectF());
  }

  QTemporaryDir dir;
  CallCubit cubit;
  TranslationProvider translations;
  // Declared last and so destroyed first: the QML scene holds a plain pointer to cubit and must go
  // before it.
  std::unique_ptr<QmlView> view;
};

}  // namespace

// One continuous scenario: each stage starts from the geometry and mode the previous one left, so
// the stages cannot be reordered or dropped on their own.
TEST_F(CallModalViewTest, ModesButtonsAndBarrier) {
  EXPECT_EQ(item(QStringLiteral("callModal")), nullptr);
  cubit.openCall(QStringLiteral("general"), QStringLiteral("https://meet.test/room"));
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("standInPage")) != nullptr; }));
  // Kept to compare by pointer later. The same item after minimizing and restoring means the page
  // was not rebuilt, which would have restarted it.
  QQuickItem* page = item(QStringLiteral("standInPage"));
  EXPECT_EQ(page->property("meetUrl").toString(), QStringLiteral("https://meet.test/room"));
  const QRectF first = settledWindow();
  // Centred: (1280 - 686.4) / 2 = 296.8.
  EXPECT_NEAR(first.x(), 296.8, 0.5);
  EXPECT_NEAR(first.width(), 686.4, 0.5);
  EXPECT_NEAR(page->height(), 460.8 - 53, 0.5);

  // The barrier swallows clicks on the application behind.
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(40, 700));
  // The point (40, 700) lies outside the window, which spans about 297 to 983 across and 170 to
  // 630 down, so only the barrier can have stopped the click.
  EXPECT_EQ(view->root()->property("behindClicks").toInt(), 0);

  // Tooltips are the accessible names.
  EXPECT_EQ(item(QStringLiteral("callMinimizeButton"))->property("toolTip").toString(), "Minimize");
  EXPECT_EQ(item(QStringLiteral("callFullscreenButton"))->property("toolTip").toString(), "Fullscreen");
  EXPECT_EQ(item(QStringLiteral("callCloseButton"))->property("toolTip").toString(), "Close");

  // Drag by the header, resize by the corner.
  QQuickItem* header = item(QStringLiteral("callDragArea"));
  const QPoint from = centre(header) - QPoint(100, 0);
  QTest::mousePress(view->window(), Qt::LeftButton, {}, from);
  // Five moves of (-20, -10) add up to (-100, -50), the shift expected below. The release repeats
  // the last point and adds nothing.
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(view->window(), from + QPoint(-20 * i, -10 * i));
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, from + QPoint(-100, -50));
  const QRectF moved = settledWindow();
  EXPECT_NEAR(moved.x(), first.x() - 100, 1);
  EXPECT_NEAR(moved.y(), first.y() - 50, 1);
  QQuickItem* handle = item(QStringLiteral("callResizeHandle"));
  // Looked up after the drag, because the handle has moved along with the window.
  const QPoint corner = centre(handle);
  QTest::mousePress(view->window(), Qt::LeftButton, {}, corner);
  // Four moves of -50 take 200 off each side: 686.4 becomes 486.4 and 460.8 becomes 260.8. The
  // height stays just above the minimum of 260, so the limit does not blur the result.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(view->window(), corner + QPoint(-50 * i, -50 * i));
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, corner + QPoint(-200, -200));
  const QRectF resized = settledWindow();
  EXPECT_NEAR(resized.width(), 486.4, 1);
  EXPECT_NEAR(resized.height(), 260.8, 1);

  // Fullscreen fills the usable area; the header then does not drag; back again.
  click(QStringLiteral("callFullscreenButton"));
  ASSERT_TRUE(cubit.isFullscreen());
  // The 1280 × 800 area less 16 px on every side.
  EXPECT_EQ(settledWindow(), QRectF(16, 16, 1248, 768));
  EXPECT_EQ(item(QStringLiteral("callFullscreenButton"))->property("toolTip").toString(), "Exit fullscreen");
  EXPECT_FALSE(item(QStringLiteral("callResizeHandle"))->isVisible());
  click(QStringLiteral("callFullscreenButton"));
  // Leaving fullscreen must bring back the dragged and resized rectangle exactly; the same value
  // is expected again after docking.
  EXPECT_EQ(settledWindow(), resized);

  // Minimized without a dock: a transparent point, no barrier; the same page stays.
  click(QStringLiteral("callMinimizeButton"));
  ASSERT_TRUE(cubit.isMinimized());
  EXPECT_EQ(settledWindow().size(), QSizeF(1, 1));
  // The fade is outside what settledWindow() measures, hence its own wait.
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("callWindow"))->opacity() == 0; }));
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(40, 700));
  // The same point as in the barrier check, where the count stayed 0. One click now gets through.
  EXPECT_EQ(view->root()->property("behindClicks").toInt(), 1);
  EXPECT_EQ(item(QStringLiteral("standInPage")), page);

  // Docked: onto the panel's rectangle, in the window's coordinates wherever the window is.
  view->window()->setPosition(300, 200);
  // The call is still minimized here. Supplying a rectangle is enough to turn the hidden point
  // into a docked window.
  cubit.updateDockRect(QRectF(20, 700, 300, 60));
  EXPECT_EQ(settledWindow(), QRectF(20, 700, 300, 60));

  // Restored where it was; closing removes it.
  cubit.restoreCall();
  EXPECT_EQ(settledWindow(), resized);
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("callWindow"))->opacity() == 1; }));
  EXPECT_EQ(item(QStringLiteral("standInPage")), page);
  click(QStringLiteral("callCloseButton"));
  EXPECT_FALSE(cubit.isCallActive());
  // The cubit's state has already changed by now, but the Loader may remove its item later, so the
  // removal is waited for.
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("callModal")) == nullptr; }));

  // A new call starts from the first geometry.
  cubit.openCall(QString(), QStringLiteral("https://meet.test/other"));
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("callWindow")) != nullptr; }));
  // The previous call ended with its window near x = 196.8. Getting 296.8 again shows that a
  // dragged position does not outlive its call.
  EXPECT_NEAR(settledWindow().x(), 296.8, 0.5);
}

// Saves pictures and checks only how many were written, not what they show.
TEST_F(CallModalViewTest, Shots) {
  cubit.openCall(QString(), QStringLiteral("https://meet.test/room"));
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("standInPage")) != nullptr; }));
  int written = testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("call_window"),
                                           {{1280, "wide"}, {800, "narrow"}}, 800);
  // Comes after the first set is saved, so that set shows the normal window and the next one
  // fullscreen.
  cubit.toggleFullscreen();
  written += testing_support::saveShots(view->window(), LocaleSettings::instance(),
                                        QStringLiteral("call_window_fullscreen"), {{1280, "wide"}}, 800);
  // Three size entries in all, two normal and one fullscreen, which works out at eight pictures
  // for each.
  EXPECT_EQ(written, 24);
}
