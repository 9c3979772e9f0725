/*
 * Drives the message composer and the mention popup in a real window with key presses, clipboard
 * pastes and mouse clicks, then checks what comes out: the controller's text, the emitted signals,
 * QML properties and, in places, drawn pixels. The fixture owns the controller and the models,
 * hands them to a small host page as context properties, and load() must run first in a test
 * because it creates the page and finds the input and its field. The gallery test builds its own
 * view from the composer gallery page, acts on it and saves pictures. The last test saves pictures
 * of the field's menu worked by keys.
 */
#include "core/config/theme/theme.h"
#include "features/conversation/uploads_model.h"
#include "core/qml/tavrel_qml.h"
#include "core/widgets/message/composer/chat_text_editing_controller.h"
#include "core/widgets/message/composer/mention_suggestions_state.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testing_support::QmlView;

namespace {

using testing_support::collect;

// The first match in collect's order wins. A name that repeats in each tile, such as
// attachmentPercent, therefore has to be searched from its tile and not from the whole input. With
// no match the result is null, which lets callers poll until an item appears or goes away.
QQuickItem* findVisual(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> items;
  collect(root, items);
  for (QQuickItem* item : items) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

// Types ASCII text into the window, one key at a time.
void keyClicks(QWindow* window, const QString& text) {
  // toLatin1 gives 0 for a character outside Latin-1, so Cyrillic or emoji cannot be typed this
  // way; the gallery test puts its emoji in through the field's insert method instead.
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Returns the bytes of a real 8 by 8 picture in one colour, so the tile's image can decode them
// and reach its ready state. PNG is lossless, which is what lets a test compare a drawn pixel with
// the exact colour.
QByteArray png(const QColor& color) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// size stays 200 whatever total is. The upload with no total is expected to show no percentage,
// which proves that the text comes from sent and total and does not fall back on size.
UploadingFileEntity uploading(const QString& id, qint64 sent, std::optional<qint64> total) {
  UploadingFileEntity file;
  file.localId = id;
  file.fileName = id + QStringLiteral(".txt");
  file.size = 200;
  file.sent = sent;
  file.total = total;
  return file;
}

// The picture lives in bytes and no local path is set. id is also the stem of the file name and of
// the url, so id "second" gives "second.png", the name a test later reads from the tile.
UploadedFileEntity uploadedImage(const QString& id, const QByteArray& bytes) {
  UploadedFileEntity file;
  file.localId = id;
  file.fileName = id + QStringLiteral(".png");
  file.size = bytes.size();
  file.type = UploadFileType::image;
  file.bytes = bytes;
  file.url = QStringLiteral("/user_uploads/1/") + id + QStringLiteral(".png");
  return file;
}

// Shared setup for the composer tests. The members' order matters: they are destroyed in reverse,
// so the view goes before the provider, the models and the controller that its QML still refers
// to.
class MessageInputViewTest : public ::testing::Test {
 protected:
  // Writes the host page to a temporary directory, loads it and leaves the keyboard focus in the
  // text field. input and field are null until this has run. It returns void because the ASSERT
  // macros need that.
  void load() {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The emoji object keeps its own state: setHeight makes the height 300, and
    // setShowEmojiKeyboard puts it to 0 when closeKeyboard is true. enterIntercept reads
    // interceptNext at each call, so a test switches interception by setting that property on the
    // root. The input sits at the bottom and the popup at the top left.
    file.write(R"(import QtQuick
import Tavrel
Rectangle {
  id: host
  color: Theme.style.scaffoldBackground
  property bool interceptNext: false
  QtObject {
    id: emoji
    objectName: "emojiFake"
    property bool showEmojiKeyboard: false
    property real keyboardHeight: 0
    function setShowEmojiKeyboard(show, closeKeyboard) {
      showEmojiKeyboard = show
      if (closeKeyboard) keyboardHeight = 0
    }
    function setHeight() { keyboardHeight = 300 }
  }
  MessageInput {
    objectName: "input"
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    controller: testController
    uploads: testUploads
    emojiKeyboard: emoji
    enterIntercept: function () { return host.interceptNext }
  }
  MentionSuggestions {
    objectName: "popup"
    x: 10
    y: 10
    filteredMentions: testMentions
    hasSuggestions: true
  }
}
)");
    // Closing flushes the written text to disk, so the engine reads a complete page.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1000, 700));
    // The page's bindings look these names up while it is being created, so they have to be set
    // before view->load(). The context keeps plain pointers and does not own the objects; the
    // fixture does.
    view->context()->setContextProperty(QStringLiteral("testController"), &controller);
    view->context()->setContextProperty(QStringLiteral("testUploads"), &uploads);
    view->context()->setContextProperty(QStringLiteral("testMentions"), &mentions);
    provider = std::make_unique<TranslationProvider>(settings);
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    // An item in an inactive window does not get active focus, so the window is activated and
    // waited for before the field is focused. Without this the later key clicks might not reach
    // the field.
    view->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    input = view->find<QQuickItem>(QStringLiteral("input"));
    ASSERT_NE(input, nullptr);
    // The input exposes its inner text item as a property; that item, not the input itself, holds
    // the focus and the cursorPosition that the tests read.
    field = input->property("field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
  }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view->window(), k, modifiers);
  }
  void type(const QString& text) { keyClicks(view->window(), text); }
  // Going through the clipboard and Ctrl+V makes the whole text arrive as one change. The list
  // tests depend on it: "\n" arrives as a single character, "a\n" as two at once.
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    key(Qt::Key_V, Qt::ControlModifier);
  }
  // Clears the controller and not the field, then runs pending events so that anything the change
  // queued is done before the next key arrives.
  void clearText() {
    controller.clear();
    QCoreApplication::processEvents();
  }
  // The centre is mapped to the scene at the time of the call, so the click follows the item's
  // present place. An item that is still moving has to be waited for first.
  void click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // The Host.qml written by load() lives here and is removed together with the directory.
  QTemporaryDir dir;
  LocaleSettings settings;
  ChatTextEditingController controller;
  UploadsModel uploads;
  MentionListModel mentions;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  // Both pointers belong to the view's item tree and are valid only while view lives.
  QQuickItem* input = nullptr;
  QQuickItem* field = nullptr;
};

}  // namespace

