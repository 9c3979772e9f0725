/*
 * Checks shared QML components by loading small inline scenes into a real window, sending mouse
 * and key events to it, and reading properties back from items found by objectName. InlineView
 * owns the scene, and each test asserts ok() before it looks anything up. Theme and SnackBars are
 * singletons that outlive a scene, so theme tests set the mode they need and compare colours only
 * once the shown theme has reached its target. Effects that take time are awaited; a check made
 * without waiting means the effect must already be there when the call returns.
 */
#include "core/config/theme/theme.h"
#include "core/network/http_exception.h"
#include "core/qml/tavrel_qml.h"
#include "core/widgets/snack_bars.h"
#include "i18n/translation_provider.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryFile>
#include <QTest>

namespace {

// An offscreen window showing QML written inline, with the module and `t` available.
class InlineView {
 public:
  // Writes the QML to a temporary file, loads it and waits for the window to be exposed. A failure
  // is not thrown but kept in ok_, so that a test can assert it and print errors().
  explicit InlineView(const QByteArray& qml, QSize size = {480, 320}) {
    file_.setFileTemplate(QDir::tempPath() + "/tavrel_component_XXXXXX.qml");
    file_.open();
    file_.write(qml);
    // The engine opens the file by its name, so the text must have left the write buffer before
    // setSource.
    file_.flush();
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.resize(size);
    // The provider must be in the context before the source loads, as bindings that use `t` are
    // evaluated while the scene is built.
    provider_.install(view_.rootContext());
    view_.setSource(QUrl::fromLocalFile(file_.fileName()));
    view_.show();
    ok_ = view_.status() == QQuickView::Ready && QTest::qWaitForWindowExposed(&view_);
  }
  bool ok() const { return ok_; }
  QString errors() const {
    QString out;
    for (const auto& e : view_.errors()) out += e.toString() + '\n';
    return out;
  }
  QQuickView* window() { return &view_; }
  // Searches below the root item by objectName and gives null when nothing of type T matches. It
  // needs a loaded scene, since rootObject() is null after a failed load. The root itself is not
  // searched.
  template <typename T = QQuickItem>
  T* find(const char* name) { return view_.rootObject()->findChild<T*>(name); }

 private:
  // Declared first and so destroyed last: the file stays on disk for as long as the view that was
  // loaded from it.
  QTemporaryFile file_;
  QQuickView view_;
  TranslationProvider provider_;
  bool ok_ = false;
};

// Waits until the shown colour scheme equals the target one. Colours read before that could belong
// to neither theme.
void settleTheme() {
  Theme* theme = Theme::instance();
  QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
}

// Reads any colour property by name; an item without that property gives an invalid QColor, which
// then fails the comparison.
QColor color(QQuickItem* item, const char* property = "color") { return item->property(property).value<QColor>(); }

}  // namespace

TEST(Components, UnreadBadgeCounts) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Row {
      UnreadBadge { objectName: "zero"; count: 0 }
      UnreadBadge { objectName: "many"; count: 999 }
      UnreadBadge { objectName: "more"; count: 1000; muted: true }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  // An empty badge must take no room as well as be hidden, in both directions.
  EXPECT_EQ(view.find("zero")->width(), 0);
  EXPECT_EQ(view.find("zero")->height(), 0);
  EXPECT_FALSE(view.find("zero")->isVisible());
  EXPECT_EQ(view.find("many")->property("label").toString(), "999");
  EXPECT_GT(view.find("many")->width(), 0);
  // The label is capped above 999: a count of 999 is written out, while 1000 becomes "999+".
  EXPECT_EQ(view.find("more")->property("label").toString(), "999+");
  // The expected colours come from the theme now shown, not from fixed numbers, so this holds in
  // whichever mode an earlier test left the singleton.
  EXPECT_EQ(color(view.find("more")), Theme::instance()->shown().extension<NoticeColors>()->mutedBadge);
  EXPECT_EQ(color(view.find("many")), Theme::instance()->shown().extension<NoticeColors>()->unmutedBadge);
}

