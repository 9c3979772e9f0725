/*
 * Walks what a user can do with a message, from its menu and select mode to the composer, the
 * forward dialog and the image and video viewers. Each table row drives the program through clicks
 * and keys, then checks the screen, the requests that reached the server since a mark, or the
 * state of a cubit. Small helpers find messages by their words, open menus and send notes, so rows
 * stay independent of list positions. Order matters for part of the table: the row that sends
 * kMine comes before the rows that copy, edit and delete it. Rows also tidy up after themselves,
 * closing bars and clearing the field, because those after them use the same composer.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"
#include "support/await.h"
#include "support/frames.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// What the composer row sends to Othello; the rows after it act on that message.
const QString kMine = QStringLiteral("walk note 4711");

// The shown message whose text holds `words`.
QQuickItem* messageWith(Program& p, const QString& words) {
  // Only rows on screen are searched and the first match wins, so the words have to be particular
  // to one message. The match is by part of the text: after the edit row, "walk note 4711 edited"
  // is still found by kMine.
  for (QQuickItem* item : p.allShown(QStringLiteral("messageItem"))) {
    if (text(item, "content").contains(words)) return item;
  }
  return nullptr;
}

// The message whose text holds `words`, scrolled back to as a person does: newer rows and a
// date line (an older message may be from yesterday) can push it above the view.
QQuickItem* scrolledTo(Program& p, const QString& words) {
  QQuickItem* message = nullptr;
  // The result of the wait is not used: when ten seconds pass without a match, the message is
  // still null, and that is what callers assert on.
  waitFor([&] {
    if ((message = messageWith(p, words))) return true;
    if (QQuickItem* list = p.shown(QStringLiteral("messagesListView"))) {
      // A list view's content need not begin at 0: its origin moves as rows are added or measured
      // above, so the upper limit has to be read anew on each pass.
      const qreal top = list->property("originY").toReal();
      const qreal y = list->property("contentY").toReal();
      // Half a view at a time keeps neighbouring passes overlapping, so a row is not jumped over.
      // With a height of 600, an origin of 0 and contentY at 250, the target would be -50 and is
      // held at 0; after that the list stays put and the wait only looks again. The search goes
      // upwards only.
      if (y > top) list->setProperty("contentY", std::max(top, y - list->height() / 2));
    }
    return false;
  }, 10s);
  return message;
}

// The menu of the message whose text holds `words`, by a secondary click.
void openMenuOf(Program& p, const QString& words) {
  // A failed assertion here leaves this helper but not the row that called it, so callers follow
  // it with an asserted click on a menu entry, which ends the row as well.
  QQuickItem* message = scrolledTo(p, words);
  ASSERT_NE(message, nullptr) << "no message with " << words.toStdString();
  p.click(message, Qt::RightButton);
  ASSERT_NE(p.await(QStringLiteral("messageContextMenu")), nullptr);
}

// A missing message gives -1 instead of a null dereference, so a request path built from it reads
// "/messages/-1". Rows that delete or edit read the id before they act, while the message can
// still be found by its words.
qint64 idOf(QQuickItem* message) { return message ? message->property("messageId").toLongLong() : -1; }

// Empties the composer as a person does: all of it selected, then deleted.
void clearComposer(Program& p, QQuickItem* field) {
  // Keys go to whichever item has the focus, so the field must have it first; otherwise Ctrl+A and
  // Delete would act on something else. Rows that later compare the whole text of the field depend
  // on this clearing.
  field->forceActiveFocus();
  p.key(Qt::Key_A, Qt::ControlModifier);
  p.key(Qt::Key_Delete);
  EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
}

// The composer's reply bar names the message replied to; its close drops the reply.
void expectReplyBar(Program& p) {
  // The reply bar and the forward bar share the names forwardTitle, forwardHeader and
  // forwardClose, so the title's text is what shows that this is a reply. Three rows end here: the
  // footer's Reply, the menu's Reply and the double click.
  QQuickItem* title = p.await("forwardTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(text(title), "Reply");
  ASSERT_TRUE(p.click("forwardClose"));
  EXPECT_TRUE(p.gone("forwardHeader"));
}

// Sends `words` to Othello's chat from the composer and waits until it is shown.
void sendToOthello(Program& p, const QString& words) {
  // The words should be new to the chat, since the final wait accepts any shown message that holds
  // them; that is why callers put a number in theirs. Clearing first keeps text left in the field
  // out of the message.
  openDirect(p, "Othello");
  QQuickItem* field = p.await("messageField");
  ASSERT_NE(field, nullptr);
  clearComposer(p, field);
  ASSERT_TRUE(p.typeInto(field, words));
  ASSERT_TRUE(p.click("submitButton"));
  ASSERT_TRUE(waitFor([&] { return messageWith(p, words) != nullptr; }, 5s));
}

// Select mode on one message of Othello's chat, by its menu.
void selectOne(Program& p) {
  // Leaves the program in select mode with exactly one message chosen, which the callers take as
  // their starting point. The count is checked as well as the footer, because the footer alone
  // would not show that the message whose menu was used is selected.
  openDirect(p, "Othello");
  openMessageMenu(p);
  ASSERT_TRUE(p.click("actionSelect"));
  ASSERT_NE(p.await("messagesSelectFooter"), nullptr);
  ASSERT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
}

// A message: its menu, select mode, the composer, what it shows (images).
E2E_TABLE(message, Stage::signedIn) {
  // Each row gives the place, what the user does, what should follow, the layouts it runs in, and
  // the walk itself. A row limited to the wide layout needs a control or a view that narrow
  // windows do not have.
  return {
      {"message", "secondary click, then Escape", "the message menu opens; Escape closes only it", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         // Looked up at once and not awaited: the chat has to be there still when the menu has
         // gone, not come back a moment later.
         EXPECT_NE(p.shown("chatView"), nullptr) << "Escape closed the chat too";
       }},
      {"message menu", "Select, then Escape", "select mode ends with nothing kept to forward", both,
       [](Program& p) {
         selectOne(p);
         auto* select = holder<MessagesSelectCubit>();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messagesSelectFooter"));
         // The same cubit holds the messages waiting to be forwarded, as the forward rows show
         // with a count of 1 once a chat is picked. A count left above 0 here would therefore be a
         // forward nobody asked for, even with no bar in sight.
         EXPECT_EQ(select->selectedCount(), 0) << "the selection was kept as a forward";
         EXPECT_EQ(p.shown("forwardHeader"), nullptr);
       }},
      {"select mode", "Cancel (app bar and, wide, footer)", "select mode ends with nothing selected", both,
       [](Program& p) {
         // Narrow, the footer has no Cancel: the app bar's is the one.
         QStringList cancels{"selectAppBarCancel"};
         if (!p.narrow()) cancels << "footerCancel";
         for (const QString& cancel : cancels) {
           SCOPED_TRACE(cancel.toStdString());
           selectOne(p);
           ASSERT_TRUE(p.click(cancel));
           EXPECT_TRUE(p.gone("messagesSelectFooter"));
           EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
           // Each pass starts from home, so the second Cancel is tried on a chat opened afresh and
           // not on whatever the first one left.
           p.home();
         }
       }},
      {"select mode", "Forward, Escape, Cancel", "the forward dialog opens; Escape closes only it, keeping nothing; Cancel ends select mode", both,
       [](Program& p) {
         selectOne(p);
         ASSERT_TRUE(p.click("footerForward"));
         EXPECT_NE(p.await("forwardMessageDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("forwardMessageDialog"));
         // Forward without a chat picked must leave nothing pending, so no forward bar may show in
         // the composer behind the dialog.
         EXPECT_EQ(p.shown("forwardHeader"), nullptr);
         // Escape closed only the dialog: select mode stays until its Cancel.
         EXPECT_NE(p.shown("messagesSelectFooter"), nullptr);
         // The app bar's Cancel is there in both layouts, unlike the footer's, so this step needs
         // no case for narrow windows.
         ASSERT_TRUE(p.click("selectAppBarCancel"));
         EXPECT_TRUE(p.gone("messagesSelectFooter"));
       }},
      {"select mode", "Reply, then the reply bar's close", "select mode ends; the reply bar shows, and goes with its close", both,
       [](Program& p) {
         selectOne(p);
         ASSERT_TRUE(p.click("footerReply"));
         // Select mode has to end before the reply bar is checked, as the footer and the
         // composer's bar belong to two different states of the chat.
         EXPECT_TRUE(p.gone("messagesSelectFooter"));
         expectReplyBar(p);
       }},
      {"message menu", "Reply, then the reply bar's close", "the reply bar shows, and goes with its close", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionReply"));
         EXPECT_TRUE(p.gone("messageContextMenu"));
         expectReplyBar(p);
       }},
      {"message", "double click on its text", "the reply bar shows, as from the menu", both,
       [](Program& p) {
         openDirect(p, "Othello");
         // This row sends nothing itself: the words belong to a message the chat already has, and
         // scrolling finds it however many notes earlier rows have put below it.
         QQuickItem* message = scrolledTo(p, QStringLiteral("reconnect fix"));
         ASSERT_NE(message, nullptr);
         QQuickItem* edit = nullptr;
         // Walks the message's items depth first and keeps the first visible text edit. The type
         // is matched by its class name because Qt keeps QQuickTextEdit out of its public headers,
         // and the lambda sits in a std::function so that it can call itself.
         std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
           if (!edit && item->isVisible() && item->inherits("QQuickTextEdit")) edit = item;
           for (QQuickItem* child : item->childItems()) find(child);
         };
         find(message);
         ASSERT_NE(edit, nullptr);
         // The point is near the left edge and halfway down, for example (12, 20) in an edit 40
         // high, so that even a short line has text there.
         p.doubleClick(edit, QPointF(12, edit->height() / 2));
         expectReplyBar(p);
       }},
      {"message menu", "quick reaction", "the reaction is sent to the server", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         // Takes the first reaction offered, whatever it is, so the row does not depend on which
         // emoji the menu puts there. For the same reason the request is checked by its path
         // alone.
         QQuickItem* reaction = firstNamed(p.shown("reactionsRow"), "quickReaction_");
         ASSERT_NE(reaction, nullptr);
         const auto since = p.mark();
         p.click(reaction);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/reactions"); }, 5s));
         EXPECT_TRUE(p.gone("messageContextMenu"));
       }},
      {"message menu", "Viewed by", "the readers dialog opens with the server's receipts; Escape closes it", both,
       [](Program& p) {
         openDirect(p, "Othello");
         // The mark comes before the menu opens, not just before the click, so receipts asked for
         // as early as the opening of the menu count too.
         const auto since = p.mark();
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionViewedBy"));
         EXPECT_NE(p.await("messageReadersModal"), nullptr);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "GET", "/read_receipts"); }, 5s));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageReadersModal"));
       }},
      {"message menu", "Forward", "the forward dialog opens; Escape closes it and the keys go back where they were",
       both,
       [](Program& p) {
         openDirect(p, "Othello");
         // Remembered before the menu opens, since the menu and the dialog take the focus in turn.
         // After Escape the focus must be on this very item again, not merely somewhere in the
         // chat.
         QQuickItem* before = p.view()->activeFocusItem();
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionForward"));
         EXPECT_NE(p.await("forwardMessageDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("forwardMessageDialog"));
         // Not left on the window's root, where no key does anything.
         EXPECT_TRUE(waitFor([&] { return p.view()->activeFocusItem() == before; }, 2s))
             << "the keys are with "
             << (p.view()->activeFocusItem() ? p.view()->activeFocusItem()->metaObject()->className() : "nothing");
       }},
      {"message menu", "Mark as important", "the star is set on the server and shown", both,
       [](Program& p) {
         openDirect(p, "Othello");
         const QString words = QStringLiteral("reconnect fix");
         QQuickItem* message = scrolledTo(p, words);
         ASSERT_NE(message, nullptr);
         const qint64 id = idOf(message);
         // The star's state is read first and its opposite expected later, so the row holds
         // whether the message was starred or not when it began. The id is kept for the same later
         // check, as the item pointer may by then belong to another message.
         const bool starred = message->property("isStarred").toBool();
         const auto since = p.mark();
         openMenuOf(p, words);
         ASSERT_TRUE(p.click("actionStar"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags", "starred"); }, 5s));
         // The row showing that message (rows are reused as the list changes).
         EXPECT_TRUE(waitFor([&] {
           for (QQuickItem* item : p.allShown("messageItem")) {
             // The first row with this id decides. If no shown row has it at this moment, the
             // answer is false and the wait tries again.
             if (idOf(item) == id) return item->property("isStarred").toBool() != starred;
           }
           return false;
         }, 5s));
       }},
      {"composer", "type, Send", "the message is posted to the chat and shown", both,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         clearComposer(p, field);
         ASSERT_TRUE(p.typeInto(field, kMine));
         // Marked after the typing and just before Send, so only requests from the press onwards
         // can satisfy the check. The body must hold kMine too, as the path alone would match
         // other posts.
         const auto since = p.mark();
         ASSERT_TRUE(p.click("submitButton"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages", kMine); }, 5s));
         EXPECT_TRUE(waitFor([&] { return messageWith(p, kMine) != nullptr; }, 5s));
         // Read without a wait: once the message is shown, the field must already be empty.
         EXPECT_EQ(text(field), "");
       }},
      {"message menu (own message)", "Copy", "the message's text is on the clipboard", both,
       [](Program& p) {
         openDirect(p, "Othello");
         // A known other text goes on the clipboard first. Without it, a copy of kMine left from
         // an earlier run of this row would pass even if the menu entry did nothing.
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         openMenuOf(p, kMine);
         ASSERT_TRUE(p.click("actionCopy"));
         EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == kMine; }, 5s))
             << QGuiApplication::clipboard()->text().toStdString();
       }},
      {"message menu (own message)", "Edit, new text, Send", "the edit is saved on the server and shown", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMenuOf(p, kMine);
         ASSERT_TRUE(p.click("actionEdit"));
         ASSERT_NE(p.await("editBanner"), nullptr);
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // The edit loads the message's text into the field, and typing has to wait for that;
         // otherwise the added word could be mixed with the text still coming in.
         EXPECT_TRUE(waitFor([&] { return text(field) == kMine; }, 5s)) << text(field).toStdString();
         // The edit puts the keys in the field; the caret goes to the end.
         if (!field->hasActiveFocus()) field->forceActiveFocus();
         p.key(Qt::Key_End, Qt::ControlModifier);
         p.type(" edited");
         // The id is read while the message still shows its old text. The request is then checked
         // against this id, so a change saved to another message does not count.
         const qint64 id = idOf(messageWith(p, kMine));
         const auto since = p.mark();
         ASSERT_TRUE(p.click("submitButton"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), "edited"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return messageWith(p, "edited") != nullptr; }, 5s));
         EXPECT_TRUE(p.gone("editBanner"));
       }},
      {"message menu (own message)", "Delete", "the message is deleted on the server and goes from the chat", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMenuOf(p, kMine);
         // Still finds the message after the edit row, because the edited text begins with kMine.
         // The id has to be taken now: once the message is gone the lookup would give -1.
         const qint64 id = idOf(messageWith(p, kMine));
         const auto since = p.mark();
         ASSERT_TRUE(p.click("actionDelete"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", QStringLiteral("/messages/%1").arg(id)); }, 5s));
         // Gone from the conversation's messages (a pooled row may keep showing old text off screen).
         auto* chat = holder<ChatCubit>();
         ASSERT_NE(chat, nullptr);
         EXPECT_TRUE(waitFor([&] {
           // Compares by id and not by text, so another message with the same words could not hide
           // the result.
           return std::none_of(chat->state().messages.cbegin(), chat->state().messages.cend(),
                               [&](const MessageEntity& m) { return m.id == id; });
         }, 5s));
       }},
      {"message menu", "Open in chat (in a whole channel)", "the message's topic opens", wideOnly,
       // Narrow windows open channels by topic: there the message is already in its chat.
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionOpenInChat"));
         auto* cubit = holder<ChannelChatCubit>();
         // An empty topic name means the whole channel is open, so the name becoming non-empty is
         // the sign that the view has moved into a topic.
         EXPECT_TRUE(waitFor([&] { return !cubit->topicName().isEmpty(); }, 5s));
       }},
      {"composer", "formatting toggle", "the formatting bar shows; again hides it", wideOnly,
       // Narrow composers have no formatting bar.
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("formattingToggle"));
         EXPECT_NE(p.await("formattingToolbar"), nullptr);
         // The second press is also the tidying up: the later row for the bold button presses the
         // same toggle once and counts on the bar being hidden before it.
         ASSERT_TRUE(p.click("formattingToggle"));
         EXPECT_TRUE(p.gone("formattingToolbar"));
       }},
      {"composer", "emoji button", "the emoji area opens; again closes it", both,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("toggleEmojiKeyboardButton"));
         QQuickItem* area = p.await("emojiArea");
         ASSERT_NE(area, nullptr);
         // The area is judged by its height and not by whether it is shown, as the same item stays
         // in place when closed and merely shrinks to 0. The height changes over time, so both
         // checks wait.
         EXPECT_TRUE(waitFor([&] { return area->height() > 50; }, 3s));
         ASSERT_TRUE(p.click("toggleEmojiKeyboardButton"));
         EXPECT_TRUE(waitFor([&] { return area->height() == 0; }, 3s));
       }},
      {"composer → emoji area", "a category tab, an emoji; a skin tone by secondary click",
       "the tab shows its emoji; the emoji, then the toned one, go into the field", both,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         clearComposer(p, field);
         ASSERT_TRUE(p.click("toggleEmojiKeyboardButton"));
         QQuickItem* area = p.await("emojiArea");
         ASSERT_NE(area, nullptr);
         // The area grows to its full height first: until then its cells move under the pointer.
         QQuickItem* picker = nullptr;
         // Ready means that the picker has a real height and fits wholly inside the area. A picker
         // at y 10 with a height of 300 needs the area to reach 310 before any cell is clicked.
         ASSERT_TRUE(waitFor([&] {
           picker = firstNamed(area, "emojiPicker");
           return picker && picker->height() > 50 && area->height() >= picker->y() + picker->height();
         }, 5s));
         QObject* model = picker->property("model").value<QObject*>();
         ASSERT_NE(model, nullptr);
         ASSERT_TRUE(p.click("emojiCategory_animals"));
         // The category is read from the picker's model, which shows that the tab changed what is
         // listed and not just how the tab looks.
         EXPECT_TRUE(waitFor([&] { return model->property("currentCategory").toString() == "animals"; }, 3s));
         QQuickItem* monkey = p.await("monkey face");
         ASSERT_NE(monkey, nullptr);
         p.click(monkey);
         // Compared with the whole text of the field, which works only because the field was
         // cleared at the start. The cells are found by the emoji's name, here "monkey face".
         EXPECT_TRUE(waitFor([&] { return text(field) == QStringLiteral("🐵"); }, 3s)) << text(field).toStdString();
         // Emoji with skin tones are in another tab: found by the picker's search.
         ASSERT_TRUE(p.typeInto(p.await("emojiSearch"), "waving"));
         QQuickItem* wave = p.await("waving hand");
         ASSERT_NE(wave, nullptr);
         p.click(wave, Qt::RightButton);
         ASSERT_NE(p.await("emojiTonePopup"), nullptr);
         ASSERT_TRUE(p.click("emojiTone_2"));
         EXPECT_TRUE(p.gone("emojiTonePopup"));
         // The toned hand must follow the monkey and not replace it. It is two code points, the
         // hand and a skin tone modifier, so a plain hand without the tone would not match.
         EXPECT_TRUE(waitFor([&] { return text(field) == QStringLiteral("🐵👋🏽"); }, 3s)) << text(field).toStdString();
         // The area is closed and the field emptied here, so the following rows find the composer
         // as they expect it.
         ASSERT_TRUE(p.click("toggleEmojiKeyboardButton"));
         EXPECT_TRUE(waitFor([&] { return area->height() == 0; }, 3s));
         clearComposer(p, field);
       }},
      {"composer", "attach → File", "the file picker opens; closing it attaches nothing", both,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("attachFilesButton"));
         ASSERT_NE(p.await("attachMenu"), nullptr);
         ASSERT_TRUE(p.click("attachPickFile"));
         QObject* picker = nullptr;
         // The dialog is a QObject and not an item of the scene, so it is looked up by its object
         // name among the children of the window's content. The lookup is repeated on each pass,
         // since the dialog may not exist until the menu entry has been handled.
         ASSERT_TRUE(waitFor([&] {
           picker = p.view()->contentItem()->findChild<QObject*>("filePickerDialog");
           return picker && picker->property("visible").toBool();
         }, 5s)) << "no file picker";
         // Called by name, since the test knows the dialog only as a QObject. It has the effect of
         // the user dismissing the picker without choosing a file.
         QMetaObject::invokeMethod(picker, "reject");
         EXPECT_TRUE(waitFor([&] { return !picker || !picker->property("visible").toBool(); }, 3s));
         EXPECT_EQ(p.shown("uploadRow"), nullptr);
       }},
      {"composer", "attach → Image, a picture, then its tile's remove",
       "the picker offers images; the picture is uploaded and shows as a tile; the remove takes the tile away", both,
       [](Program& p) {
         // Static, so the directory lasts until the process ends and not just to the end of this
         // row: the upload may read the file after the click has returned. A further run of the
         // row writes over the same picture.
         static QTemporaryDir dir;
         const QString path = dir.filePath("walk-picture.png");
         QImage picture(16, 16, QImage::Format_RGB32);
         picture.fill(Qt::darkCyan);
         ASSERT_TRUE(picture.save(path));
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("attachFilesButton"));
         ASSERT_NE(p.await("attachMenu"), nullptr);
         ASSERT_TRUE(p.click("attachPickImage"));
         QObject* picker = nullptr;
         ASSERT_TRUE(waitFor([&] {
           picker = p.view()->contentItem()->findChild<QObject*>("filePickerDialog");
           return picker && picker->property("visible").toBool();
         }, 5s)) << "no file picker";
         // The same picker serves File and Image, so the name filters are what show that it was
         // opened for pictures.
         EXPECT_TRUE(picker->property("nameFilters").toStringList().join(' ').contains("*.png"))
             << picker->property("nameFilters").toStringList().join(' ').toStdString();
         // The system dialog's own browsing is not walked: the dialog answers with the picture, then closes.
         const auto since = p.mark();
         // The file has to be set before "accepted" is raised, because whoever handles that signal
         // reads the choice from the dialog. Closing comes last, as with a real answer.
         picker->setProperty("selectedFile", QUrl::fromLocalFile(path));
         QMetaObject::invokeMethod(picker, "accepted");
         QMetaObject::invokeMethod(picker, "close");
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/user_uploads"); }, 5s));
         QQuickItem* tile = nullptr;
         ASSERT_TRUE(waitFor([&] {
           tile = firstNamed(p.shown("uploadList"), "attachmentTile_");
           // A tile may be there before its upload has finished, so the wait asks for the uploaded
           // flag as well. Only then are the name, the image flag and the remove button tried.
           return tile && tile->property("isUploaded").toBool();
         }, 10s)) << "no uploaded tile";
         EXPECT_EQ(text(tile, "fileName"), "walk-picture.png");
         EXPECT_TRUE(tile->property("isImage").toBool());
         ASSERT_TRUE(p.click("attachmentRemove"));
         EXPECT_TRUE(p.gone("uploadRow"));
       }},
      {"message menu", "more reactions (+), search, pick", "the picker opens in the menu; the pick is sent to the server", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("moreReactions"));
         QQuickItem* search = p.await("emojiSearch");
         ASSERT_NE(search, nullptr);
         ASSERT_TRUE(p.typeInto(search, "rocket"));
         QQuickItem* rocket = p.await("rocket");
         ASSERT_NE(rocket, nullptr);
         const auto since = p.mark();
         p.click(rocket);
         // The emoji's name is required in the request, so a reaction other than the one searched
         // for would not pass.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/reactions", "rocket"); }, 5s));
         EXPECT_TRUE(p.gone("messageContextMenu"));
       }},
      {"message", "someone's reaction chip, twice",
       "the first tap adds my reaction to theirs on the server, the second takes it back; the chip shows whose it is",
       both,
       [](Program& p) {
         const QString words = QStringLiteral("chip for the walk");
         const qint64 id = p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                                     {"type", "private"},
                                                     {"to", QJsonArray{"iago@tavrel.test"}},
                                                     {"content", "<p>" + words + "</p>"}});
         // Othello reacts to his own message first, so the chip exists and is not mine when the
         // walk begins. His heart also keeps the chip in place after mine is taken back; without
         // it there would be no chip left to check in the second pass.
         const auto added = p.server().call("POST", "/devserver/reactions",
                                            {{"user", "othello@tavrel.test"}, {"message_id", id},
                                             {"emoji_name", "heart"}, {"emoji_code", "2764-fe0f"}});
         ASSERT_EQ(added.status, 200) << added.body.toStdString();
         // Waits until the chat list shows the new words, so the chat is opened only after the
         // program has received the message.
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         openExact(p, "Othello Moreau");
         // Earlier rows may leave older unread messages: the chat then opens at them.
         if (p.shown("scrollToBottomButton")) {
           ASSERT_TRUE(p.click("scrollToBottomButton"));
         }
         QQuickItem* chip = nullptr;
         ASSERT_TRUE(waitFor([&] { return (chip = firstNamed(messageWith(p, words), "reactionChip_heart")) != nullptr; }, 10s));
         ASSERT_FALSE(chip->property("mine").toBool());
         const QString path = QStringLiteral("/messages/%1/reactions").arg(id);
         // The first pass expects a POST and a chip marked as mine, the second a DELETE and a chip
         // no longer mine. The passes cannot be swapped, as there is nothing to take back until
         // the first has added it.
         for (const bool mine : {true, false}) {
           SCOPED_TRACE(mine ? "add" : "take back");
           const auto since = p.mark();
           // Two quick clicks on a message are a double click (a reply): the person waits between taps.
           QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
           // The chip is looked up again before each tap and each check, because a change in the
           // reactions may rebuild the row and leave an older pointer stale.
           p.click(firstNamed(messageWith(p, words), "reactionChip_heart"));
           EXPECT_TRUE(waitFor([&] { return p.requested(since, mine ? "POST" : "DELETE", path, "heart"); }, 5s));
           EXPECT_TRUE(waitFor([&] {
             QQuickItem* shown = firstNamed(messageWith(p, words), "reactionChip_heart");
             return shown && shown->property("mine").toBool() == mine;
           }, 5s));
         }
       }},
      {"composer", "the field's menu (secondary click): Cut, Paste, Bold",
       "Cut takes the selected text to the clipboard, Paste brings it back, Bold wraps the selection in bold markup",
       both,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         clearComposer(p, field);
         const QString words = QStringLiteral("menu words");
         ASSERT_TRUE(p.typeInto(field, words));
         // One trip through the field's menu: open it, press the entry, see it close. Entry 1 is
         // Cut, 2 is Paste and 3 is Bold. The steps feed each other, as Paste brings back what Cut
         // put on the clipboard and Bold wraps what Paste brought back.
         const auto pick = [&](const char* entry) {
           p.click(field, Qt::RightButton);
           ASSERT_NE(p.await("messageInputContextMenu"), nullptr);
           ASSERT_TRUE(p.click(entry));
           EXPECT_TRUE(p.gone("messageInputContextMenu"));
         };
         p.key(Qt::Key_A, Qt::ControlModifier);
         pick("contextMenuEntry_1");
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
         EXPECT_EQ(QGuiApplication::clipboard()->text(), words);
         pick("contextMenuEntry_2");
         EXPECT_TRUE(waitFor([&] { return text(field) == words; }, 2s)) << text(field).toStdString();
         // Pasting leaves the caret after the text with nothing selected, so everything is
         // selected again before Bold. The result is then "**menu words**", with the markup around
         // all of it.
         p.key(Qt::Key_A, Qt::ControlModifier);
         pick("contextMenuEntry_3");
         EXPECT_TRUE(waitFor([&] { return text(field) == "**" + words + "**"; }, 2s)) << text(field).toStdString();
         clearComposer(p, field);
       }},
      {"message menu", "Viewed by → Cancel; Forward → Cancel", "each dialog closes with its Cancel, nothing kept", both,
       [](Program& p) {
         openDirect(p, "Othello");
         for (const auto& [action, dialog, cancel] : std::vector<std::tuple<QString, QString, QString>>{
                  {"actionViewedBy", "messageReadersModal", "readersCancel"},
                  {"actionForward", "forwardMessageDialog", "forwardCancel"}}) {
           SCOPED_TRACE(cancel.toStdString());
           openMessageMenu(p);
           ASSERT_TRUE(p.click(action));
           ASSERT_NE(p.await(dialog), nullptr);
           ASSERT_TRUE(p.click(cancel));
           EXPECT_TRUE(p.gone(dialog));
         }
         // Checked after both dialogs, with the forward one last: opening it from the menu must
         // not leave the message waiting to be forwarded once Cancel is pressed.
         EXPECT_EQ(p.shown("forwardHeader"), nullptr);
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
       }},
      {"message menu", "Forward → a chat, then the forward bar's close",
       "that chat opens with the message to forward in the composer's bar; its close drops it", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionForward"));
         ASSERT_NE(p.await("forwardMessageDialog"), nullptr);
         ASSERT_TRUE(p.typeInto(p.await("forwardSearch"), "Desdemona"));
         // The list settles on the one chat found before the press.
         QQuickItem* chat = nullptr;
         ASSERT_TRUE(waitFor([&] {
           QQuickItem* list = p.shown("forwardChatList");
           return list && list->property("count").toInt() == 1 && (chat = firstNamed(list, "forwardChat_")) != nullptr;
         }, 5s));
         // A count of 1 may be reached while the list is still replacing its rows, so there is a
         // short pause and the row to click is looked up again instead of using the pointer found
         // during the wait.
         QTest::qWait(300);
         chat = firstNamed(p.shown("forwardChatList"), "forwardChat_");
         ASSERT_NE(chat, nullptr);
         p.click(chat);
         EXPECT_TRUE(p.gone("forwardMessageDialog"));
         // The message to forward is kept in the select cubit while the dialog closes and the
         // other chat opens. The count stays 1 until the bar is closed and must be 0 after that.
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
         // The chat is recognised by the user id among its members, not by its title, so a chat
         // that merely has a similar name would not pass.
         const qint64 desdemona = p.server().user("desdemona@tavrel.test").userId;
         EXPECT_TRUE(waitFor([&] {
           auto* chat = holder<ChatCubit>();
           return chat && chat->state().memberIds && chat->state().memberIds->contains(desdemona);
         }, 5s)) << "not in the chat picked";
         ASSERT_NE(p.await("forwardHeader"), nullptr);
         // Narrow, the chat's page replaces the one the message was in: the bar of the page that stays.
         QTest::qWait(800);
         ASSERT_TRUE(p.click("forwardClose"));
         EXPECT_TRUE(p.gone("forwardHeader"));
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
       }},
      {"message menu", "Forward → a channel's topics unfolded → a topic, then the forward bar's close",
       "that topic opens with the message to forward in the composer's bar; its close drops it", both,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionForward"));
         ASSERT_NE(p.await("forwardMessageDialog"), nullptr);
         ASSERT_TRUE(p.typeInto(p.await("forwardSearch"), "general"));
         ASSERT_TRUE(waitFor([&] {
           QQuickItem* list = p.shown("forwardChatList");
           return list && list->property("count").toInt() == 1;
         }, 5s));
         QTest::qWait(300);
         // Topics are not listed until their channel is unfolded. The search has first narrowed
         // the list to one entry, so there is only one unfold button to press.
         ASSERT_TRUE(p.click("forwardUnfold"));
         QQuickItem* topic = p.await("forwardTopic_welcome");
         ASSERT_NE(topic, nullptr);
         p.click(topic);
         EXPECT_TRUE(p.gone("forwardMessageDialog"));
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
         // Both names are checked, since a topic called "welcome" could exist in another channel,
         // and the right channel with no topic would mean it was opened whole.
         EXPECT_TRUE(waitFor([&] {
           auto* channel = holder<ChannelChatCubit>();
           return channel && channel->channelName() == "general" && channel->topicName() == "welcome";
         }, 5s)) << "not in the topic picked";
         ASSERT_NE(p.await("forwardHeader"), nullptr);
         QTest::qWait(800);
         ASSERT_TRUE(p.click("forwardClose"));
         EXPECT_TRUE(p.gone("forwardHeader"));
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
       }},
      {"message menu → Forward", "a folder's tab, then All's", "the folder's tab lists only its chats; All's lists every chat again",
       both,
       [](Program& p) {
         makeFolder(p, "walk forward", {"general"});
         // Without its folder on screen there is no second tab to walk, so the row stops here.
         if (!p.shown(folderItem(p))) return;
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionForward"));
         ASSERT_NE(p.await("forwardMessageDialog"), nullptr);
         QQuickItem* list = p.await("forwardChatList");
         ASSERT_NE(list, nullptr);
         int all = 0;
         // More than one chat is needed, or the folder's tab and All's would give the same count
         // and prove nothing. With 12 chats, for example, the count goes from 12 to 1 and back to
         // 12.
         ASSERT_TRUE(waitFor([&] { return (all = list->property("count").toInt()) > 1; }, 5s));
         // Tab 0 is All and tab 1 the folder just made, so the row relies on there being no other
         // folder before it. Deleting the folder at the end keeps that true for a later run.
         ASSERT_TRUE(p.click("forwardFolderTab_1"));
         EXPECT_TRUE(waitFor([&] {
           QQuickItem* chat = firstNamed(list, "forwardChat_");
           return list->property("count").toInt() == 1 && chat && text(firstNamed(chat, "forwardChatTitle")) == "general";
         }, 5s)) << list->property("count").toInt();
         ASSERT_TRUE(p.click("forwardFolderTab_0"));
         EXPECT_TRUE(waitFor([&] { return list->property("count").toInt() == all; }, 5s)) << list->property("count").toInt();
         ASSERT_TRUE(p.click("forwardCancel"));
         EXPECT_TRUE(p.gone("forwardMessageDialog"));
         p.home();
         deleteFolder(p);
       }},
      {"select mode (own message)", "Delete (wide: the footer's button; narrow: its icon)",
       "select mode ends and the message is deleted on the server", both,
       [](Program& p) {
         const QString words = QStringLiteral("walk select delete 5150");
         // Sends a message of its own to delete, so the row does not depend on kMine, which an
         // earlier row has already removed.
         sendToOthello(p, words);
         const qint64 id = idOf(messageWith(p, words));
         openMenuOf(p, words);
         ASSERT_TRUE(p.click("actionSelect"));
         ASSERT_NE(p.await("messagesSelectFooter"), nullptr);
         const auto since = p.mark();
         ASSERT_TRUE(p.click(p.narrow() ? "footerDeleteIcon" : "footerDelete"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", QStringLiteral("/messages/%1").arg(id)); }, 5s));
         EXPECT_TRUE(p.gone("messagesSelectFooter"));
       }},
      {"message menu (own message)", "Edit, then the edit bar's close", "the edit ends; the field is empty and nothing is sent", both,
       [](Program& p) {
         const QString words = QStringLiteral("walk edit close 6120");
         sendToOthello(p, words);
         openMenuOf(p, words);
         ASSERT_TRUE(p.click("actionEdit"));
         ASSERT_NE(p.await("editBanner"), nullptr);
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // Waits for the message's text to arrive in the field. Only then does an empty field
         // after the close show that the edit was dropped, and not that it had never loaded.
         EXPECT_TRUE(waitFor([&] { return text(field) == words; }, 5s));
         const auto since = p.mark();
         ASSERT_TRUE(p.click("editBannerClose"));
         EXPECT_TRUE(p.gone("editBanner"));
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 3s)) << text(field).toStdString();
         // A request that must not happen cannot be waited for, so the row gives a late one 300 ms
         // to turn up before checking that none did.
         QTest::qWait(300);
         EXPECT_FALSE(p.requested(since, "PATCH", "/messages/" + QString::number(idOf(messageWith(p, words)))));
       }},
      {"message menu (own message with a file)", "Edit, the file tile's remove, Send",
       "the edit shows the file as a tile; after its remove the saved message no longer links the file", both,
       [](Program& p) {
         // Sent from another device of mine: the server keeps the Markdown the edit starts from.
         const QString words = QStringLiteral("walk edit attachment 7301");
         const auto sent = p.server().call(
             "POST", "/api/v1/messages",
             {{"type", "private"},
              {"to", "othello@tavrel.test"},
              {"content", "[walk-plan.pdf](/user_uploads/2/4f/walk-plan.pdf) " + words}},
             p.server().user().authorization());
         ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
         // The id comes from the server's own answer, so it is known before the program has shown
         // the message and does not depend on finding it on screen.
         const qint64 id = QJsonDocument::fromJson(sent.body).object().value("id").toInteger();
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         openExact(p, "Othello Moreau");
         // Earlier rows may leave older unread messages: the chat then opens at them.
         if (p.shown("scrollToBottomButton")) {
           ASSERT_TRUE(p.click("scrollToBottomButton"));
         }
         openMenuOf(p, words);
         ASSERT_TRUE(p.click("actionEdit"));
         ASSERT_NE(p.await("editBanner"), nullptr);
         QQuickItem* tile = p.await("editingAttachmentTile");
         ASSERT_NE(tile, nullptr);
         EXPECT_EQ(text(tile, "fileName"), "walk-plan.pdf");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // The edit splits the Markdown in two: the link "[walk-plan.pdf](…)" becomes the tile,
         // and the field holds just "walk edit attachment 7301". The exact comparison shows that
         // no part of the link was left in the text.
         EXPECT_TRUE(waitFor([&] { return text(field) == words; }, 5s)) << text(field).toStdString();
         ASSERT_TRUE(p.click("editingAttachmentRemove"));
         EXPECT_TRUE(p.gone("editingAttachmentTile"));
         const auto since = p.mark();
         ASSERT_TRUE(p.click("submitButton"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), words); }, 5s));
         // No wait is needed, as the line before has already seen the saved edit arrive. The pair
         // says that the words were sent and the link was not.
         EXPECT_FALSE(p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), "walk-plan"));
         EXPECT_TRUE(waitFor([&] {
           QQuickItem* shown = messageWith(p, words);
           return shown && !text(shown, "content").contains("walk-plan");
         }, 5s)) << text(messageWith(p, words), "content").toStdString();
         EXPECT_TRUE(p.gone("editBanner"));
       }},
      {"composer", "a formatting button (bold)", "the field gets the bold markup", wideOnly,
       // Narrow composers have no formatting bar.
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         clearComposer(p, field);
         ASSERT_TRUE(p.click("formattingToggle"));
         ASSERT_TRUE(p.click("format_format_bold"));
         // Nothing is selected in the empty field, so the check asks only that the bold markers
         // appear and not what stands between them.
         EXPECT_TRUE(waitFor([&] { return text(field).contains("**"); }, 3s)) << text(field).toStdString();
         clearComposer(p, field);
         ASSERT_TRUE(p.click("formattingToggle"));
         EXPECT_TRUE(p.gone("formattingToolbar"));
       }},
      {"message", "inline image", "the image viewer opens; Escape closes it", both,
       [](Program& p) {
         openImageViewer(p);
         p.key(Qt::Key_Escape);
         // The viewer is a page on top of the stack and not a popup over the chat, so its closing
         // is seen by the name of the top page changing.
         EXPECT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s));
       }},
      {"message", "video link", "the video viewer opens; its back button closes it", both,
       [](Program& p) {
         openVideoViewer(p);
         ASSERT_TRUE(p.click("videoBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "AuthorizedVideoFullScreenPage"; }, 5s));
       }},
      {"message", "a phone's HEIC photo from a version 9 server",
       "its thumbnail is drawn; the viewer offers the original's download; Escape closes it", both,
       [](Program& p) {
         MultipartBody body;
         body.files.append(MultipartFile{"file", "IMG_0001.heic", "image/heic", heicBytes(4032, 3024), {}});
         // The photo is uploaded with the program's own HTTP client, taken from its container, so
         // it goes to the server and account the program is signed in to. The await blocks the row
         // until the answer with the file's address is in.
         auto posting = Container::instance().get<HttpClient>()->post("/user_uploads", RequestBody::fromMultipart(body));
         const QString href = testing_support::await(std::move(posting)).json.toObject().value("url").toString();
         ASSERT_TRUE(href.startsWith("/user_uploads/")) << href.toStdString();
         const auto sent = p.server().call("POST", "/api/v1/messages",
                                           {{"type", "stream"}, {"to", "design"}, {"topic", "icon set"},
                                            {"content", "[IMG_0001.heic](" + href + ")"}},
                                           p.server().user().authorization());
         ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
         openTopic(p, "design", "icon set");
         QQuickItem* photo = nullptr;
         // The photo is forgotten at the start of each pass, so a row since reused for another
         // picture is not kept. It counts as ready when it has a height and has stopped loading;
         // the address is compared by its end, as it may begin with the server's own.
         ASSERT_TRUE(waitFor([&] {
           photo = nullptr;
           for (QQuickItem* image : p.allShown(QStringLiteral("authorizedImage"))) {
             if (text(image, "originalUrl").endsWith(href)) photo = image;
           }
           return photo && photo->height() > 0 && !photo->property("loading").toBool();
         }, 10s));
         // The chat must show the server's converted thumbnail and not the original file. The two
         // flags after it tell that the drawing neither failed nor met a format it could not read.
         EXPECT_TRUE(text(photo, "imageUrl").contains("/user_uploads/thumbnail/")) << text(photo, "imageUrl").toStdString();
         EXPECT_FALSE(photo->property("failed").toBool());
         EXPECT_FALSE(photo->property("unreadable").toBool());
         const qsizetype since = p.mark();
         p.click(photo);
         ASSERT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
         EXPECT_NE(p.await("imageDownloadOffer", 10s), nullptr);
         // Waiting for the download offer first gives the viewer time to ask for the original, so
         // this is checked at once. The thumbnail's request cannot satisfy it, since
         // "/user_uploads/thumbnail/" comes before the rest of its path.
         EXPECT_TRUE(p.requested(since, "GET", href));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s));
       }},
      {"image viewer", "back button", "the viewer closes", both,
       [](Program& p) {
         openImageViewer(p);
         ASSERT_TRUE(p.click("imageBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s));
       }},
      {"video viewer", "play/pause, then a tap on the picture", "each toggles between playing and paused", both,
       [](Program& p) {
         openVideoViewer(p);
         // The controls get a longer wait, as they may come only after the video has begun to
         // load.
         QQuickItem* play = p.await("videoPlayPause", 10s);
         ASSERT_NE(play, nullptr);
         // The icon at the start is the reference, so the row works whether the video opens
         // playing or paused. The button must change the icon and the tap on the picture must
         // bring the first one back.
         const QString before = text(play, "iconName");
         p.click(play);
         EXPECT_TRUE(waitFor([&] { return text(play, "iconName") != before; }, 5s)) << before.toStdString();
         p.click(p.await("fullVideo"));
         EXPECT_TRUE(waitFor([&] { return text(play, "iconName") == before; }, 5s)) << before.toStdString();
         ASSERT_TRUE(p.click("videoBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "AuthorizedVideoFullScreenPage"; }, 5s));
       }},
  };
}

}  // namespace
}  // namespace e2e