// Sends one key, Enter, under different states of the input and counts which signal it causes. The
// input itself leaves the text in place after a send, so "hi" typed once serves to the end.
TEST_F(MessageInputViewTest, EnterSendsSubmitsOrIsIntercepted) {
  load();
  // The input is known here only as a QQuickItem, so the spies name its signals by string
  // signature; the argument types in them must match exactly.
  QSignalSpy sent(input, SIGNAL(send()));
  QSignalSpy submitted(input, SIGNAL(submitEdit()));
  QSignalSpy mentionSelect(input, SIGNAL(mentionSelectIntent()));
  QSignalSpy mentionNav(input, SIGNAL(mentionNavIntent(QString)));

  type(QStringLiteral("hi"));
  EXPECT_EQ(controller.text(), "hi");
  key(Qt::Key_Return);
  EXPECT_EQ(sent.size(), 1);
  key(Qt::Key_Enter);  // the keypad's Enter
  EXPECT_EQ(sent.size(), 2);

  // The intercept function now returns true, so Enter is consumed and the count stays at 2.
  view->root()->setProperty("interceptNext", true);
  key(Qt::Key_Return);
  EXPECT_EQ(sent.size(), 2);
  view->root()->setProperty("interceptNext", false);

  // Editing without a submit action: nothing happens, the text stays, focus stays.
  input->setProperty("isEditing", true);
  input->setProperty("canSubmitEdit", false);
  key(Qt::Key_Return);
  EXPECT_EQ(submitted.size(), 0);
  EXPECT_EQ(sent.size(), 2);
  EXPECT_EQ(controller.text(), "hi");
  EXPECT_TRUE(field->hasActiveFocus());
  input->setProperty("canSubmitEdit", true);
  key(Qt::Key_Return);
  EXPECT_EQ(submitted.size(), 1);
  input->setProperty("isEditing", false);

  // With the mention popup shown, Enter, Up and Down are its intents.
  input->setProperty("mentionPopupShown", true);
  key(Qt::Key_Return);
  key(Qt::Key_Up);
  key(Qt::Key_Down);
  EXPECT_EQ(mentionSelect.size(), 1);
  // Still 2: neither the Enter that submitted the edit nor the one that chose a mention was also
  // counted as a send.
  EXPECT_EQ(sent.size(), 2);
  ASSERT_EQ(mentionNav.size(), 2);
  EXPECT_EQ(mentionNav[0].at(0).toString(), "up");
  EXPECT_EQ(mentionNav[1].at(0).toString(), "down");
  input->setProperty("mentionPopupShown", false);

  // While a send is out Enter still reaches the owner, which says why nothing goes.
  input->setProperty("isSending", true);
  key(Qt::Key_Return);
  EXPECT_EQ(sent.size(), 3);
  EXPECT_EQ(controller.text(), "hi");
}