TEST(Components, ButtonAndFieldRecolourOnModeChange) {
  Theme* theme = Theme::instance();
  theme->setPaletteId("blue_cold");
  theme->setDark(true);
  settleTheme();
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Column {
      ElevatedButton { objectName: "button"; text: "Send" }
      FilledTextField { objectName: "field"; label: "Name" }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  auto* fill = view.find("button")->findChild<QQuickItem*>("buttonFill");
  auto* field = view.find("field");
  // The painted box is the first child of the field's background, so an item placed ahead of it
  // would change what is compared here.
  auto* fieldBox = qobject_cast<QQuickItem*>(field->property("background").value<QObject*>())->childItems().at(0);
  // Colours are written as alpha, red, green, blue; these two belong to the dark blue_cold theme.
  EXPECT_EQ(color(fill), QColor::fromRgba(0xFF7087FF));
  EXPECT_EQ(color(fieldBox), QColor::fromRgba(0xFF282A32));

  // Mode and palette change together under a living scene. The items were found before the change,
  // so the new colours prove that bindings updated and not that the items were built again.
  theme->setDark(false);
  theme->setPaletteId("orange_warm");
  settleTheme();
  EXPECT_EQ(color(fill), QColor::fromRgba(0xFFFF8438));
  EXPECT_EQ(color(fieldBox), QColor::fromRgba(0xFFE6E6E6));

  // Going back proves that the change works in both directions, and leaves the singleton in the
  // mode the test began with.
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  settleTheme();
  EXPECT_EQ(color(fieldBox), QColor::fromRgba(0xFF282A32));
}

TEST(Components, PendingOnlyStopsElevatedAndFilledButtons) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Column {
      property int elevatedClicks: 0
      property int textClicks: 0
      property int idleClicks: 0
      ElevatedButton { objectName: "elevated"; text: "Go"; pending: true; onClicked: parent.elevatedClicks++ }
      TextButton { objectName: "text"; text: "Go"; pending: true; onClicked: parent.textClicks++ }
      FilledButton { objectName: "idle"; text: "Go"; pending: false; onClicked: parent.idleClicks++ }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  for (const char* name : {"elevated", "text", "idle"}) {
    QQuickItem* button = view.find(name);
    // Mouse events take window coordinates, so the button's centre is mapped from its own space to
    // the scene.
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  }
  QQuickItem* root = view.window()->rootObject();
  // All three buttons got one click. The pending ElevatedButton swallowed it, while the pending
  // TextButton still counted it and, as checked below, shows no indicator either.
  EXPECT_EQ(root->property("elevatedClicks").toInt(), 0);
  EXPECT_EQ(root->property("textClicks").toInt(), 1);
  EXPECT_EQ(root->property("idleClicks").toInt(), 1);
  EXPECT_TRUE(view.find("elevated")->findChild<QQuickItem*>("pendingIndicator")->isVisible());
  EXPECT_FALSE(view.find("text")->findChild<QQuickItem*>("pendingIndicator")->isVisible());
  EXPECT_FALSE(view.find("idle")->findChild<QQuickItem*>("pendingIndicator")->isVisible());
}

TEST(Components, TapEffectIconPressCancelAndHover) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Item {
      property int taps: 0
      property int downs: 0
      TapEffectIcon {
        objectName: "icon"
        x: 100; y: 100
        padding: 4
        onTapDown: parent.downs++
        onTapped: parent.taps++
        SvgIcon { name: "notif" }
      }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* icon = view.find("icon");
  QQuickItem* content = icon->findChild<QQuickItem*>("tapEffectContent");
  QQuickItem* root = view.window()->rootObject();
  const QPoint centre = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2)).toPoint();
  // The icon starts at 100, 100, so this point lies clear of it and its padding.
  const QPoint outside(10, 10);

  // Hovering comes first because it sets the level the icon returns to: 1.05 after a release over
  // it, and 1.0 only once the pointer has left.
  QTest::mouseMove(view.window(), centre);
  QTRY_COMPARE(content->scale(), 1.05);
  // Opacity is read once, right after the scale has arrived, so both changes must end together. A
  // longer opacity animation would fail here.
  EXPECT_NEAR(content->opacity(), 0.85, 1e-6);

  QTest::mousePress(view.window(), Qt::LeftButton, {}, centre);
  // The down signal comes with the press itself; the tap is counted only at the release.
  EXPECT_EQ(root->property("downs").toInt(), 1);
  QTRY_COMPARE(content->scale(), 0.9);
  EXPECT_NEAR(content->opacity(), 0.6, 1e-6);
  QTest::mouseRelease(view.window(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(root->property("taps").toInt(), 1);
  QTRY_COMPARE(content->scale(), 1.05);

  // Released outside: a cancel, no tap; back to rest once the pointer left.
  QTest::mousePress(view.window(), Qt::LeftButton, {}, centre);
  QTest::mouseMove(view.window(), outside);
  QTest::mouseRelease(view.window(), Qt::LeftButton, {}, outside);
  // The count is still 1 from the first click, so the release outside added nothing.
  EXPECT_EQ(root->property("taps").toInt(), 1);
  QTRY_COMPARE(content->scale(), 1.0);
  EXPECT_NEAR(content->opacity(), 1.0, 1e-6);
}

TEST(Components, ErrorSnackBarReachesTheWindowsHost) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Item {
      Item { objectName: "page" }
      SnackBarHost { anchors.fill: parent }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  auto* page = view.find("page");
  auto* text = view.find("snackBarText");
  // The text shown comes from the msg field of the JSON body, not from the status 400. The page is
  // a sibling of the host and not inside it, so the host has to be found through the window.
  showErrorSnackBar(page, std::make_exception_ptr(HttpException(HttpException::Kind::badResponse, "", 400,
                                                                 R"({"msg":"Not allowed"})")));
  EXPECT_EQ(text->property("text").toString(), "Not allowed");
  EXPECT_EQ(color(view.find("snackBar"), "fill"), QColor("#F44336"));
  // A message of blanks only counts as no message and falls back to "Error".
  SnackBars::instance()->showError(page, QVariant(QString("  ")));
  EXPECT_EQ(text->property("text").toString(), "Error");

  // An item of another window has no host: nothing happens.
  QQuickView other;
  // This item's window holds no SnackBarHost, although the first window with one is still open.
  // The lookup must not pick that other window's host.
  QQuickItem loose(other.contentItem());
  EXPECT_EQ(SnackBars::instance()->hostFor(&loose), nullptr);
  // Nothing is left to compare: with neither a host nor an exception, the call simply has to
  // return.
  showErrorSnackBar(&loose, nullptr);
}

// A message about the composer at the window's foot shows above it, covering none
// of its text; an ordinary one after it goes back to the foot.
TEST(Components, AMessageAboutTheComposerShowsAboveIt) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Item {
      Item { objectName: "composer"; anchors.bottom: parent.bottom; width: parent.width; height: 90 }
      SnackBarHost { anchors.fill: parent }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  auto* composer = view.find("composer");
  auto* bar = view.find("snackBar");
  // Bottom edge in scene coordinates, so that items with different parents can be compared.
  const auto bottomOf = [&](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
  SnackBars::instance()->showAbove(composer, "still being sent", Qt::blue, 3000);
  // In a window 320 high the composer's top is at 320 - 90 = 230, so the bar's bottom edge settles
  // at 214, leaving a gap of 16.
  QTRY_COMPARE(bottomOf(bar), composer->mapToScene(QPointF(0, 0)).y() - 16);
  SnackBars::instance()->showMessage(composer, "elsewhere", Qt::blue, 3000);
  // The same composer is passed, but showMessage uses it only to find the window: the bar's bottom
  // goes to 320 - 16 = 304 and so covers part of the composer.
  QTRY_COMPARE(bottomOf(bar), view.window()->height() - 16.0);
}

TEST(Components, AnimatedOverlayClosesOnOutsidePress) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    Item {
      property int closedCount: 0
      property int pressedUnder: 0
      MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: parent.pressedUnder++
      }
      AnimatedOverlay {
        objectName: "overlay"
        leftOffset: 20; topOffset: 20
        onClosed: parent.closedCount++
        Rectangle { width: 100; height: 60; color: "red" }
      }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* overlay = view.find("overlay");
  QObject* root = view.window()->rootObject();
  // Progress 1.0 means fully open. Clicking earlier would test the opening animation instead.
  ASSERT_TRUE(testing_support::waitUntil([&] { return overlay->property("progress").toDouble() == 1.0; }));
  // A press on the card stays there, whatever its button.
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
    QTest::mouseClick(view.window(), button, {}, QPoint(60, 50));
    // A wrongly started close would show only after events have run, so they are drained before
    // progress is read.
    ASSERT_TRUE(testing_support::drainEvents());
    EXPECT_EQ(overlay->property("progress").toDouble(), 1.0) << button;
  }
  // Outside, any button closes it; nothing under the overlay takes the press.
  QTest::mouseClick(view.window(), Qt::MiddleButton, {}, QPoint(400, 300));
  EXPECT_TRUE(testing_support::waitUntil([&] { return root->property("closedCount").toInt() == 1; }));
  EXPECT_EQ(overlay->property("progress").toDouble(), 0.0);
  // Zero covers all four clicks, those on the card as well as the one outside it.
  EXPECT_EQ(root->property("pressedUnder").toInt(), 0);
}

