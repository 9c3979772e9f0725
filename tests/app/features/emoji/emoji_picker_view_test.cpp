/*
 * Runs the emoji picker in a real window and works it with mouse and keys. The fixture writes a
 * small host QML file, loads it, and takes the picker item and its model from it. Each test calls
 * load() first, then finds items by object name or by the emoji they show. Popups, delegates and
 * focus settle over several turns of the event loop, so the tests poll for the expected state
 * before they act on it. Two of the tests also save pictures.
 */
#include "core/config/theme/theme.h"
#include "core/preferences/preference_store.h"
#include "features/emoji/emoji_picker_model.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testing_support::QmlView;

namespace {

// Items below `root` in the visual tree (delegates have no QObject parent).
using testing_support::collect;

class EmojiPickerViewTest : public ::testing::Test {
 protected:
  // Writes the host page with the extra properties pasted into the EmojiPicker element, then shows
  // it. A failed ASSERT here returns from load() only, so the test body would go on with null
  // pointers.
  void load(const QByteArray& properties = {}) {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.scheme.surface\n"
               "  EmojiPicker { objectName: \"picker\"; anchors.fill: parent; keyboardHeight: 300; " +
               properties + " }\n}\n");
    // Closing flushes the text to disk before the QML engine reads the file.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(420, 300));
    provider = std::make_unique<TranslationProvider>(settings);
    // The provider goes into the context before the page loads, so the first evaluation of its
    // bindings already finds it.
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    view->window()->requestActivate();
    // Key events need an active window, and focus checks on items depend on it too.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    picker = view->find<QQuickItem>(QStringLiteral("picker"));
    ASSERT_NE(picker, nullptr);
    model = picker->property("model").value<EmojiPickerModel*>();
    ASSERT_NE(model, nullptr);
    // Puts the test's own store in place, so recents start empty and land in the temporary
    // directory.
    model->setPreferenceStore(store);
  }

  // The delegate showing `emoji` in the grid, once laid out.
  QQuickItem* cellOf(const QString& emoji) {
    // Polls the visual tree, since the grid creates its delegates some time after the search text
    // or category changes. Gives null when the wait runs out, so callers assert on the result.
    QQuickItem* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("emojiGrid")), items);
      for (QQuickItem* item : items) {
        // The visibility check skips delegates that still carry the emoji but are hidden.
        if (item->property("emoji").toString() == emoji && item->isVisible()) {
          found = item;
          return true;
        }
      }
      return false;
    });
    return shown ? found : nullptr;
  }

  // Sends the click to the item's centre in scene coordinates, which match window coordinates for
  // the root scene. The item must be laid out by then, or the click lands elsewhere.
  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view->window(), button, {}, centre.toPoint());
  }

  // The order of these fields matters. The store takes its path from the directory, so the
  // directory is built first. Destruction runs backwards, so the view goes before the provider and
  // settings that its context uses, and the directory goes last.
  QTemporaryDir dir;
  std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("p.ini")));
  LocaleSettings settings;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  // Borrowed from the loaded page: both pointers are valid only while the view lives.
  QQuickItem* picker = nullptr;
  EmojiPickerModel* model = nullptr;
};

}  // namespace