// isReply picks the title, and the count picks the detail: one message shows "sender: text", more
// show a number of messages. With 3 messages the preview is still set but its text is not shown.
TEST_F(MessageInputViewTest, WaitingMessagesBannerNamesAReplyOrAForward) {
  load();
  auto* title = findVisual(input, QStringLiteral("forwardTitle"));
  auto* detail = findVisual(input, QStringLiteral("forwardCount"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(detail, nullptr);
  const QVariantMap anna{{"isReply", true}, {"senderName", "Anna Petrova"}, {"text", "See you at ten"}};
  QVariantMap forwarded = anna;
  forwarded["isReply"] = false;
  const struct {
    AppLocale locale;
    int count;
    QVariantMap preview;
    const char* title;
    const char* detail;
  } cases[] = {
      {AppLocale::en, 1, anna, "Reply", "Anna Petrova: See you at ten"},
      {AppLocale::ru, 1, anna, "Ответ", "Anna Petrova: See you at ten"},
      {AppLocale::en, 3, anna, "Reply", "3 messages"},
      {AppLocale::en, 1, forwarded, "Forward messages", "Anna Petrova: See you at ten"},
      {AppLocale::ru, 2, forwarded, "Переслать сообщения", "2 сообщения"},
  };
  // The locale changes on a page that is already loaded, and the texts are read straight away, so
  // the banner has to retranslate itself at once. Russian with a count of 2 also checks the plural
  // form.
  for (const auto& c : cases) {
    settings.setLocale(c.locale);
    input->setProperty("forwardCount", c.count);
    input->setProperty("forwardPreview", c.preview);
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title)) << c.detail;
    EXPECT_EQ(detail->property("text").toString(), QString::fromUtf8(c.detail)) << c.title;
  }
  settings.setLocale(AppLocale::en);
}