// An open dialog keeps the keys when a view behind asks for them (as the composer does
// once a send ends); an overlay menu over it takes them; closed, it gives them back.
TEST(Components, AnOpenDialogKeepsTheKeys) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    FocusScope {
      id: root
      property Item overlay: null
      TextInput { objectName: "field"; width: 100; height: 30; focus: true }
      AppDialog {
        id: dialog
        objectName: "dialog"
        title: "T"
        firstFocus: inside
        TextInput { id: inside; objectName: "inside"; width: 100; height: 30 }
      }
      Component { id: menuComponent; AnimatedOverlay { isMenu: true; TextInput { objectName: "entry"; width: 50; height: 30 } } }
      function openMenu() { overlay = menuComponent.createObject(root) }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* field = view.find("field");
  QQuickItem* inside = view.find("inside");
  QObject* dialog = view.find<QObject>("dialog");
  field->forceActiveFocus();
  QMetaObject::invokeMethod(dialog, "open");
  QTRY_VERIFY(dialog->property("opened").toBool());
  ASSERT_TRUE(inside->hasActiveFocus());

  // Checked without waiting: the dialog must still have the keys when this call returns, or a key
  // typed just then would go to the view behind.
  field->forceActiveFocus();
  EXPECT_TRUE(inside->hasActiveFocus()) << "the field behind took the keys";
  // A real key press confirms that typing follows the focus: the letter lands in the dialog and
  // the field stays empty.
  QTest::keyClick(view.window(), Qt::Key_X);
  EXPECT_EQ(inside->property("text").toString(), QStringLiteral("x"));
  EXPECT_EQ(field->property("text").toString(), QString());

  QMetaObject::invokeMethod(view.window()->rootObject(), "openMenu");
  auto* overlay = view.window()->rootObject()->property("overlay").value<QQuickItem*>();
  ASSERT_NE(overlay, nullptr);
  // A focus scope counts as having active focus when an item inside it has it, so this also holds
  // if the menu's own input took the keys.
  QTRY_VERIFY(overlay->hasActiveFocus());
  // The keys return one level at a time: from the menu to the dialog's input here, and from the
  // dialog to the field behind it below.
  QMetaObject::invokeMethod(overlay, "close");
  QTRY_VERIFY(inside->hasActiveFocus());

  QMetaObject::invokeMethod(dialog, "close");
  QTRY_VERIFY(field->hasActiveFocus());
}

