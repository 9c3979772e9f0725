// The keys follow the pages of a stack and come back from a dialog: on the opened
// page's first control, back on its opener when it goes, ringed when the user works
// by keys and not when by the pointer.

#include "core/config/theme/app_fonts.h"
#include "core/qml/tavrel_qml.h"
#include "core/widgets/accessibility.h"

#include "support/await.h"
#include "support/qml_view.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// The scene for the three tests. Each control carries an objectName, by which the tests tell where
// the keys are. The second page begins with a heading, which is plain text, so "back" is its first
// control, while the heading's name is what gets announced. "outside" sits at y 340, below the 300
// high stack but inside the 400 high window. openSecond() pushes the same page without a click or
// a key press.
constexpr const char* pageKeysQml = R"(
import QtQuick
import QtQuick.Controls
import Tavrel

Item {
    function openSecond() { stack.push(second) }
    StackView {
        id: stack
        objectName: "stack"
        width: parent.width
        height: 300
        Component.onCompleted: Accessibility.followPages(stack)
        initialItem: Item {
            objectName: "firstPage"
            Column {
                ListTile { objectName: "one"; width: 300; text: "One" }
                ListTile { objectName: "opener"; width: 300; text: "Open"; onClicked: stack.push(second) }
                ListTile { objectName: "dialogOpener"; width: 300; text: "Dialog"; onClicked: dialog.open() }
            }
        }
    }
    Component {
        id: second
        Item {
            objectName: "secondPage"
            Text { text: "Second page"; Accessible.role: Accessible.Heading; Accessible.name: text }
            Column {
                y: 40
                IconButton { objectName: "back"; iconName: "arrow_left"; toolTip: "Back"; onClicked: stack.pop() }
                ListTile { objectName: "inner"; width: 300; text: "Inner" }
            }
        }
    }
    ListTile { objectName: "outside"; y: 340; width: 300; text: "Outside" }
    AppDialog {
        id: dialog
        objectName: "dialog"
        title: "A dialog"
        TextButton { objectName: "dialogButton"; text: "Fine"; onClicked: dialog.close() }
    }
}
)";

class PageKeysView : public ::testing::Test {
 protected:
  // Runs once, before a view exists: the scene's Tavrel import needs the registered types, and Qt
  // Quick Controls takes its style only before the first QML that imports it is loaded.
  static void SetUpTestSuite() {
    registerTavrelQmlTypes();
    loadAppFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
  }