// Repeats the list rules through real keys and pastes, so the field's own change signals are
// covered as well as the state behind them.
TEST_F(MessageInputViewTest, LineBreaksContinueLists) {
  load();
  type(QStringLiteral("- a"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(controller.text(), "- a\n- ");
  // The caret stands at the end of "- a\n- ": three characters, the line break and the two of the
  // new marker make 6.
  EXPECT_EQ(field->property("cursorPosition").toInt(), 6);
  type(QStringLiteral("b"));
  EXPECT_EQ(controller.text(), "- a\n- b");

  clearText();
  type(QStringLiteral("1. x"));
  // The clipboard holds a lone line break, which counts as typed: the next number is added and the
  // caret ends at 4 + 1 + 3 = 8.
  paste(QStringLiteral("\n"));
  EXPECT_EQ(controller.text(), "1. x\n2. ");
  EXPECT_EQ(field->property("cursorPosition").toInt(), 8);

  clearText();
  type(QStringLiteral("- c"));
  // Two characters in one change are ordinary pasted text, so no marker follows the line break.
  paste(QStringLiteral("a\n"));
  EXPECT_EQ(controller.text(), "- ca\n");

  // A paste the conversation takes over comes back as typed text.
  clearText();
  type(QStringLiteral("- d"));
  // The function is called by name through the meta-object, and its untyped QML argument has to be
  // passed as a QVariant. The lone line break then continues the list just as a typed one does.
  QMetaObject::invokeMethod(input, "insertAsTyped", Q_ARG(QVariant, QStringLiteral("\n")));
  EXPECT_EQ(controller.text(), "- d\n- ");

  // The toolbar edits the controller's value and keeps focus in the field.
  clearText();
  type(QStringLiteral("abc"));
  QMetaObject::invokeMethod(input, "syncFromController");
  auto* toggle = findVisual(input, QStringLiteral("formattingToggle"));
  ASSERT_NE(toggle, nullptr);
  click(toggle);
  auto* bold = findVisual(input, QStringLiteral("format_format_bold"));
  ASSERT_NE(bold, nullptr);
  // The button can count as visible while the toolbar is still opening. click() works out its
  // point once, so the test waits until the toolbar is taller than 30.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bold->isVisible() && findVisual(input, "formattingToolbar")->height() > 30; }));
  click(bold);
  // With nothing selected, bold inserts an empty pair of markers at the caret: "abc" with the
  // caret at 3 becomes "abc****", and the caret goes to 5, between the two pairs.
  EXPECT_EQ(controller.text(), "abc****");
  EXPECT_EQ(field->property("cursorPosition").toInt(), 5);
  EXPECT_TRUE(field->hasActiveFocus());
}

// Tries each key both where it has a meaning and where it has none. Escape counts only during an
// edit, and Up only while the field is empty; with "ab" typed the count stays at 1.
TEST_F(MessageInputViewTest, EscapeAndUpAreIntentsOnlyWhenTheyApply) {
  load();
  QSignalSpy cancelled(input, SIGNAL(cancelEdit()));
  QSignalSpy editLast(input, SIGNAL(editLastMessageIntent()));
  key(Qt::Key_Escape);
  EXPECT_EQ(cancelled.size(), 0);
  input->setProperty("isEditing", true);
  key(Qt::Key_Escape);
  EXPECT_EQ(cancelled.size(), 1);
  input->setProperty("isEditing", false);

  key(Qt::Key_Up);
  EXPECT_EQ(editLast.size(), 1);
  type(QStringLiteral("ab"));
  key(Qt::Key_Up);
  EXPECT_EQ(editLast.size(), 1);
}

// The area has the keyboard's height only while the emoji keyboard is shown and the field is
// without focus; otherwise it is 0. The test changes one of these conditions at a time, then goes
// through the toggle button.
TEST_F(MessageInputViewTest, EmojiAreaHeightFollowsTheFieldsFocus) {
  load();
  QObject* emoji = view->root()->findChild<QObject*>(QStringLiteral("emojiFake"));
  ASSERT_NE(emoji, nullptr);
  emoji->setProperty("keyboardHeight", 300);
  emoji->setProperty("showEmojiKeyboard", true);
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 0);  // the field holds focus
  field->setFocus(false);
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 300);
  emoji->setProperty("showEmojiKeyboard", false);
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 0);

  // Wide: a press on the toggle sets the height and shows the area; the next closes it.
  field->forceActiveFocus();
  emoji->setProperty("keyboardHeight", 0);
  auto* toggle = findVisual(input, QStringLiteral("toggleEmojiKeyboardButton"));
  ASSERT_NE(toggle, nullptr);
  // One press has to do three things for the area to reach 300: set the height, which was put to 0
  // above, show the keyboard, and take the focus from the field.
  click(toggle);
  EXPECT_TRUE(emoji->property("showEmojiKeyboard").toBool());
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 300);
  click(toggle);
  EXPECT_FALSE(emoji->property("showEmojiKeyboard").toBool());
  // The height returns to 0 because the closing press passes closeKeyboard as true to the host's
  // function.
  EXPECT_EQ(emoji->property("keyboardHeight").toDouble(), 0);

  // The field takes the focus back while the area is open (as when a file dialog closes): the
  // area hides, the button shows the smile, and its first press shows the area again.
  click(toggle);
  ASSERT_EQ(input->property("emojiAreaHeight").toDouble(), 300);
  EXPECT_TRUE(toggle->property("shown").toBool());
  field->forceActiveFocus();
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 0);
  // shown follows the visible area, so it turns false when the field's focus hides the area. The
  // next press therefore opens the area again and does not close it.
  EXPECT_FALSE(toggle->property("shown").toBool());
  click(toggle);
  EXPECT_TRUE(emoji->property("showEmojiKeyboard").toBool());
  EXPECT_EQ(input->property("emojiAreaHeight").toDouble(), 300);
}