// A dialog whose work opened a view that asks for the keys (a chat's composer) lets them go
// there, and leaves them there once it has closed.
TEST(Components, ADialogThatHandsOverLeavesTheKeysWithWhatTookThem) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    FocusScope {
      TextInput { objectName: "opener"; width: 100; height: 30; focus: true }
      TextInput { objectName: "composer"; y: 40; width: 100; height: 30 }
      AppDialog {
        objectName: "dialog"
        title: "T"
        firstFocus: inside
        TextInput { id: inside; width: 100; height: 30 }
      }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* opener = view.find("opener");
  QQuickItem* composer = view.find("composer");
  QObject* dialog = view.find<QObject>("dialog");
  opener->forceActiveFocus();
  QMetaObject::invokeMethod(dialog, "open");
  ASSERT_TRUE(testing_support::waitUntil([&] { return dialog->property("opened").toBool(); }));
  // This must come before the composer asks, since an open dialog otherwise keeps the keys. The
  // assertion catches a renamed QML function, for which invokeMethod returns false.
  ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "handOverKeys"));
  composer->forceActiveFocus();
  EXPECT_TRUE(composer->hasActiveFocus()) << "the dialog kept the keys";
  QMetaObject::invokeMethod(dialog, "close");
  // Waits until the dialog is gone and not just closing, because keys could still be given back at
  // the very end.
  ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog->property("visible").toBool(); }));
  EXPECT_TRUE(composer->hasActiveFocus()) << "the keys went back to the opener";
}