TEST_F(EmojiPickerViewTest, SearchChooseAToneAndRecents) {
  load();
  auto* noRecents = view->find<QQuickItem>(QStringLiteral("emojiNoRecents"));
  ASSERT_NE(noRecents, nullptr);
  EXPECT_TRUE(noRecents->isVisible());
  EXPECT_EQ(noRecents->property("text").toString(), QStringLiteral("No recent emoji"));

  // The signal is declared in QML, so the spy has to name it by string; there is no C++ member to
  // point to.
  QSignalSpy chosen(picker, SIGNAL(emojiChosen(QString, QString, QString)));
  auto* search = view->find<QQuickItem>(QStringLiteral("emojiSearch"));
  ASSERT_NE(search, nullptr);
  search->forceActiveFocus();
  // Typed key by key, so the text takes the same way through the search field as a user's input.
  for (const char c : std::string("thumbs")) QTest::keyClick(view->window(), c);
  const QString thumbs = QString::fromUtf8("👍");
  QQuickItem* cell = cellOf(thumbs);
  ASSERT_NE(cell, nullptr);
  click(cell);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0], (QVariantList{thumbs, QStringLiteral("1f44d"), QStringLiteral("thumbs_up")}));

  // A secondary click opens the tones.
  click(cell, Qt::RightButton);
  QQuickItem* tone = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* popup = picker->findChild<QObject*>(QStringLiteral("emojiTonePopup"));
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QList<QQuickItem*> tones;
    if (content) collect(content, tones);
    // Cleared on each poll, so a pointer from an earlier round can't outlive its delegate and
    // still be used.
    tone = nullptr;
    for (QQuickItem* item : tones) {
      if (item->objectName() == u"emojiTone_2") tone = item;
    }
    // Before layout the tones all sit at x 0. The third one has a positive x only once the row is
    // placed, and a click before that could hit another tone.
    return popup && popup->property("opened").toBool() && tone && tone->x() > 0;  // laid out
  }));
  click(tone);
  ASSERT_EQ(chosen.size(), 2);
  // Tones count from 0 at the lightest: 0 is 1f3fb, 1 is 1f3fc, so 2 is 1f3fd.
  EXPECT_EQ(chosen[1].at(1).toString(), QStringLiteral("1f44d-1f3fd")) << chosen[1].at(2).toString().toStdString();

  // Selects the whole search text and deletes it, which brings back the recents.
  QTest::keyClick(view->window(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view->window(), Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->searchText().isEmpty(); }));
  EXPECT_EQ(model->recents().first().code, QStringLiteral("1f44d-1f3fd"));
  EXPECT_FALSE(noRecents->isVisible());
  // The plain thumbs up chosen first is still among the recents, behind its toned variant.
  ASSERT_NE(cellOf(thumbs), nullptr);
}

// The menu key or Shift+F10 on the grid's cell opens its tones with the keys on the first;
// the arrows walk them, Enter or Space picks one, Escape closes them; the keys go back to the grid.
TEST_F(EmojiPickerViewTest, TonesByKeys) {
  load();
  QSignalSpy chosen(picker, SIGNAL(emojiChosen(QString, QString, QString)));
  auto* search = view->find<QQuickItem>(QStringLiteral("emojiSearch"));
  auto* grid = view->find<QQuickItem>(QStringLiteral("emojiGrid"));
  ASSERT_NE(search, nullptr);
  ASSERT_NE(grid, nullptr);
  search->forceActiveFocus();
  for (const char c : std::string("thumbs")) QTest::keyClick(view->window(), c);
  ASSERT_NE(cellOf(QString::fromUtf8("👍")), nullptr);
  // Down leaves the search field for the grid, where the tone keys are handled.
  QTest::keyClick(view->window(), Qt::Key_Down);
  ASSERT_TRUE(grid->hasActiveFocus());
  auto* popup = picker->findChild<QObject*>(QStringLiteral("emojiTonePopup"));
  ASSERT_NE(popup, nullptr);
  // Reads the name of the item that holds the keys at the moment of the call, or an empty string
  // when none does.
  const auto focused = [&] {
    QQuickItem* item = view->window()->activeFocusItem();
    return item ? item->objectName() : QString();
  };
  // One round of opening the popup, moving right a number of times and pressing a last key. An
  // empty code means that nothing may be chosen.
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int rights;
    Qt::Key press;
    QString code;
    // The arrows and the choice come right after the key that opens the popup.
    bool atOnce = false;
  };
  // The first tone has the keys on opening, so the number of rights is the index of the tone: 1
  // gives 1f3fc, 3 gives 1f3fe. The last round repeats index 2, but without waiting for the popup.
  for (const Case& c : {Case{Qt::Key_Menu, {}, 1, Qt::Key_Return, QStringLiteral("1f44d-1f3fc")},
                        Case{Qt::Key_F10, Qt::ShiftModifier, 3, Qt::Key_Space, QStringLiteral("1f44d-1f3fe")},
                        Case{Qt::Key_Menu, {}, 2, Qt::Key_Escape, QString()},
                        Case{Qt::Key_Menu, {}, 2, Qt::Key_Return, QStringLiteral("1f44d-1f3fd"), true}}) {
    SCOPED_TRACE(c.rights);
    SCOPED_TRACE(c.atOnce ? "at once" : "once open");
    // The spy gathers signals over all rounds, so each round compares with the count at its own
    // start.
    const qsizetype before = chosen.size();
    QTest::keyClick(view->window(), c.key, c.mods);
    // Skipped for the round at once, where the arrows must reach the tones even before the popup
    // reports itself opened.
    if (!c.atOnce) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool() && focused() == u"emojiTone_0"; }))
          << "opened " << popup->property("opened").toBool() << ", the keys on " << focused().toStdString();
    }
    for (int i = 0; i < c.rights; ++i) QTest::keyClick(view->window(), Qt::Key_Right);
    EXPECT_EQ(focused(), QStringLiteral("emojiTone_%1").arg(c.rights));
    QTest::keyClick(view->window(), c.press);
    // Waits on visible, not opened: the popup may still be on screen while it closes, and the next
    // round needs it gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->hasActiveFocus(); })) << focused().toStdString();
    if (c.code.isEmpty()) {
      EXPECT_EQ(chosen.size(), before);
    } else {
      ASSERT_EQ(chosen.size(), before + 1);
      EXPECT_EQ(chosen.last().at(1).toString(), c.code);
    }
  }
  // Pictures of the tones with the keys on the second, in both themes and languages,
  // under <build>/shots/emoji_tones_keys_*.png.
  const int written = testing_support::saveShots(view->window(), settings, QStringLiteral("emoji_tones_keys"), {{420, "narrow"}}, 300,
                                                 [&] {
                                                   // Brings the popup to the pictured state and can be
                                                   // called again: it does nothing when the second tone
                                                   // already has the keys, otherwise it reopens the
                                                   // tones from the grid and steps right once.
                                                   if (focused() == u"emojiTone_1") return;
                                                   grid->forceActiveFocus();
                                                   QTest::keyClick(view->window(), Qt::Key_Menu);
                                                   if (QTest::qWaitFor([&] { return focused() == u"emojiTone_0"; }))
                                                     QTest::keyClick(view->window(), Qt::Key_Right);
                                                 });
  EXPECT_EQ(written, 8);
  EXPECT_EQ(focused(), QStringLiteral("emojiTone_1"));
}