// Checks the percentage for totals that are absent, zero and real, and then that a preview stays
// with its own upload when the list gets shorter.
TEST_F(MessageInputViewTest, UploadTilesShowProgressAndTheirOwnPreviews) {
  load();
  uploads.sync({uploading("absent", 0, std::nullopt), uploading("zero", 0, 0), uploading("none", 0, 200),
                uploading("all", 200, 200)});
  // A missing tile gives "<no tile>" and a hidden percentage gives an empty string. Without that
  // difference the two checks for an empty text would also pass when no tile exists.
  const auto percent = [&](const QString& id) -> QString {
    QQuickItem* tile = findVisual(input, QStringLiteral("attachmentTile_") + id);
    if (!tile) return QStringLiteral("<no tile>");
    QQuickItem* text = findVisual(tile, QStringLiteral("attachmentPercent"));
    return text && text->isVisible() ? text->property("text").toString() : QString();
  };
  // Tiles may appear some time after sync, so the test waits for the last upload in the list
  // before it reads them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return findVisual(input, QStringLiteral("attachmentTile_all")) != nullptr; }));
  EXPECT_EQ(percent("absent"), "");
  EXPECT_EQ(percent("zero"), "");
  EXPECT_EQ(percent("none"), "0%");
  EXPECT_EQ(percent("all"), "100%");

  // Removing the first of two images leaves the second with its own preview.
  uploads.sync({uploadedImage("first", png(Qt::red)), uploadedImage("second", png(Qt::blue))});
  // Gives an empty url both for a missing tile and for a tile without a preview, so the wait below
  // covers both cases.
  const auto previewOf = [&](const QString& id) -> QUrl {
    QQuickItem* tile = findVisual(input, QStringLiteral("attachmentTile_") + id);
    return tile ? tile->property("previewSource").toUrl() : QUrl();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !previewOf("second").isEmpty(); }));
  // Kept for comparison after the first upload is removed. A preview tied to the position in the
  // list would then change, since "second" moves from place 1 to place 0.
  const QUrl secondPreview = previewOf("second");
  EXPECT_NE(previewOf("first"), secondPreview);
  uploads.sync({uploadedImage("second", png(Qt::blue))});
  // The removed tile can stay in the item tree for a while, so its disappearance is waited for
  // before the remaining one is examined.
  ASSERT_TRUE(QTest::qWaitFor([&] { return findVisual(input, QStringLiteral("attachmentTile_first")) == nullptr; }));
  QQuickItem* tile = findVisual(input, QStringLiteral("attachmentTile_second"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->property("previewSource").toUrl(), secondPreview);
  EXPECT_EQ(tile->property("fileName").toString(), "second.png");
  QQuickItem* image = findVisual(tile, QStringLiteral("attachmentPreview"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }));  // Image.Ready
}

// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const char* name) {
  // On Linux this file lists the path behind each mapping of the process. Where it cannot be
  // opened, the answer is false.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// The effects module links the shader compiler, megabytes of memory once loaded: a