TEST(Components, DialogsAndOverlaysGiveTheKeysBack) {
  InlineView view(R"(
    import QtQuick
    import Tavrel
    FocusScope {
      id: root
      property Item overlay: null
      FocusScope {
        objectName: "pane"
        width: 200; height: 100
        TextInput { objectName: "field"; width: 100; height: 30; focus: true }
      }
      TextInput { objectName: "other"; y: 200; width: 100; height: 30 }
      AppDialog { id: dialog; objectName: "dialog"; title: "T" }
      Component { id: overlayComponent; AnimatedOverlay { Rectangle { width: 50; height: 50 } } }
      function openOverlay() { overlay = overlayComponent.createObject(root) }
    })");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* field = view.find("field");
  QQuickItem* other = view.find("other");
  QObject* dialog = view.find<QObject>("dialog");
  field->forceActiveFocus();
  ASSERT_TRUE(field->hasActiveFocus());

  // A dialog closed: the keys go back to the field.
  QMetaObject::invokeMethod(dialog, "open");
  // Without this wait the check after the close could pass at once, because the field would not
  // have lost the keys yet.
  QTRY_VERIFY(!field->hasActiveFocus());
  QMetaObject::invokeMethod(dialog, "close");
  QTRY_VERIFY(field->hasActiveFocus());

  // The field hidden meanwhile: its shown scope takes them.
  QMetaObject::invokeMethod(dialog, "open");
  QTRY_VERIFY(!field->hasActiveFocus());
  // Hidden while the dialog is open, the field can no longer be the place to return to, so the
  // keys go to the pane around it.
  field->setVisible(false);
  QMetaObject::invokeMethod(dialog, "close");
  QTRY_VERIFY(view.find("pane")->hasActiveFocus());
  // Puts the field back in use, so that the overlay steps start with the keys in it.
  field->setVisible(true);
  field->forceActiveFocus();

  // An overlay that goes while another item took the keys leaves them there.
  QMetaObject::invokeMethod(view.window()->rootObject(), "openOverlay");
  auto* overlay = view.window()->rootObject()->property("overlay").value<QQuickItem*>();
  ASSERT_NE(overlay, nullptr);
  QTRY_VERIFY(overlay->hasActiveFocus());
  // Unlike an open dialog, an overlay lets another item take the keys, and closing it must respect
  // that.
  other->forceActiveFocus();
  QMetaObject::invokeMethod(overlay, "close");
  // The fade ends; nothing moved the keys on its way.
  QTRY_VERIFY_WITH_TIMEOUT(overlay->property("progress").toDouble() == 0.0 && !overlay->property("closing").toBool(), 10000);
  // Lets any late handing back of the keys run first, so that the check below would notice it.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_TRUE(other->hasActiveFocus());

  // An overlay closed with the keys still in it gives them back.
  field->forceActiveFocus();
  // Makes a second overlay from the same component, so the pointer has to be read again from the
  // property.
  QMetaObject::invokeMethod(view.window()->rootObject(), "openOverlay");
  overlay = view.window()->rootObject()->property("overlay").value<QQuickItem*>();
  QTRY_VERIFY(overlay->hasActiveFocus());
  QMetaObject::invokeMethod(overlay, "close");
  QTRY_VERIFY(field->hasActiveFocus());
}