  // The file is closed before loading so that the whole scene is on disk. A failed ASSERT here
  // keeps the test body from running, so the tests can use the view unchecked.
  void SetUp() override {
    const QString path = dir.filePath(QStringLiteral("PageKeys.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pageKeysQml);
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(400, 400));
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  QQuickItem* keys() { return view->window()->activeFocusItem(); }
  // With no focus at all this gives "nothing", while a focused item without an objectName gives an
  // empty name, so failure messages tell the two apart.
  QString keysName() {
    QQuickItem* item = keys();
    return item ? item->objectName() : QStringLiteral("nothing");
  }
  // visualFocus belongs to Qt Quick Controls and is true when a control got the focus by keys. An
  // item without that property reads as not ringed.
  bool ringed() { return keys() && keys()->property("visualFocus").toBool(); }
  // Place and ring are compared together, so a wait on this ends only when both are right at the
  // same moment.
  bool keysOn(const char* name, bool ring) { return keysName() == QLatin1String(name) && ringed() == ring; }
  void press(int key) { QTest::keyClick(view->window(), Qt::Key(key)); }
  QQuickItem* item(const char* name) { return view->find<QQuickItem>(QLatin1String(name)); }
  // Clicks the middle of the item, mapped to the window's coordinates: a 300 wide tile is hit 150
  // from its left edge. A missing item ends only this helper, not the calling test.
  void clickOn(const char* name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(view->window(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  }
  QQuickItem* stack() { return item("stack"); }
  // 1 with the initial page alone, 2 once the second is pushed.
  int depth() { return stack()->property("depth").toInt(); }

  // Declared before the view, so it is destroyed after it and the QML file outlives the view
  // loaded from it.
  QTemporaryDir dir;
  std::unique_ptr<QmlView> view;
};

TEST_F(PageKeysView, KeysLandOnTheOpenedPageAndGoBackToItsOpener) {
  // By keys: Tab to the opener, Enter; the page's first control has the keys, ringed, and its name is said.
  for (int i = 0; i < 6 && keysName() != QLatin1String("opener"); ++i) press(Qt::Key_Tab);
  // The loop gives up after six presses, so an unreachable control fails here instead of hanging
  // the test.
  ASSERT_EQ(keysName(), QStringLiteral("opener"));
  // The instance is shared across tests, so an announcement left from earlier must not pass for
  // this page's heading.
  Accessibility::instance()->announce(QString());
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return depth() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return keysOn("back", true); })) << keysName().toStdString() << " ringed " << ringed();
  EXPECT_EQ(Accessibility::instance()->announcement(), QStringLiteral("Second page"));
  press(Qt::Key_Tab);
  EXPECT_TRUE(keysOn("inner", true)) << keysName().toStdString();
  // Steps back from "inner" to "back", whose Return pops the page.
  press(Qt::Key_Backtab);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return depth() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return keysOn("opener", true); })) << keysName().toStdString() << " ringed " << ringed();

  // By the pointer: the keys move the same way, without a ring.
  ASSERT_TRUE(waitUntil([&] { return !stack()->property("busy").toBool(); }));
  clickOn("opener");
  // The depth changes when the push starts, but busy lasts until the transition ends; the next
  // click needs the page at rest.
  ASSERT_TRUE(waitUntil([&] { return depth() == 2 && !stack()->property("busy").toBool(); }));
  EXPECT_TRUE(waitUntil([&] { return keysOn("back", false); })) << keysName().toStdString() << " ringed " << ringed();
  clickOn("back");
  ASSERT_TRUE(waitUntil([&] { return depth() == 1 && !stack()->property("busy").toBool(); }));
  EXPECT_TRUE(waitUntil([&] { return keysOn("opener", false); })) << keysName().toStdString() << " ringed " << ringed();
}

TEST_F(PageKeysView, PagesOpenedWithTheKeysElsewhereLeaveThem) {
  // The keys in the page, then on a control outside the stack: a page pushed then leaves them there.
  for (int i = 0; i < 6 && keysName() != QLatin1String("one"); ++i) press(Qt::Key_Tab);
  ASSERT_EQ(keysName(), QStringLiteral("one"));
  for (int i = 0; i < 6 && keysName() != QLatin1String("outside"); ++i) press(Qt::Key_Tab);
  // The page held the keys first, so this shows that what counts is where they are at the push,
  // not where they once were.
  ASSERT_EQ(keysName(), QStringLiteral("outside"));
  QMetaObject::invokeMethod(view->root(), "openSecond");
  ASSERT_TRUE(waitUntil([&] { return depth() == 2 && !stack()->property("busy").toBool(); }));
  // Checked once, after the transition: the name is right from the start, so a wait would pass
  // before the push could move the keys.
  EXPECT_EQ(keysName(), QStringLiteral("outside"));
}

TEST_F(PageKeysView, DialogGivesTheKeysBackRinged) {
  for (int i = 0; i < 6 && keysName() != QLatin1String("dialogOpener"); ++i) press(Qt::Key_Tab);
  ASSERT_EQ(keysName(), QStringLiteral("dialogOpener"));
  press(Qt::Key_Return);
  QQuickItem* button = nullptr;
  // Looks the button up anew on each try and keeps it once it is found and visible, that is, once
  // the dialog is showing.
  ASSERT_TRUE(waitUntil([&] { return (button = item("dialogButton")) && button->isVisible(); }));
  press(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return keysOn("dialogOpener", true); })) << keysName().toStdString() << " ringed " << ringed();
}

}  // namespace