// composer loads it with its first rounded picture only. The picture is drawn either
// way, with round corners where the scene graph draws effects.
TEST_F(MessageInputViewTest, TheEffectsModuleLoadsWithTheFirstRoundedPicture) {
  constexpr const char* kEffects = "libqtgraphicaleffectsprivateplugin";
  // A library mapped by an earlier test would make the check for "not loaded yet" meaningless, so
  // the test is skipped before it builds a composer of its own.
  if (mapped(kEffects)) GTEST_SKIP() << "an earlier test of this process loaded the effects module";
  load();
  EXPECT_FALSE(mapped(kEffects));

  uploads.sync({uploadedImage("red", png(Qt::red))});
  QQuickItem* tile = nullptr;
  // The lambda assigns tile on each poll, so when the wait succeeds the pointer is the one just
  // found.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (tile = findVisual(input, QStringLiteral("attachmentTile_red"))); }));
  QQuickItem* image = findVisual(tile, QStringLiteral("attachmentPreview"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1 && image->isVisible(); }));

  // The software renderer draws no shader effects, so with it the module is expected to stay
  // unloaded and the picture to keep square corners.
  const bool effects = view->window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
  EXPECT_EQ(mapped(kEffects), effects);
  // The tile's middle is the picture's red; with effects its corner is not.
  const QPointF topLeft = image->mapToScene(QPointF(0, 0));
  const QPoint middle = image->mapToScene(QPointF(image->width() / 2, image->height() / 2)).toPoint();
  // Takes both samples from one grab, so they belong to the same frame. Scene coordinates are used
  // as pixel positions, which fits a device pixel ratio of 1. The second sample lies one pixel
  // inside the top left corner, in the part that rounding cuts away.
  const auto drawn = [&] {
    const QImage shot = view->window()->grabWindow();
    return std::pair{shot.pixelColor(middle), shot.pixelColor(topLeft.toPoint() + QPoint(1, 1))};
  };
  std::pair<QColor, QColor> colors;
  // The picture may be ready before it has been drawn, so frames are grabbed until the middle is
  // red. The corner colour checked below comes from that same last grab.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (colors = drawn()).first == QColor(Qt::red); }))
      << colors.first.name().toStdString();
  if (effects) {
    EXPECT_NE(colors.second, QColor(Qt::red));
  } else {
    EXPECT_EQ(colors.second, QColor(Qt::red));
  }
}

// Covers the popup from outside: clicks while it is hidden and shown, the highlight after
// reopening, keys, and an empty list.
TEST_F(MessageInputViewTest, MentionPopupSelectsByFullNameAndTakesNoClicksWhileHidden) {
  load();
  QVariantList users;
  for (int i = 0; i < 20; ++i) {
    // The ids run one ahead of the names: "User 1" has id 2. Since mentionRow_1 is expected to
    // give "User 1", the rows are named by index and not by id.
    users.append(QVariantMap{{"userId", i + 1}, {"fullName", QStringLiteral("User %1").arg(i)},
                             {"avatarUrl", QString()}});
  }
  mentions.setUsers(users);
  auto* popup = view->find<QQuickItem>(QStringLiteral("popup"));
  ASSERT_NE(popup, nullptr);
  QSignalSpy selected(popup, SIGNAL(select(QString)));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (row = findVisual(popup, QStringLiteral("mentionRow_1"))) != nullptr; }));
  // The row exists and has a place even while the popup is hidden, so this click lands where the
  // row would be and must still select nothing.
  click(row);
  EXPECT_EQ(selected.size(), 0);

  popup->setProperty("showPopup", true);
  click(row);
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].at(0).toString(), "User 1");

  // Reopening highlights the first row; keys inside the popup move without wrapping.
  popup->setProperty("showPopup", false);
  popup->setProperty("showPopup", true);
  EXPECT_EQ(popup->property("focusedIndex").toInt(), 0);
  // The pointer was left on row 1 by the click, and hovering moves the highlight, so it is taken
  // away before the keys are tested.
  QTest::mouseMove(view->window(), QPoint(900, 20));  // no row under the pointer
  popup->forceActiveFocus();
  key(Qt::Key_Up);
  EXPECT_EQ(popup->property("focusedIndex").toInt(), 0);
  for (int i = 0; i < 6; ++i) key(Qt::Key_Down);
  EXPECT_EQ(popup->property("focusedIndex").toInt(), 6);
  // Six presses from row 0 reach row 6, whose offset is polled because the scrolling may take
  // time. 288 is also what MentionSuggestionsState asks for at row 6.
  QTRY_COMPARE_WITH_TIMEOUT(popup->property("scrollOffset").toDouble(), 288.0, 10000);
  key(Qt::Key_Return);
  ASSERT_EQ(selected.size(), 2);
  EXPECT_EQ(selected[1].at(0).toString(), "User 6");

  // No rows: "Nothing found".
  mentions.setUsers({});
  auto* nothing = findVisual(popup, QStringLiteral("mentionNothingFound"));
  ASSERT_NE(nothing, nullptr);
  EXPECT_TRUE(nothing->isVisible());
  // Emptying the list resets the highlight from 6 to 0.
  EXPECT_EQ(popup->property("focusedIndex").toInt(), 0);
}