// Saves pictures of the picker at 300 px in both modes under <build>/emoji/ for review.
TEST_F(EmojiPickerViewTest, PicturesInBothModes) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../emoji");
  ASSERT_TRUE(QDir().mkpath(outDir));
  Theme* theme = Theme::instance();
  load();
  for (const bool dark : {false, true}) {
    theme->setDark(dark);
    // The shown colours lag behind the target while the theme changes, so this waits until they
    // agree; otherwise a picture would catch a blend of both.
    QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
    for (const char* category : {"recent", "smileys", "flags"}) {
      model->setCurrentCategory(QString::fromLatin1(category));
      // A fixed pause lets the new category's grid draw, as there is no single property here to
      // wait on.
      QTest::qWait(350);
      const QString file = QStringLiteral("%1/emoji_picker_%2_%3.png").arg(outDir, dark ? "dark" : "light", category);
      EXPECT_TRUE(view->window()->grabWindow().save(file)) << file.toStdString();
    }
  }
  theme->setDark(true);
}

TEST_F(EmojiPickerViewTest, ALimitedPickerShowsOnlyItsCategories) {
  // The text is QML source, so the codes are written as a QML array with escaped quotes.
  load("limited: true; allowedCodes: [\"1f680\", \"1f34f\"]");
  QStringList tabs;
  QList<QQuickItem*> items;
  collect(picker, items);
  for (QQuickItem* item : items) {
    if (item->objectName().startsWith(QStringLiteral("emojiCategory_"))) tabs.append(item->objectName());
  }
  // The visual tree's child order is not the tab order, so the names are sorted before comparing.
  // This checks which tabs exist, not how they are arranged.
  tabs.sort();
  EXPECT_EQ(tabs, (QStringList{"emojiCategory_food", "emojiCategory_recent", "emojiCategory_travel"}));
  for (QQuickItem* item : items) {
    // Opens the travel tab; the rocket is the only allowed emoji there.
    if (item->objectName() == u"emojiCategory_travel") click(item);
  }
  EXPECT_NE(cellOf(QString::fromUtf8("🚀")), nullptr);
}