// Saves pictures of the composer page under <build>/composer/ for review: both
// themes, wide and narrow, English and Russian, and the page's actions work.
TEST(ComposerGallery, PicturesAndActions) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../composer");
  ASSERT_TRUE(QDir().mkpath(outDir));
  // The theme object is shared by the whole process, so changes made here outlive the test; the
  // last line leaves it dark.
  Theme* theme = Theme::instance();
  LocaleSettings settings;
  TranslationProvider provider(settings);
  QmlView view(tavrelViewUrl(QStringLiteral("features/app/view/gallery/ComposerGallery.qml")), QSize(1000, 760));
  provider.install(view.context());
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  QQuickItem* page = view.root();
  auto* composer = page->property("composer").value<QQuickItem*>();
  // The page's conversation object records what the composer asked for in lastAction, and the
  // checks below read that.
  auto* conversation = page->property("conversation").value<QObject*>();
  ASSERT_NE(composer, nullptr);
  ASSERT_NE(conversation, nullptr);
  auto* field = composer->property("field").value<QQuickItem*>();
  field->forceActiveFocus();

  // Type a mention and take it with Enter; then send.
  keyClicks(view.window(), QStringLiteral("Hi @bor"));
  ASSERT_TRUE(conversation->property("showMentions").toBool());
  // The popup takes this first Enter, which puts the mention into the text in place of "@bor". The
  // popup is then closed, so the second Enter sends, with the space that follows the mention still
  // in the text.
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(conversation->property("lastAction").toString(), "mention Boris Ivanov");
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(conversation->property("lastAction").toString(), "send Hi @**Boris Ivanov** ");

  // Up in an empty composer edits; Escape cancels.
  QMetaObject::invokeMethod(field, "selectAll");
  // Up asks for an edit only in an empty field, so the text is deleted through the field first.
  QTest::keyClick(view.window(), Qt::Key_Delete);
  QTest::keyClick(view.window(), Qt::Key_Up);
  EXPECT_TRUE(conversation->property("isEditing").toBool());
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_EQ(conversation->property("lastAction").toString(), "cancel edit");

  QObject* inputState = composer->property("inputState").value<QObject*>();
  ASSERT_NE(inputState, nullptr);
  QMetaObject::invokeMethod(inputState, "toggleMdActions");
  // Waits a fixed 350 ms so that running animations can end, then saves the window under a name
  // such as composer_en_light_wide_editing.png.
  const auto shoot = [&](const QString& name) {
    QTest::qWait(350);
    const QString file = QStringLiteral("%1/composer_%2.png").arg(outDir, name);
    EXPECT_TRUE(view.window()->grabWindow().save(file)) << file.toStdString();
  };
  // Two languages, two themes and two widths give 8 rounds of 4 pictures each, 32 in all.
  for (const bool russian : {false, true}) {
    settings.setLocale(russian ? AppLocale::ru : AppLocale::en);
    for (const bool dark : {false, true}) {
      theme->setDark(dark);
      // The shown colours may reach the target some time after setDark, so the pictures wait until
      // both schemes are equal.
      QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
      for (const auto& [width, size] : {std::pair{1000, "wide"}, std::pair{400, "narrow"}}) {
        view.window()->resize(width, 760);
        const QString tag = QStringLiteral("%1_%2_%3").arg(russian ? "ru" : "en", dark ? "dark" : "light", size);
        // Typing a mention with the toolbar shown and a message under edit.
        conversation->setProperty("isEditing", true);
        conversation->setProperty("forwardCount", 2);
        field->forceActiveFocus();
        // Selecting everything makes the typed text replace whatever the field still holds.
        QMetaObject::invokeMethod(field, "selectAll");
        keyClicks(view.window(), QStringLiteral("- list item"));
        QTest::keyClick(view.window(), Qt::Key_Return, Qt::ShiftModifier);
        // Shift+Enter has already begun the next item, so the "@" follows a fresh "- ". The emoji
        // then go in at position 0, which keeps the caret right behind the "@" being typed.
        keyClicks(view.window(), QStringLiteral("@"));
        // Emoji in the field, drawn by the colour font.
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0), Q_ARG(QString, QStringLiteral("🙂 👍 ❤ ")));
        shoot(tag + QStringLiteral("_editing"));
        conversation->setProperty("isEditing", false);
        conversation->setProperty("dropOver", true);
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(view.window(), Qt::Key_Delete);
        shoot(tag + QStringLiteral("_drop"));
        conversation->setProperty("dropOver", false);
        // The field's menu and the attach menu.
        keyClicks(view.window(), QStringLiteral("Hello"));
        // openContextMenu takes an untyped QML argument, so the point is wrapped in a QVariant to
        // match its signature.
        QMetaObject::invokeMethod(composer, "openContextMenu", Q_ARG(QVariant, QVariant(QPointF(40, 10))));
        shoot(tag + QStringLiteral("_field_menu"));
        // Presses 20 from the right edge, at 980 or 380, to leave the field's menu before the
        // attach menu opens.
        QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(width - 20, 40));
        auto* attach = composer->findChild<QQuickItem*>(QStringLiteral("attachFilesButton"));
        ASSERT_NE(attach, nullptr);
        QMetaObject::invokeMethod(attach, "openMenu", Q_ARG(QVariant, QVariant(QPointF(10, 10))));
        shoot(tag + QStringLiteral("_attach_menu"));
        QMetaObject::invokeMethod(attach, "closeMenu");
        QMetaObject::invokeMethod(field, "selectAll");
        // Takes "Hello" out again, so the next width starts with an empty field.
        QTest::keyClick(view.window(), Qt::Key_Delete);
      }
    }
  }
  settings.setLocale(AppLocale::en);
  theme->setDark(true);
}

// The field's menu by keys, the keys on its second entry, ringed: pictures in both themes, widths and
// languages under <build>/shots/composer_menu_keys_*.png.
TEST_F(MessageInputViewTest, TheFieldsMenuByKeysPictures) {
  load();
  type(QStringLiteral("some words"));
  key(Qt::Key_A, Qt::ControlModifier);
  QQuickWindow* window = view->window();
  const auto focused = [&] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
  // Gathers the result over all pictures: &= keeps an earlier false and, unlike &&, still runs the
  // wait on its right side.
  bool ringed = true;
  const int written = testing_support::saveShots(window, settings, QStringLiteral("composer_menu_keys"),
                                                 {{1000, "wide"}, {420, "narrow"}}, 700, [&] {
                                                   // A change of language makes the entries again: the menu opens anew.
                                                   if (focused() != u"contextMenuEntry_1") {
                                                     auto* menu = input->findChild<QObject*>(QStringLiteral("messageInputContextMenu"));
                                                     // For the first picture there may be no open menu
                                                     // yet, and then there is nothing to close.
                                                     if (menu && menu->property("visible").toBool()) {
                                                       QMetaObject::invokeMethod(menu, "close");
                                                       ringed &= QTest::qWaitFor([&] { return !menu->property("visible").toBool(); });
                                                     }
                                                     // The Menu key has to reach the field, so the focus
                                                     // goes back there first. Opening puts the focus on
                                                     // entry 0, and Down moves it to entry 1.
                                                     field->forceActiveFocus();
                                                     key(Qt::Key_Menu);
                                                     ringed &= QTest::qWaitFor([&] { return focused() == u"contextMenuEntry_0"; });
                                                     key(Qt::Key_Down);
                                                   }
                                                   QQuickItem* entry = window->activeFocusItem();
                                                   QQuickItem* ring = entry ? findVisual(entry, QStringLiteral("inputMenuEntryFocusRing")) : nullptr;
                                                   // Checked for each picture, also when the menu was
                                                   // still open from the one before. The ring is
                                                   // searched inside the focused entry, so a ring on
                                                   // another entry does not count.
                                                   ringed &= focused() == u"contextMenuEntry_1" && ring && ring->isVisible();
                                                 });
  EXPECT_EQ(written, 16);
  EXPECT_TRUE(ringed) << "a picture without the ring on the entry";
  // Escape closes the menu, and the focus has to return to the field so that typing can go on.
  key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
}
