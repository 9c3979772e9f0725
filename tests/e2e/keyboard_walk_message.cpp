/*
 * Builds the keyboard cases for messages, the composer and the channel's info panel. A case in
 * kwmTwins is a start, a key and an effect: the start brings the app to where the named control
 * can be reached, the key is for that control, and the effect checks the screen, the cubits and
 * the server's request log. Starts are chained from small helpers that open a chat, put the keys
 * on a message and open its menu. What a start learned reaches its effect through one static
 * KwmSeen, so the pair must run in that order with no other start between. The rows that press
 * their own keys are registered by the AddTable constants at the end, while the twins are handed
 * out by kwMessageTwins.
 */
#include "e2e/keyboard_walk.h"

#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messages/messages_select_cubit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

#include "support/await.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The message controls of the pointer walk by keys: the message menu, select mode,
// forwarding, the attach menu, reactions, the readers, Show more and the topic chips.

// Runs one step of a start or an effect; a fatal failure in it ends the caller too.
#define KWM_STEP(call) \
  if (!kwStep([&] { call; })) return

namespace e2e {
namespace {

// What a start saw, for its effect: the message the keys were on and the server's log position.
struct KwmSeen {
  // Stays -1 until a helper has put the keys on a message. kwmSendOwn counts a message as sent
  // once its id is above 0, so the starting value matches no sent message.
  qint64 messageId = -1;
  bool starred = false;
  // Passed to p.requested so that requests logged earlier do not count. It has to be taken after
  // the setup and before the key under test: too early and a request of the setup could satisfy
  // the check, too late and the real one could be missed.
  qsizetype mark = 0;
};

// The same object serves the whole run and nothing resets it between cases. A start therefore has
// to set the fields its effect reads, or the effect sees those of an earlier case. messageId is
// written by kwmKeysOnNewest and kwmUpUntil, so the last of them to run decides which message the
// effect looks at.
KwmSeen& kwmSeen() {
  static KwmSeen seen;
  return seen;
}

// Null when the list is not shown or has no current item. It is asked again at each use instead of
// being kept, since a ListView may destroy and rebuild its delegates as it scrolls or its model
// changes.
QQuickItem* kwmCurrentRow(Program& p) {
  QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
  return list ? list->property("currentItem").value<QQuickItem*>() : nullptr;
}

// The message item of the current row.
QQuickItem* kwmCurrentMessage(Program& p) {
  // The row carries its message item in a property. Where that is empty the answer is null, so
  // callers test it before they read from it, as kwmUpUntil does on each check.
  QQuickItem* row = kwmCurrentRow(p);
  return row ? row->property("message").value<QQuickItem*>() : nullptr;
}

// Effects find their message again by id, because the item seen by the start may have been
// replaced by the time the key has done its work. Null means it is not on screen now, which the
// waiting conditions read as "not yet".
QQuickItem* kwmShownMessage(Program& p, qint64 id) {
  for (QQuickItem* item : p.allShown(QStringLiteral("messageItem"))) {
    if (item->property("messageId").toLongLong() == id) return item;
  }
  return nullptr;
}

// The keys on the messages, by Tab from wherever they are, on the newest one (End).
void kwmKeysOnNewest(Program& p) {
  // Run this once the chat is open. It ends with the newest message current and its id in kwmSeen,
  // which is the footing that kwmUpUntil and kwmMenuByKeys start from.
  QQuickItem* list = p.await(QStringLiteral("messagesListView"));
  ASSERT_NE(list, nullptr);
  // The list itself, not a button of its current row.
  QStringList inside;
  // The list can report active focus while a control inside its current row holds it. So the
  // focused item is looked at too: the list itself counts, as does an inner item that is no Tab
  // stop, but a Tab stop inside the row does not, because Return there would press that button and
  // not open the message's menu.
  const auto onList = [&] {
    QQuickItem* focused = kwFocused(p);
    if (!list->hasActiveFocus() || !focused) return false;
    if (focused == list || !focused->activeFocusOnTab()) return true;
    // Records the stops passed inside the list, by name and class, so that a failure tells whether
    // Tab got stuck among a row's buttons or never came to the list at all.
    inside << kwFocusName(p) + "/" + focused->metaObject()->className();
    return false;
  };
  // The limit of 80 presses keeps a broken Tab chain from looping for ever.
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, onList, 80))
      << "Tab never reached the messages; at " << kwFocusName(p).toStdString() << "; in the list: " << inside.join(", ").toStdString();
  // The newest message is index 0 of this list, so End has to lead to index 0, not to count - 1.
  // The wait also asks for the current message item, because the next line reads its id without a
  // null check.
  p.key(Qt::Key_End);
  ASSERT_TRUE(waitFor([&] { return list->property("currentIndex").toInt() == 0 && kwmCurrentMessage(p); }, 3s));
  kwmSeen().messageId = kwmCurrentMessage(p)->property("messageId").toLongLong();
}

// The keys on the composer's field by Tab, as a person would put them there.
QQuickItem* kwmKeysOnField(Program& p) {
  QQuickItem* field = p.await(QStringLiteral("messageField"));
  if (!field) return nullptr;
  // A gtest ASSERT can only be used in a function that returns void. This one returns the field,
  // so it records the failure with ADD_FAILURE and gives null, and the callers assert on the
  // result.
  if (!kwTabTo(p, QStringLiteral("messageField"))) {
    ADD_FAILURE() << "Tab never reached the composer; at " << kwFocusName(p).toStdString();
    return nullptr;
  }
  return field;
}

// Up from the current message until `holds` is true of it.
void kwmUpUntil(Program& p, const std::function<bool(QQuickItem*)>& holds, int presses = 30) {
  // The current message is fetched afresh for each check and tested for null before `holds` sees
  // it, so the predicates can use their argument directly. With the default limit the wanted
  // message must be within 30 presses of where the keys are.
  ASSERT_TRUE(kwPress(p, Qt::Key_Up, [&] { return kwmCurrentMessage(p) && holds(kwmCurrentMessage(p)); }, presses))
      << "no such message above";
  // Replaces the id that kwmKeysOnNewest stored. From here on the effect's path, such as
  // /messages/<id>/reactions, and the deletion in kwmThenDrop refer to the message found here.
  kwmSeen().messageId = kwmCurrentMessage(p)->property("messageId").toLongLong();
}

// The current message's menu by Enter, with the keys on its first entry.
void kwmMenuByKeys(Program& p) {
  // Needs the keys on the message list with the wanted message current. Waiting for the focus on
  // the first entry matters: a Tab sent before the menu has taken the keys could move the focus in
  // the page behind it.
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await(QStringLiteral("messageContextMenu"), 3s), nullptr);
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("actionViewedBy")); }, 2s)) << kwFocusName(p).toStdString();
}

// An entry of the open menu by Tab, then Enter.
void kwmMenuEntry(Program& p, const char* entry) {
  // A missing ring is a plain EXPECT, so the entry is still pressed and the case goes on to show
  // whether the action itself works. An entry that Tab cannot reach is fatal, since Return would
  // then press something else.
  ASSERT_TRUE(kwTabTo(p, QLatin1String(entry), 20)) << "Tab never reached " << entry << "; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << entry;
  p.key(Qt::Key_Return);
}

// A direct chat opened by keys: the chat list by Tab, Down to the chat of that title, Enter.
void kwmOpenDirectByKeys(Program& p, const QString& name) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats; at " << kwFocusName(p).toStdString();
  // Home first, so that going Down can meet the row wherever the keys were before.
  p.key(Qt::Key_Home);
  const auto there = [&] {
    QQuickItem* row = kwCurrent(list);
    // A channel could bear the same title as a person, so channel rows are passed over.
    return row && !row->property("isChannel").toBool() && row->property("displayTitle").toString() == name;
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, there, 40)) << "no row " << name.toStdString() << "; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await(QStringLiteral("chatView")), nullptr);
  // The chat view alone is not enough: kwmKeysOnNewest needs a current message, so a first message
  // item is awaited as well, for up to 10 seconds while history loads.
  ASSERT_NE(p.await(QStringLiteral("messageItem"), 10s), nullptr);
}

// The newest message of Othello's chat with its menu open by keys.
void kwmNewestMenu(Program& p) {
  KWM_STEP(kwmOpenDirectByKeys(p, QStringLiteral("Othello Moreau")));
  KWM_STEP(kwmKeysOnNewest(p));
  const QQuickItem* message = kwmCurrentMessage(p);
  // Star and mark are read before the menu opens. The star's effect compares against this value,
  // and requests are counted from this mark, so what loading the chat sent is left out.
  kwmSeen().starred = message->property("isStarred").toBool();
  kwmSeen().mark = p.mark();
  kwmMenuByKeys(p);
}

// Sends `words` to Othello by keys and leaves the keys on that message.
void kwmSendOwn(Program& p, const QString& words) {
  kwInOthello(p);
  QQuickItem* field = kwmKeysOnField(p);
  ASSERT_NE(field, nullptr);
  // A draft left in the field by an earlier case would be sent along with the words, so the field
  // is emptied first, and the text is compared for equality before Return.
  p.key(Qt::Key_A, Qt::ControlModifier);
  p.key(Qt::Key_Delete);
  p.type(words);
  ASSERT_TRUE(waitFor([&] { return text(field) == words; }, 2s)) << text(field).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* item : p.allShown(QStringLiteral("messageItem"))) {
      // The text alone does not prove the message was sent. An item counts only with an id above
      // 0, and that id is needed later for the DELETE and PATCH paths and for kwmThenDrop.
      if (text(item, "content").contains(words) && item->property("messageId").toLongLong() > 0) return true;
    }
    return false;
  }, 10s)) << "never sent";
  // Goes to the newest message and then up to the one with these words, so a message that arrived
  // in the meantime does not become the one acted on. Callers pass words of their own, such as
  // "keys select delete 5251", to keep their messages apart.
  KWM_STEP(kwmKeysOnNewest(p));
  KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return text(m, "content").contains(words); }));
}

// Select mode by keys: the message's menu, Select.
void kwmSelectByKeys(Program& p) {
  KWM_STEP(kwmMenuByKeys(p));
  KWM_STEP(kwmMenuEntry(p, "actionSelect"));
  ASSERT_NE(p.await(QStringLiteral("messagesSelectFooter")), nullptr);
  // Select takes the message it was called on with it, so the count is 1 at once and not 0.
  ASSERT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
}

// Start for the controls of select mode: the footer and the app bar's Cancel. It leaves one
// message selected, and the effects have to leave select mode again.
void kwmNewestSelected(Program& p) {
  KWM_STEP(kwmOpenDirectByKeys(p, QStringLiteral("Othello Moreau")));
  KWM_STEP(kwmKeysOnNewest(p));
  kwmSelectByKeys(p);
}

// The forward dialog by keys from the newest message's menu; `search` typed into its field.
std::function<void(Program&)> kwmForwardDialog(const QString& search, int found = 1) {
  // Captures by copy, because the returned function runs long after `search` and `found` have gone
  // out of scope.
  return [=](Program& p) {
    KWM_STEP(kwmNewestMenu(p));
    KWM_STEP(kwmMenuEntry(p, "actionForward"));
    ASSERT_NE(p.await(QStringLiteral("forwardMessageDialog")), nullptr);
    // With no search text the dialog is left as it opened, its whole list showing. forwardCancel
    // and forwardFolderTab_1 start from there.
    if (search.isEmpty()) return;
    ASSERT_TRUE(kwTabTo(p, QStringLiteral("forwardSearch"), 20)) << kwFocusName(p).toStdString();
    p.type(search);
    ASSERT_TRUE(waitFor([&] {
      QQuickItem* list = p.shown(QStringLiteral("forwardChatList"));
      // Waits for the exact count as well as for a row. Before the filter has taken effect the
      // list still holds its other chats, and a later key could then pick the wrong one. For
      // "Desdemona" the list has to shrink to one entry.
      return list && list->property("count").toInt() == found && firstNamed(list, QStringLiteral("forwardChat_"));
    }, 5s)) << "the search found other than " << found;
  };
}

// The composer's forward or reply bar, closed by keys: the forward is dropped.
void kwmCloseForwardBar(Program& p) {
  // Narrow, the page the message was in may still be leaving: one bar once it has gone.
  ASSERT_TRUE(waitFor([&] { return p.allShown(QStringLiteral("forwardHeader")).size() == 1; }, 5s));
  kwThen(p, "forwardClose", [&] { return !p.shown(QStringLiteral("forwardHeader")); });
  // The forwarded message stays selected while the bar is open, so closing the bar has to empty
  // the selection too. Otherwise the next case would start with a message still picked.
  EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
}

// The message's menu again by keys, `entry`, Enter: the reaction it gave is taken back.
void kwmTakeBack(Program& p, const char* entry, const QString& emoji) {
  QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
  ASSERT_NE(list, nullptr);
  // The reaction just given closed a menu or a picker. The focus must be back on the list before
  // Return is pressed again, or Return would go to whatever has the keys meanwhile.
  ASSERT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
  const auto since = p.mark();
  KWM_STEP(kwmMenuByKeys(p));
  KWM_STEP(kwmMenuEntry(p, entry));
  // Both sides are wrapped as QLatin1String so that the characters are compared; two bare const
  // char pointers would compare by address. Only this entry needs the search and the grid, so
  // `emoji` goes unused for a quick reaction, and its caller passes an empty string.
  if (QLatin1String(entry) == QLatin1String("moreReactions")) {
    ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("emojiSearch")); }, 3s)) << kwFocusName(p).toStdString();
    p.type(emoji);
    ASSERT_NE(p.await(emoji), nullptr);
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Return);
  }
  // Giving the same reaction a second time has to remove it, so a DELETE is expected where the
  // first round sent a POST. This leaves the message as the case found it, ready for the next one.
  EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", QStringLiteral("/messages/%1/reactions").arg(kwmSeen().messageId)); }, 5s))
      << "the reaction stayed";
}

// The file picker the composer opened.
QObject* kwmFilePicker(Program& p) {
  QObject* picker = nullptr;
  waitFor([&] {
    // The dialog is looked up in the QObject tree under the window's content and typed as QObject,
    // since it is handled only through its properties and signals here.
    picker = p.view()->contentItem()->findChild<QObject*>(QStringLiteral("filePickerDialog"));
    return picker && picker->property("visible").toBool();
  }, 5s);
  // The wait's result is not used, so visibility is tested again: after a timeout the picker may
  // exist yet be hidden, and the caller then gets null and reports that no picker opened.
  return picker && picker->property("visible").toBool() ? picker : nullptr;
}

// The attach menu by keys from the composer, the keys on its first entry.
void kwmAttachMenu(Program& p) {
  kwInOthello(p);
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("attachFilesButton"), 20)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await(QStringLiteral("attachMenu")), nullptr);
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("attachPickFile")); }, 2s)) << kwFocusName(p).toStdString();
}

// The chat list with the keys on the channel of that title (wide: its topics unfolded).
void kwmKeysOnChannel(Program& p, const QString& title) {
  // A search left in the field narrows the chat list, and the channel might not be in it. The
  // search is cleared first, by keys like the rest.
  if (p.shown(QStringLiteral("clearSearch"))) {
    ASSERT_TRUE(kwTabTo(p, QStringLiteral("clearSearch"))) << "Tab never reached the search's clear; at " << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.gone(QStringLiteral("clearSearch")));
  }
  QQuickItem* list = p.await(QStringLiteral("messengerChatList"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return list->hasActiveFocus(); }, 80)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Home);
  // Read anew after each press, since the current item changes with every step Down and is null
  // while the list has none.
  const auto current = [&] { return list->property("currentItem").value<QQuickItem*>(); };
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] {
    return current() && current()->property("isChannel").toBool() && current()->property("displayTitle").toString() == title;
  }, 40)) << "no row " << title.toStdString();
}

// The effect, then the message the keys were on goes from the server: the pointer walk's
// rows after these look for older messages of the same chat on its first screen.
std::function<void(Program&)> kwmThenDrop(std::function<void(Program&)> effect) {
  return [=](Program& p) {
    // kwStep keeps a fatal failure of the effect inside this call, so the deletion below runs even
    // when a check in the effect has failed.
    kwStep([&] { effect(p); });
    // The id is read after the effect has run, not when the function was made. An effect that
    // moves the keys with kwmUpUntil or kwmKeysOnNewest would therefore change which message is
    // deleted.
    const auto dropped = p.server().call("POST", "/devserver/delete_message", {{"message_id", kwmSeen().messageId}});
    EXPECT_EQ(dropped.status, 200) << dropped.body.toStdString();
  };
}


// The composer with `words` in it, all selected, and its menu by the menu key or Shift+F10:
// the keys on its first entry.
void kwmFieldMenu(Program& p, const QString& words, int key, Qt::KeyboardModifiers mods = {}) {
  QQuickItem* field = kwmKeysOnField(p);
  ASSERT_NE(field, nullptr);
  // Empty `words` means keep what the field holds. The contextMenuEntry_1 effect relies on this to
  // run several menus over the same text, each working on the result of the one before.
  if (!words.isEmpty() && text(field) != words) {
    kwClearField(p, field);
    p.type(words);
    ASSERT_TRUE(waitFor([&] { return text(field) == words; }, 2s)) << text(field).toStdString();
  }
  // Selects the whole text just before the menu key, so that the entries act on all of it. Typing
  // or moving the cursor after this would undo the selection.
  p.key(Qt::Key_A, Qt::ControlModifier);
  p.key(key, mods);
  ASSERT_NE(p.await(QStringLiteral("messageInputContextMenu"), 3s), nullptr);
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("contextMenuEntry_0")); }, 2s)) << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on the first entry";
}

// The emoji area by keys from Othello's composer, `search` typed into its search, Down into the grid.
void kwmEmojiGrid(Program& p, const QString& search, const QString& emoji) {
  kwInOthello(p);
  QQuickItem* field = p.await(QStringLiteral("messageField"));
  ASSERT_NE(field, nullptr);
  // The emojiTone_2 effect compares the field for equality with the picked emoji, so nothing may
  // be left in it from before.
  kwClearField(p, field);
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("toggleEmojiKeyboardButton"), 20)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Space);
  QQuickItem* area = p.await(QStringLiteral("emojiArea"));
  ASSERT_NE(area, nullptr);
  // The area exists before it has its size. Waiting for a height above 50 lets it unfold first, so
  // that the Tabs that follow find the search inside it.
  ASSERT_TRUE(waitFor([&] { return area->height() > 50; }, 3s));
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("emojiSearch"), 20)) << kwFocusName(p).toStdString();
  p.type(search);
  ASSERT_NE(p.await(emoji), nullptr);
  p.key(Qt::Key_Down);
  QQuickItem* grid = p.await(QStringLiteral("emojiGrid"));
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(waitFor([&] { return grid->hasActiveFocus(); }, 2s)) << kwFocusName(p).toStdString();
  const auto current = [&] {
    auto* cell = grid->property("currentItem").value<QQuickItem*>();
    // Cells name themselves with underscores, while callers pass the shown name: "waving_hand"
    // becomes "waving hand" before the comparison. With no current cell the result is an empty
    // string, which matches no emoji asked for.
    return cell ? cell->property("name").toString().replace('_', ' ') : QString();
  };
  // The search may find several emoji, so Right goes on to the wanted cell instead of taking the
  // first one.
  ASSERT_TRUE(kwPress(p, Qt::Key_Right, [&] { return current() == emoji; }, 10)) << current().toStdString();
}

// The conversation's ⋮ menu by keys: Tab to it, Space; the keys on its first entry.
void kwmHeaderMenu(Program& p) {
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("moreButton"))) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Space);
  ASSERT_NE(p.await(QStringLiteral("chatContextMenu")), nullptr);
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("menuAddToFolder")); }, 2s)) << kwFocusName(p).toStdString();
}

// Makes a start out of any function that opens a conversation. The same menu can thus be tried in
// a topic, in a whole channel and in a direct chat.
std::function<void(Program&)> kwmHeaderMenuIn(const std::function<void(Program&)>& open) {
  return [=](Program& p) {
    KWM_STEP(open(p));
    // Taken after the conversation is open, so a request that opening it sent, for instance one
    // that marks messages as read, cannot stand in for the one the menu entry has to send.
    kwmSeen().mark = p.mark();
    kwmHeaderMenu(p);
  };
}

// The channel's info panel by keys (its title, Enter), its members loaded.
void kwmChannelPanel(Program& p, const QString& channel, const QString& topic, bool members = true) {
  KWM_STEP(openTopic(p, channel, topic));
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("channelAppBarTitle"))) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::channelInfo; }, 3s));
  // The row that makes the members' load fail passes false, since waiting for a member here would
  // then end it before it got to the error.
  if (!members) return;
  ASSERT_TRUE(waitFor([&] { return firstNamed(p.shown(QStringLiteral("channelMembersList")), "channelMember_") != nullptr; }, 10s))
      << "no members";
}

// A HEIC photo posted to design / icon set, its message's picture opened by keys: the viewer
// offers the original's download.
void kwmHeicViewer(Program& p) {
  // The file is uploaded first because the message's content has to link to the url in the answer.
  // The upload goes through the app's own HttpClient, taken from the container, and the message is
  // posted straight to the server under the user's authorization.
  MultipartBody body;
  body.files.append(MultipartFile{"file", "IMG_0002.heic", "image/heic", heicBytes(4032, 3024), {}});
  auto posting = Container::instance().get<HttpClient>()->post("/user_uploads", RequestBody::fromMultipart(body));
  const QString href = testing_support::await(std::move(posting)).json.toObject().value("url").toString();
  // An answer without a url gives an empty string. This check then ends the start before a message
  // with an empty link is posted.
  ASSERT_TRUE(href.startsWith("/user_uploads/")) << href.toStdString();
  const auto sent = p.server().call("POST", "/api/v1/messages",
                                    {{"type", "stream"}, {"to", "design"}, {"topic", "icon set"},
                                     {"content", "[IMG_0002.heic](" + href + ")"}},
                                    p.server().user().authorization());
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  KWM_STEP(openTopic(p, QStringLiteral("design"), QStringLiteral("icon set")));
  const auto photo = [&](QQuickItem* m) -> QQuickItem* {
    QQuickItem* image = firstNamed(m, "authorizedImage");
    // Three things have to hold: the message has an image, its original is the file just uploaded,
    // and it has finished loading. endsWith is used so that originalUrl may also carry the
    // server's address before the path. The topic has other pictures, and without the url test one
    // of them could be opened.
    return image && text(image, "originalUrl").endsWith(href) && !image->property("loading").toBool() ? image : nullptr;
  };
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* m : p.allShown(QStringLiteral("messageItem"))) {
      if (photo(m)) return true;
    }
    return false;
  }, 10s)) << "the photo never loaded";
  // Only now do the keys move, when the photo is known to be loaded. The id stored by the
  // kwmUpUntil below is the one that the imageDownloadTile effect deletes.
  KWM_STEP(kwmKeysOnNewest(p));
  // A Tab stop once its row is the keys' row.
  KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return photo(m) && photo(m)->activeFocusOnTab(); }));
  ASSERT_TRUE(kwTabTo(p, QStringLiteral("authorizedImage"), 10)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
  // The offer of a download is what sets this picture apart from one the viewer can show, so the
  // start waits for it before the tile is pressed.
  ASSERT_NE(p.await(QStringLiteral("imageDownloadOffer"), 10s), nullptr);
}

// The table of controls. An entry holds the control's name, the window widths it applies to, a
// start, the key and an effect. A name is no unique key: menuReadAll is there twice, once for a
// channel with Return and once for a direct chat with Space. The tables as a whole mix Return and
// Space, so that both ways of pressing a control are tried.
std::vector<KwTwin> kwmTwins() {
  const auto reactionSent = [](const char* emoji) {
    return [=](Program& p) {
      EXPECT_TRUE(waitFor([&] {
        // kwmSeen is read when the check runs, not when reactionSent is called, so the id is that
        // of the current case. `emoji` is kept as a bare pointer, which holds good because callers
        // pass string literals.
        return p.requested(kwmSeen().mark, "POST", QStringLiteral("/messages/%1/reactions").arg(kwmSeen().messageId),
                           QLatin1String(emoji));
      }, 5s)) << "nothing sent";
      EXPECT_TRUE(p.gone(QStringLiteral("messageContextMenu")));
    };
  };
  const auto selectEnds = [](Program& p) {
    // Shared by the two ways of cancelling select mode. The footer must go and the selection must
    // be empty, since a hidden footer with a message still selected would leak into the next case.
    EXPECT_TRUE(p.gone(QStringLiteral("messagesSelectFooter")));
    EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
  };
  return {
      {"actionCopy", both,
       [](Program& p) {
         // A known text goes on the clipboard first. Without it a copy left by an earlier case
         // could pass for a fresh one.
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         kwmNewestMenu(p);
       },
       Qt::Key_Return,
       [](Program& p) {
         QQuickItem* message = kwmShownMessage(p, kwmSeen().messageId);
         ASSERT_NE(message, nullptr);
         EXPECT_TRUE(waitFor([&] {
           const QString copied = QGuiApplication::clipboard()->text();
           // Only the first 12 characters are looked for in the message's content, so differences
           // further on, such as markup between two lines, do not matter. The test for empty text
           // is needed because contains is true for an empty string.
           return copied != QLatin1String("before") && !copied.isEmpty() && text(message, "content").contains(copied.left(12));
         }, 5s)) << QGuiApplication::clipboard()->text().toStdString();
       }},
      {"actionForward", both, kwmNewestMenu, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await(QStringLiteral("forwardMessageDialog")), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
         ASSERT_NE(list, nullptr);
         // After Escape the keys have to return to the messages; if they were lost, a person
         // without a pointer would have to Tab through the window again.
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
       }},
      {"actionStar", both, kwmNewestMenu, Qt::Key_Space,
       [](Program& p) {
         // A copy, so the star's first state and the mark stay fixed while the menu is opened a
         // second time below.
         const KwmSeen seen = kwmSeen();
         EXPECT_TRUE(waitFor([&] { return p.requested(seen.mark, "POST", "/messages/flags", "starred"); }, 5s));
         const auto starred = [&] {
           QQuickItem* message = kwmShownMessage(p, seen.messageId);
           // Empty while the message is not on screen. An empty optional equals neither true nor
           // false, so both waits go on until the message can really be read. For a message not
           // starred at the start, the first wait is for true and the second for false.
           return message ? std::optional<bool>(message->property("isStarred").toBool()) : std::nullopt;
         };
         ASSERT_TRUE(waitFor([&] { return starred() == !seen.starred; }, 5s));
         // Back as it was, by the same keys.
         KWM_STEP(kwmMenuByKeys(p));
         KWM_STEP(kwmMenuEntry(p, "actionStar"));
         EXPECT_TRUE(waitFor([&] { return starred() == seen.starred; }, 5s));
       }},
      {"actionSelect", both, kwmNewestMenu, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await(QStringLiteral("messagesSelectFooter")), nullptr);
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
         kwThen(p, "selectAppBarCancel", [&] { return !p.shown(QStringLiteral("messagesSelectFooter")); });
       }},
      {"actionOpenInChat", wideOnly,
       [](Program& p) {
         KWM_STEP(openChannel(p, QStringLiteral("general"), QStringLiteral("welcome")));
         // Opening the channel shows its messages from all topics, which the empty topic name
         // proves. The effect waits for a name to appear, so it would mean nothing if one were set
         // already.
         ASSERT_TRUE(holder<ChannelChatCubit>()->topicName().isEmpty());
         KWM_STEP(kwmKeysOnNewest(p));
         kwmMenuByKeys(p);
       },
       Qt::Key_Return,
       [](Program& p) {
         auto* cubit = holder<ChannelChatCubit>();
         EXPECT_TRUE(waitFor([&] { return !cubit->topicName().isEmpty(); }, 5s));
       }},
      {"quickReaction_thumbs_up", both, kwmNewestMenu, Qt::Key_Return,
       [=](Program& p) {
         KWM_STEP(reactionSent("thumbs_up")(p));
         kwmTakeBack(p, "quickReaction_thumbs_up", QString());
       }},
      {"moreReactions", both, kwmNewestMenu, Qt::Key_Return,
       [=](Program& p) {
         // More reactions puts the keys straight into the emoji search, so the name is typed with
         // no Tab before it.
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("emojiSearch")); }, 3s)) << kwFocusName(p).toStdString();
         p.type(QStringLiteral("rocket"));
         ASSERT_NE(p.await(QStringLiteral("rocket")), nullptr);
         p.key(Qt::Key_Down);
         QQuickItem* grid = p.await(QStringLiteral("emojiGrid"));
         ASSERT_NE(grid, nullptr);
         ASSERT_TRUE(waitFor([&] { return grid->hasActiveFocus(); }, 2s)) << kwFocusName(p).toStdString();
         // The ring is drawn by the grid's cell here, so it is looked up by its own name instead
         // of asking kwRingShown.
         EXPECT_NE(firstNamed(grid, QStringLiteral("emojiFocusRing")), nullptr) << "no ring round the cell";
         p.key(Qt::Key_Return);
         KWM_STEP(reactionSent("rocket")(p));
         kwmTakeBack(p, "moreReactions", QStringLiteral("rocket"));
       }},
      {"reactionChip_heart", both,
       [](Program& p) {
         const QString words = QStringLiteral("chip for the keys");
         // The heart is given by the other person, so the chip exists before the keys reach it and
         // is not yet mine. Pressing it then has to add my reaction, and pressing it again has to
         // take away mine alone, which leaves the chip in place.
         const qint64 id = p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                                     {"type", "private"},
                                                     {"to", QJsonArray{"iago@tavrel.test"}},
                                                     {"content", "<p>" + words + "</p>"}});
         const auto added = p.server().call("POST", "/devserver/reactions",
                                            {{"user", "othello@tavrel.test"}, {"message_id", id},
                                             {"emoji_name", "heart"}, {"emoji_code", "2764-fe0f"}});
         ASSERT_EQ(added.status, 200) << added.body.toStdString();
         // The chat list has to show the new message before the chat is opened, which proves that
         // the injected message has reached the app.
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         KWM_STEP(kwmOpenDirectByKeys(p, "Othello Moreau"));
         KWM_STEP(kwmKeysOnNewest(p));
         KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return m->property("messageId").toLongLong() == id; }));
         ASSERT_TRUE(waitFor([&] { return firstNamed(kwmCurrentMessage(p), "reactionChip_heart") != nullptr; }, 10s));
         kwmSeen().mark = p.mark();
       },
       Qt::Key_Space,
       kwmThenDrop([](Program& p) {
         const QString path = QStringLiteral("/messages/%1/reactions").arg(kwmSeen().messageId);
         const auto mine = [&] {
           QQuickItem* chip = firstNamed(kwmShownMessage(p, kwmSeen().messageId), "reactionChip_heart");
           // Empty when the chip or its message is gone. That is neither mine nor not mine, so a
           // chip that vanished cannot pass the last check, which waits for false.
           return chip ? std::optional<bool>(chip->property("mine").toBool()) : std::nullopt;
         };
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "POST", path, "heart"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return mine() == true; }, 5s));
         // The keys stay on the chip, which takes the reaction back.
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "reactionChip_heart"); }, 3s)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         // A second mark for the second press, so the DELETE is looked for only among requests
         // sent after it.
         const auto since = p.mark();
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", path, "heart"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return mine() == false; }, 5s));
       })},
      {"readersCancel", both,
       [](Program& p) {
         KWM_STEP(kwmNewestMenu(p));
         // The menu opens on Viewed by, so Return with no Tab before it opens the readers.
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await(QStringLiteral("messageReadersModal")), nullptr);
         ASSERT_NE(p.await(QStringLiteral("readersCancel")), nullptr);
       },
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("messageReadersModal")));
         QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
         ASSERT_NE(list, nullptr);
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
       }},
      {"forwardCancel", both, kwmForwardDialog(QString()), Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         EXPECT_EQ(p.shown(QStringLiteral("forwardHeader")), nullptr);
         // The message is picked for forwarding only when a chat has been chosen, so after Cancel
         // the selection has to be empty.
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 0);
       }},
      {"forwardChatRow", both, kwmForwardDialog(QStringLiteral("Desdemona")), Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         // Here the count stays at 1: the message goes along to the picked chat in the bar over
         // the composer. kwmCloseForwardBar then drops it, so nothing is sent.
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
         const qint64 desdemona = p.server().user("desdemona@tavrel.test").userId;
         EXPECT_TRUE(waitFor([&] {
           auto* chat = holder<ChatCubit>();
           // The chat is recognised by its members and not by its title. memberIds may not be set
           // yet while the chat is loading, so it is tested before it is searched.
           return chat && chat->state().memberIds && chat->state().memberIds->contains(desdemona);
         }, 5s)) << "not in the chat picked";
         kwmCloseForwardBar(p);
       }},
      {"forwardUnfold", both, kwmForwardDialog(QStringLiteral("general")), Qt::Key_Space,
       [](Program& p) {
         // Space on the channel's unfold control lists its topics inside the dialog. Picking one
         // has to lead to that topic, so channel and topic name are both checked below.
         ASSERT_NE(p.await(QStringLiteral("forwardTopic_welcome")), nullptr);
         KWM_STEP(kwThen(p, "forwardTopic_welcome", [&] { return !p.shown(QStringLiteral("forwardMessageDialog")); }));
         EXPECT_EQ(holder<MessagesSelectCubit>()->selectedCount(), 1);
         EXPECT_TRUE(waitFor([&] {
           auto* channel = holder<ChannelChatCubit>();
           return channel && channel->channelName() == "general" && channel->topicName() == "welcome";
         }, 5s)) << "not in the topic picked";
         kwmCloseForwardBar(p);
       }},
      {"forwardFolderTab_1", both,
       [](Program& p) {
         KWM_STEP(makeFolder(p, QStringLiteral("kw forward"), {QStringLiteral("general")}));
         kwmForwardDialog(QString())(p);
       },
       Qt::Key_Return,
       [](Program& p) {
         // The checks run in a kwStep of their own. A fatal failure, and the return in KWM_STEP,
         // leave only this inner function, so the folder is still deleted at the end and later
         // cases do not find an extra tab.
         kwStep([&] {
           QQuickItem* list = p.await(QStringLiteral("forwardChatList"));
           ASSERT_NE(list, nullptr);
           EXPECT_TRUE(waitFor([&] {
             QQuickItem* chat = firstNamed(list, "forwardChat_");
             // The folder was made with one channel, so its tab has to show exactly one row,
             // titled general. Going back to tab 0 then has to bring more than one, which proves
             // that the tab filters the list and did not just find it short.
             return list->property("count").toInt() == 1 && chat && text(firstNamed(chat, "forwardChatTitle")) == "general";
           }, 5s)) << list->property("count").toInt();
           KWM_STEP(kwThen(p, "forwardFolderTab_0", [&] { return list->property("count").toInt() > 1; }));
           p.key(Qt::Key_Escape);
           EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         });
         p.home();
         deleteFolder(p);
       }},
      {"footerForward", both, kwmNewestSelected, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await(QStringLiteral("forwardMessageDialog")), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         // One Escape may close only the topmost layer. The dialog goes and select mode stays,
         // until it is ended by its own Cancel.
         EXPECT_NE(p.shown(QStringLiteral("messagesSelectFooter")), nullptr) << "Escape ended select mode too";
         kwThen(p, "selectAppBarCancel", [&] { return !p.shown(QStringLiteral("messagesSelectFooter")); });
       }},
      {"footerReply", both, kwmNewestSelected, Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("messagesSelectFooter")));
         QQuickItem* title = p.await(QStringLiteral("forwardTitle"));
         ASSERT_NE(title, nullptr);
         // Reply and forward share one bar, and its title tells them apart. That is why
         // kwmCloseForwardBar serves for the reply as well.
         EXPECT_EQ(text(title), "Reply");
         kwmCloseForwardBar(p);
       }},
      {"footerCancel", wideOnly, kwmNewestSelected, Qt::Key_Return, selectEnds},
      {"selectAppBarCancel", both, kwmNewestSelected, Qt::Key_Space, selectEnds},
      {"footerDelete", wideOnly,
       [](Program& p) {
         KWM_STEP(kwmSendOwn(p, QStringLiteral("keys select delete 5251")));
         // The mark follows the sending, so the log is searched from the deletion on.
         // kwmSelectByKeys does not move to another message, so messageId is still that of the
         // message sent here.
         kwmSeen().mark = p.mark();
         kwmSelectByKeys(p);
       },
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "DELETE", QStringLiteral("/messages/%1").arg(kwmSeen().messageId)); }, 5s));
         EXPECT_TRUE(p.gone(QStringLiteral("messagesSelectFooter")));
       }},
      {"footerDeleteIcon", narrowOnly,
       [](Program& p) {
         // Words of its own, ending in 5252 and not 5251, keep this message apart from the one of
         // the wide case.
         KWM_STEP(kwmSendOwn(p, QStringLiteral("keys select delete 5252")));
         kwmSeen().mark = p.mark();
         kwmSelectByKeys(p);
       },
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "DELETE", QStringLiteral("/messages/%1").arg(kwmSeen().messageId)); }, 5s));
         EXPECT_TRUE(p.gone(QStringLiteral("messagesSelectFooter")));
       }},
      {"editBannerClose", both,
       [](Program& p) {
         const QString words = QStringLiteral("keys edit close 6121");
         KWM_STEP(kwmSendOwn(p, words));
         KWM_STEP(kwmMenuByKeys(p));
         KWM_STEP(kwmMenuEntry(p, "actionEdit"));
         ASSERT_NE(p.await(QStringLiteral("editBanner")), nullptr);
         QQuickItem* field = p.await(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         // The field has to hold the message's text before the banner is closed. Otherwise the
         // effect's check for an empty field could pass without the edit ever having begun.
         ASSERT_TRUE(waitFor([&] { return text(field) == words; }, 5s)) << text(field).toStdString();
         kwmSeen().mark = p.mark();
       },
       Qt::Key_Return,
       kwmThenDrop([](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("editBanner")));
         QQuickItem* field = p.shown(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 3s)) << text(field).toStdString();
         // Checked after the banner is gone and the field is empty: closing the edit must not save
         // it, so no PATCH for this message may have been logged.
         EXPECT_FALSE(p.requested(kwmSeen().mark, "PATCH", QStringLiteral("/messages/%1").arg(kwmSeen().messageId)));
       })},
      {"attachPickFile", both, kwmAttachMenu, Qt::Key_Return,
       [](Program& p) {
         QObject* picker = kwmFilePicker(p);
         ASSERT_NE(picker, nullptr) << "no file picker";
         // The picker is answered through its own reject, as if it had been dismissed, because
         // keys sent to the app's window are not relied on inside the file dialog. Nothing was
         // picked, so no upload row may appear.
         QMetaObject::invokeMethod(picker, "reject");
         EXPECT_TRUE(waitFor([&] { return !picker->property("visible").toBool(); }, 3s));
         EXPECT_EQ(p.shown(QStringLiteral("uploadRow")), nullptr);
       }},
      {"attachPickImage", both, kwmAttachMenu, Qt::Key_Space,
       [](Program& p) {
         // Static, so the folder and the picture in it outlast this function. A temporary
         // directory is removed when its object is destroyed, and the upload may still need the
         // file until then.
         static QTemporaryDir dir;
         const QString path = dir.filePath(QStringLiteral("keys-picture.png"));
         QImage picture(16, 16, QImage::Format_RGB32);
         picture.fill(Qt::darkMagenta);
         ASSERT_TRUE(picture.save(path));
         QObject* picker = kwmFilePicker(p);
         ASSERT_NE(picker, nullptr) << "no file picker";
         // The filter shows that this is the picker for pictures and not the one for files, which
         // is looked up by the same object name.
         EXPECT_TRUE(picker->property("nameFilters").toStringList().join(' ').contains("*.png"));
         // The system dialog's own browsing is not walked: it answers with the picture, then closes.
         const auto since = p.mark();
         picker->setProperty("selectedFile", QUrl::fromLocalFile(path));
         QMetaObject::invokeMethod(picker, "accepted");
         QMetaObject::invokeMethod(picker, "close");
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/user_uploads"); }, 5s));
         ASSERT_TRUE(waitFor([&] {
           QQuickItem* tile = firstNamed(p.shown(QStringLiteral("uploadList")), "attachmentTile_");
           // The tile is there as soon as the upload begins, so isUploaded is awaited before the
           // tile is removed. The removal then also leaves the composer free of files for the next
           // case.
           return tile && tile->property("isUploaded").toBool();
         }, 10s)) << "no uploaded tile";
         kwThen(p, "attachmentRemove", [&] { return !p.shown(QStringLiteral("uploadRow")); });
       }},
      {"expandToggle", both,
       [](Program& p) {
         QString tall;
         // Sixty paragraphs make the message tall enough to be shortened with a Show more; a
         // message of a few lines would have no toggle to press.
         for (int i = 1; i <= 60; ++i) tall += QStringLiteral("<p>line %1 of a tall message by keys</p>").arg(i);
         const qint64 id = p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                                     {"type", "stream"},
                                                     {"to", "random"},
                                                     {"topic", "tall by keys"},
                                                     {"content", tall}});
         KWM_STEP(openTopic(p, QStringLiteral("random"), QStringLiteral("tall by keys")));
         ASSERT_TRUE(waitFor([&] { return kwmShownMessage(p, id) != nullptr; }, 10s));
         KWM_STEP(kwmKeysOnNewest(p));
         KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return m->property("messageId").toLongLong() == id; }));
         // The toggle shows once the text is measured.
         ASSERT_TRUE(waitFor([&] { return firstNamed(kwmCurrentMessage(p), "expandToggle") != nullptr; }, 10s));
       },
       Qt::Key_Return,
       [](Program& p) {
         // The content is looked up again on each check, since changing the height of a message
         // may make the list rebuild its items. A null in between counts as "not yet".
         const auto body = [&]() -> QQuickItem* {
           QQuickItem* at = firstNamed(kwmShownMessage(p, kwmSeen().messageId), "expandableMessageContent");
           return at;
         };
         ASSERT_NE(body(), nullptr);
         EXPECT_TRUE(waitFor([&] { return body() && body()->property("expanded").toBool(); }, 3s)) << "Show more did nothing";
         // The toggle has to keep the focus while its label and the message's height change, or
         // Space could not fold the message again.
         ASSERT_TRUE(kwFocusIs(p, "expandToggle")) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Space);
         EXPECT_TRUE(waitFor([&] { return body() && !body()->property("expanded").toBool(); }, 3s)) << "Show less did nothing";
       }},
      {"topicChip", wideOnly,
       [](Program& p) {
         KWM_STEP(openChannel(p, QStringLiteral("general"), QStringLiteral("welcome")));
         ASSERT_TRUE(holder<ChannelChatCubit>()->topicName().isEmpty());
         KWM_STEP(kwmKeysOnNewest(p));
         // Only the first message of a run shows its sender and topic.
         kwmUpUntil(p, [&](QQuickItem* m) { return firstNamed(m, "topicChip") != nullptr; });
       },
       Qt::Key_Return,
       [](Program& p) {
         auto* cubit = holder<ChannelChatCubit>();
         EXPECT_TRUE(waitFor([&] { return !cubit->topicName().isEmpty(); }, 5s));
       }},
      {"scrollToBottomButton", both,
       [](Program& p) {
         const auto made = p.server().call("POST", "/devserver/messages/bulk",
                                           {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                            {"topic", "long read by keys"}, {"count", 40}, {"content", "<p>keys read {n}</p>"}});
         ASSERT_EQ(made.status, 200) << made.body.toStdString();
         KWM_STEP(openTopic(p, QStringLiteral("random"), QStringLiteral("long read by keys")));
         // Nothing is scrolled here. The topic has to open with its newest message out of view,
         // and that brings the button up by itself.
         ASSERT_NE(p.await(QStringLiteral("scrollToBottomButton")), nullptr);
         kwmSeen().mark = p.mark();
       },
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] {
           for (QQuickItem* item : p.allShown(QStringLiteral("messageItem"))) {
             if (text(item, "content").contains(QLatin1String("keys read 40"))) return true;
           }
           return false;
         }, 5s)) << "the newest message is not in view";
         EXPECT_TRUE(p.gone(QStringLiteral("scrollToBottomButton")));
         // Reaching the end also marks the messages as read on the server. The topic's name is
         // looked for in the request, so that reading some other conversation does not count.
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "POST", "/messages/flags/narrow", "long read by keys"); }, 5s));
         QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
         ASSERT_NE(list, nullptr);
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
       }},
      {"format_format_bold", wideOnly,
       [](Program& p) {
         kwInOthello(p);
         QQuickItem* field = p.await(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.key(Qt::Key_Delete);
         // The field is emptied first, because the effect looks for ** anywhere in it and a bold
         // draft would satisfy that before the button is pressed.
         ASSERT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
         ASSERT_TRUE(kwTabTo(p, QStringLiteral("formattingToggle"), 20)) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Space);
         ASSERT_NE(p.await(QStringLiteral("formattingToolbar")), nullptr);
       },
       Qt::Key_Return,
       [](Program& p) {
         QQuickItem* field = p.shown(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(field).contains(QLatin1String("**")); }, 3s)) << text(field).toStdString();
         // The toolbar is closed and the field emptied again, so that the next case finds the
         // composer as it was.
         kwThen(p, "formattingToggle", [&] { return !p.shown(QStringLiteral("formattingToolbar")); });
         ASSERT_EQ(kwmKeysOnField(p), field);
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.key(Qt::Key_Delete);
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
       }},
      {"editingAttachmentRemove", both,
       [](Program& p) {
         // Sent from another device of mine: the server keeps the Markdown the edit starts from.
         const QString words = QStringLiteral("keys edit attachment 7302");
         const auto sent = p.server().call(
             "POST", "/api/v1/messages",
             {{"type", "private"},
              {"to", "othello@tavrel.test"},
              {"content", "[keys-plan.pdf](/user_uploads/2/4f/keys-plan.pdf) " + words}},
             p.server().user().authorization());
         ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         KWM_STEP(kwmOpenDirectByKeys(p, "Othello Moreau"));
         KWM_STEP(kwmKeysOnNewest(p));
         KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return text(m, "content").contains(words); }));
         KWM_STEP(kwmMenuByKeys(p));
         KWM_STEP(kwmMenuEntry(p, "actionEdit"));
         ASSERT_NE(p.await(QStringLiteral("editingAttachmentTile")), nullptr);
         QQuickItem* field = p.await(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         // The message was sent as a link followed by the words. In the edit the link has become a
         // tile, so the field holds the words alone and is compared for equality.
         ASSERT_TRUE(waitFor([&] { return text(field) == words; }, 5s)) << text(field).toStdString();
       },
       Qt::Key_Return,
       kwmThenDrop([](Program& p) {
         EXPECT_TRUE(p.gone(QStringLiteral("editingAttachmentTile")));
         // Enter in the field saves the edit without the file.
         ASSERT_NE(kwmKeysOnField(p), nullptr);
         const auto since = p.mark();
         const QString path = QStringLiteral("/messages/%1").arg(kwmSeen().messageId);
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "PATCH", path, "keys edit attachment"); }, 5s));
         // Asked only after the PATCH with the words has been seen. By then the request is in the
         // log, so the missing file name says something about its content and not just about its
         // timing.
         EXPECT_FALSE(p.requested(since, "PATCH", path, "keys-plan"));
         EXPECT_TRUE(p.gone(QStringLiteral("editBanner")));
       })},
      {"authorizedImage", both,
       [](Program& p) {
         KWM_STEP(openTopic(p, QStringLiteral("design"), QStringLiteral("icon set")));
         KWM_STEP(kwmKeysOnNewest(p));
         // The message with the picture, once it has loaded.
         kwmUpUntil(p, [&](QQuickItem* m) {
           QQuickItem* image = firstNamed(m, "authorizedImage");
           // The picture becomes a Tab stop only in the current row and once it has loaded, so
           // this one property stands for both conditions.
           return image && image->activeFocusOnTab();
         });
       },
       Qt::Key_Return,
       [](Program& p) {
         ASSERT_TRUE(waitFor([&] { return p.top() == "ImageFullScreen"; }, 5s)) << p.top().toStdString();
         kwThen(p, "imageBack", [&] { return p.top() != "ImageFullScreen"; });
       }},
      {"authorizedMedia", both,
       [](Program& p) {
         KWM_STEP(openTopic(p, QStringLiteral("engineering"), QStringLiteral("release 0.2")));
         KWM_STEP(kwmKeysOnNewest(p));
         kwmUpUntil(p, [&](QQuickItem* m) {
           QQuickItem* media = firstNamed(m, "authorizedMedia");
           return media && media->activeFocusOnTab();
         });
       },
       Qt::Key_Return,
       [](Program& p) {
         ASSERT_TRUE(waitFor([&] { return p.top() == "AuthorizedVideoFullScreenPage"; }, 5s)) << p.top().toStdString();
         QQuickItem* play = p.await(QStringLiteral("videoPlayPause"), 10s);
         ASSERT_NE(play, nullptr);
         // The icon is remembered instead of a fixed name, since the video may open playing or
         // paused. One press has to change the icon and a second one has to bring the first icon
         // back.
         const QString before = text(play, "iconName");
         KWM_STEP(kwThen(p, "videoPlayPause", [&] { return text(play, "iconName") != before; }));
         p.key(Qt::Key_Space);
         EXPECT_TRUE(waitFor([&] { return text(play, "iconName") == before; }, 5s)) << before.toStdString();
         kwThen(p, "videoBack", [&] { return p.top() != "AuthorizedVideoFullScreenPage"; });
       }},
      {"messageFileTile", both,
       [](Program& p) {
         // A file of its own on the server, fetched by no earlier row.
         MultipartBody body;
         body.files.append(MultipartFile{"file", "keys-notes-0.2.pdf", "application/pdf", QByteArray(3000, 'k'), {}});
         auto posting = Container::instance().get<HttpClient>()->post("/user_uploads", RequestBody::fromMultipart(body));
         const QString href = testing_support::await(std::move(posting)).json.toObject().value("url").toString();
         ASSERT_TRUE(href.startsWith("/user_uploads/")) << href.toStdString();
         const QString words = QStringLiteral("keys file 8813");
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "private"},
                                   {"to", QJsonArray{"iago@tavrel.test"}},
                                   {"content", "<p>" + words + ": <a href=\"" + href + "\">keys-notes-0.2.pdf</a></p>"}});
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         KWM_STEP(kwmOpenDirectByKeys(p, "Othello Moreau"));
         KWM_STEP(kwmKeysOnNewest(p));
         // Searches by the tile and not by the words. The id stored here is the message that
         // kwmThenDrop removes after the download.
         KWM_STEP(kwmUpUntil(p, [&](QQuickItem* m) { return firstNamed(m, "messageFileTile") != nullptr; }));
         kwmSeen().mark = p.mark();
       },
       Qt::Key_Return,
       kwmThenDrop([](Program& p) {
         QQuickItem* file = firstNamed(kwmShownMessage(p, kwmSeen().messageId), "messageFileTile");
         ASSERT_NE(file, nullptr);
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "GET", "/keys-notes-0.2.pdf"); }, 5s));
         // The GET shows that the download began, and the status "done" that it finished. The
         // second is awaited before the downloads popup is opened to look for its row.
         ASSERT_TRUE(waitFor([&] { return file->property("entry").toMap().value("status").toString() == "done"; }, 10s));
         // The header's downloads button lists it.
         KWM_STEP(kwThen(p, "downloadFilesIconButton", [&] { return p.shown(QStringLiteral("downloadRow_0")) != nullptr; }));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("downloadFilesPopup")));
       })},
      {"topicsShowMore", wideOnly,
       [](Program& p) {
         // A channel lists 10 topics until it is asked for more. Eleven new ones go beyond that
         // whatever the channel held before, so the control has to appear.
         for (int i = 1; i <= 11; ++i) {
           p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                     {"type", "stream"},
                                     {"to", "random"},
                                     {"topic", QStringLiteral("many %1").arg(i)},
                                     {"content", "<p>one of many topics</p>"}});
         }
         KWM_STEP(kwmKeysOnChannel(p, QStringLiteral("random")));
         QQuickItem* row = p.shown(QStringLiteral("messengerChatList"))->property("currentItem").value<QQuickItem*>();
         auto* state = row->property("itemState").value<QObject*>();
         ASSERT_NE(state, nullptr);
         // The channel may be unfolded already, and pressing the toggle would then fold it, so its
         // state is read first.
         if (!state->property("isExpanded").toBool()) {
           ASSERT_TRUE(kwTabTo(p, QStringLiteral("chatExpandToggle"), 3)) << kwFocusName(p).toStdString();
           p.key(Qt::Key_Space);
           ASSERT_TRUE(waitFor([&] { return state->property("isExpanded").toBool(); }, 3s));
         }
         QQuickItem* topics = firstNamed(row, "chatTopicList");
         ASSERT_NE(topics, nullptr);
         ASSERT_TRUE(waitFor([&] { return topics->property("count").toInt() == 10 && p.shown("topicsShowMore"); }, 10s))
             << topics->property("count").toInt();
       },
       Qt::Key_Return,
       [](Program& p) {
         QQuickItem* list = p.shown(QStringLiteral("messengerChatList"));
         ASSERT_NE(list, nullptr);
         QQuickItem* row = list->property("currentItem").value<QQuickItem*>();
         ASSERT_NE(row, nullptr);
         QQuickItem* topics = firstNamed(row, "chatTopicList");
         ASSERT_NE(topics, nullptr);
         // Asks for more than 10 and not for an exact number, because the channel may have topics
         // besides the eleven made by the start.
         EXPECT_TRUE(waitFor([&] { return topics->property("count").toInt() > 10; }, 3s)) << topics->property("count").toInt();
         ASSERT_TRUE(kwFocusIs(p, "topicsShowMore")) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Space);
         EXPECT_TRUE(waitFor([&] { return topics->property("count").toInt() == 10; }, 3s)) << topics->property("count").toInt();
         // Folds the channel again, so that the later cases walk a chat list without these extra
         // rows.
         if (auto* state = row->property("itemState").value<QObject*>()) QMetaObject::invokeMethod(state, "toggleExpanded");
       }},
      {"contextMenuEntry_1", both,
       [](Program& p) {
         KWM_STEP(kwInOthello(p));
         // Entry 1 cuts the selected text, so the effect wants an empty field and the words on the
         // clipboard. The known text put there first shows that the cut really wrote to it.
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         kwmFieldMenu(p, QStringLiteral("keys menu words"), Qt::Key_Menu);
       },
       Qt::Key_Return,
       [](Program& p) {
         const QString words = QStringLiteral("keys menu words");
         QQuickItem* field = p.shown(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
         EXPECT_EQ(QGuiApplication::clipboard()->text(), words);
         EXPECT_TRUE(p.gone(QStringLiteral("messageInputContextMenu")));
         EXPECT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         // The other ways in and entries: Shift+F10 and Paste by Space, the menu key and Bold by Enter,
         // then Escape, which leaves the text as it was.
         struct Pick {
           int key;
           Qt::KeyboardModifiers mods;
           const char* entry;
           int press;
           QString after;
         };
         // The order matters, since each round works on what the one before left. The field is
         // empty after the cut. Paste brings back "keys menu words" from the clipboard, Bold turns
         // that into "**keys menu words**", and Escape has to leave it so.
         for (const Pick& pick : {Pick{Qt::Key_F10, Qt::ShiftModifier, "contextMenuEntry_2", Qt::Key_Space, words},
                                  Pick{Qt::Key_Menu, {}, "contextMenuEntry_3", Qt::Key_Return, "**" + words + "**"},
                                  Pick{Qt::Key_F10, Qt::ShiftModifier, nullptr, Qt::Key_Escape, "**" + words + "**"}}) {
           SCOPED_TRACE(pick.entry ? pick.entry : "Escape");
           KWM_STEP(kwmFieldMenu(p, QString(), pick.key, pick.mods));
           if (pick.entry) {
             // The menu opens with the keys on entry 0, so a limit of 4 presses Down is enough to
             // come to entry 3. The round with no entry skips this and presses Escape at once.
             ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, QLatin1String(pick.entry)); }, 4))
                 << kwFocusName(p).toStdString();
             EXPECT_TRUE(kwRingShown(p));
           }
           p.key(pick.press);
           EXPECT_TRUE(p.gone(QStringLiteral("messageInputContextMenu")));
           EXPECT_TRUE(waitFor([&] { return text(field) == pick.after; }, 2s)) << text(field).toStdString();
           EXPECT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         }
         kwClearField(p, field);
       }},
      {"emojiTone_2", both,
       [](Program& p) {
         KWM_STEP(kwmEmojiGrid(p, QStringLiteral("waving"), QStringLiteral("waving hand")));
         // The menu key on a grid cell opens the tones of that emoji. The keys start on
         // emojiTone_0, and the control of this case is two further on.
         p.key(Qt::Key_Menu);
         ASSERT_NE(p.await(QStringLiteral("emojiTonePopup")), nullptr);
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("emojiTone_0")); }, 2s)) << kwFocusName(p).toStdString();
       },
       Qt::Key_Return,
       [](Program& p) {
         QQuickItem* field = p.shown(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         EXPECT_TRUE(p.gone(QStringLiteral("emojiTonePopup")));
         // Compared for equality: the field was emptied by kwmEmojiGrid, so it has to hold one
         // waving hand with its tone and nothing more.
         EXPECT_TRUE(waitFor([&] { return text(field) == QStringLiteral("👋🏽"); }, 3s)) << text(field).toStdString();
         QQuickItem* grid = p.shown(QStringLiteral("emojiGrid"));
         ASSERT_NE(grid, nullptr);
         EXPECT_TRUE(waitFor([&] { return grid->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         // Shift+F10 opens it too; Right walks the tones; Escape closes it, picking none.
         p.key(Qt::Key_F10, Qt::ShiftModifier);
         ASSERT_NE(p.await(QStringLiteral("emojiTonePopup")), nullptr);
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("emojiTone_0")); }, 2s)) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Right);
         EXPECT_TRUE(kwFocusIs(p, QStringLiteral("emojiTone_1"))) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("emojiTonePopup")));
         EXPECT_TRUE(waitFor([&] { return grid->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         // The same text as before, so opening the popup again and leaving it by Escape has added
         // no second emoji.
         EXPECT_EQ(text(field), QStringLiteral("👋🏽"));
         // Escape in the grid closes the area.
         p.key(Qt::Key_Escape);
         kwClearField(p, field);
       }},
      {"imageDownloadTile", both, kwmHeicViewer, Qt::Key_Return,
       [](Program& p) {
         QQuickItem* tile = p.shown(QStringLiteral("imageDownloadTile"));
         ASSERT_NE(tile, nullptr);
         // The entry's status goes through the download and ends at "done". Leaving the viewer
         // waits for that, so the download is not judged while it is still under way.
         EXPECT_TRUE(waitFor([&] { return tile->property("entry").toMap().value("status").toString() == "done"; }, 10s))
             << tile->property("entry").toMap().value("status").toString().toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s));
         // Uses the id that kwmHeicViewer stored, so that the photo does not stay in a topic which
         // the authorizedImage case walks as well.
         const auto dropped = p.server().call("POST", "/devserver/delete_message", {{"message_id", kwmSeen().messageId}});
         EXPECT_EQ(dropped.status, 200) << dropped.body.toStdString();
       }},
      {"menuMuteTopic", wideOnly, kwmHeaderMenuIn([](Program& p) { openTopic(p, "general", "welcome"); }), Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "POST", "/user_topics", "welcome"); }, 5s));
         EXPECT_TRUE(p.gone(QStringLiteral("chatContextMenu")));
         // The keys are back on ⋮; once the topic is muted, the menu again by them offers the unmute.
         QQuickItem* more = p.shown(QStringLiteral("moreButton"));
         ASSERT_NE(more, nullptr);
         ASSERT_TRUE(waitFor([&] { return more->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         QQuickItem* view = p.shown(QStringLiteral("channelChatView"));
         ASSERT_NE(view, nullptr);
         auto* state = view->property("viewState").value<QObject*>();
         ASSERT_NE(state, nullptr);
         ASSERT_TRUE(waitFor([&] {
           QVariantMap menu;
           // Asks the view for the model its menu is made from. If the call does not go through,
           // the map stays empty and topicMuted reads false, so the wait goes on instead of
           // passing by mistake.
           QMetaObject::invokeMethod(state, "menuModel", Q_RETURN_ARG(QVariantMap, menu));
           return menu.value("topicMuted").toBool();
         }, 5s)) << "the topic is not muted";
         KWM_STEP(kwmHeaderMenu(p));
         QQuickItem* entry = p.await(QStringLiteral("menuMuteTopic"));
         ASSERT_NE(entry, nullptr);
         EXPECT_EQ(text(entry, "label"), "Unmute topic");
         ASSERT_TRUE(kwTabTo(p, QStringLiteral("menuMuteTopic"), 6)) << kwFocusName(p).toStdString();
         const auto since = p.mark();
         // The same entry now lifts the mute. That leaves the topic as the case found it, and a
         // fresh mark keeps the first POST to the same path from counting for this one.
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/user_topics", "welcome"); }, 5s));
       }},
      {"menuReadAll", wideOnly, kwmHeaderMenuIn([](Program& p) { openChannel(p, "engineering", "release 0.2"); }), Qt::Key_Return,
       [](Program& p) {
         // The mark was taken after the channel had opened, so this has to be the request of the
         // menu entry.
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone(QStringLiteral("chatContextMenu")));
       }},
      {"menuCreateTopic", wideOnly, kwmHeaderMenuIn([](Program& p) { openChannel(p, "general", "welcome"); }), Qt::Key_Space,
       [](Program& p) {
         QQuickItem* name = p.await(QStringLiteral("topicName"));
         ASSERT_NE(name, nullptr);
         // The dialog has to take the keys by itself: the name is typed next without any Tab.
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("topicName")); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         p.type(QStringLiteral("keys topic"));
         p.key(Qt::Key_Return);
         auto* cubit = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return cubit->topicName() == "keys topic"; }, 5s)) << cubit->topicName().toStdString();
         // The keys are in the composer: Enter posts to the new topic.
         QQuickItem* field = p.await(QStringLiteral("messageField"));
         ASSERT_NE(field, nullptr);
         // No Tab is pressed here either. Creating the topic has to put the focus into the
         // composer, and typing before that has happened would lose the first letters.
         ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 3s)) << "the keys went to " << kwFocusName(p).toStdString();
         const auto since = p.mark();
         p.type(QStringLiteral("keys first words"));
         ASSERT_TRUE(waitFor([&] { return text(field) == "keys first words"; }, 2s)) << text(field).toStdString();
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] {
           return p.requested(since, "POST", "/messages", "keys topic") && p.requested(since, "POST", "/messages", "keys first words");
         }, 5s));
       }},
      {"menuAddToFolder", wideOnly, kwmHeaderMenuIn([](Program& p) { kwmOpenDirectByKeys(p, "Othello Moreau"); }), Qt::Key_Return,
       kwOpensPopup("selectFoldersDialog")},
      {"menuReadAll", wideOnly, kwmHeaderMenuIn([](Program& p) { kwmOpenDirectByKeys(p, "Othello Moreau"); }), Qt::Key_Space,
       [](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(kwmSeen().mark, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone(QStringLiteral("chatContextMenu")));
       }},
      {"channelInfoAdd", wideOnly, [](Program& p) { kwmChannelPanel(p, "design", "icon set"); }, Qt::Key_Return,
       [](Program& p) {
         ASSERT_NE(p.await(QStringLiteral("addSubscriberDialog"), 10s), nullptr);
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("addSubscriberSearch")); }, 2s)) << kwFocusName(p).toStdString();
         // The first round only cancels. It shows that the dialog gives the keys back to the
         // button that opened it, and the second round starts from there with a bare Return.
         KWM_STEP(kwThen(p, "addSubscriberCancel", [&] { return !p.shown(QStringLiteral("addSubscriberDialog")); }));
         // The keys are back on the add button; again, a person by Space in the list, then Add.
         ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, QStringLiteral("channelInfoAdd")); }, 2s)) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         QQuickItem* list = p.await(QStringLiteral("addSubscriberList"));
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(waitFor([&] { return firstNamed(list, "addSubscriberRow_") != nullptr; }, 5s)) << "no one to add";
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return list->hasActiveFocus(); }, 10)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p)) << "no ring on " << kwFocusName(p).toStdString();
         auto* row = list->property("currentItem").value<QQuickItem*>();
         ASSERT_NE(row, nullptr);
         // The row's object name ends in the person's id: "addSubscriberRow_12" gives "12". The id
         // is then looked for in the request, which proves that the ticked person is the one who
         // was added.
         const QString id = row->objectName().mid(QStringLiteral("addSubscriberRow_").size());
         p.key(Qt::Key_Space);
         // Add is pressed only when the row shows its tick. Until then nobody would be picked.
         ASSERT_TRUE(waitFor([&] { return row->property("ticked").toBool(); }, 2s)) << "Space picked no one";
         const auto since = p.mark();
         KWM_STEP(kwThen(p, "addSubscriberAdd", [&] { return p.requested(since, "POST", "/users/me/subscriptions", id); }));
         EXPECT_TRUE(p.gone(QStringLiteral("addSubscriberDialog")));
         kwThen(p, "channelInfoClose", [] { return panelStatus() == InfoPanelStatus::closed; });
       }},
  };
}


// The info panel's member, by keys: a Tab stop of the members' list, ringed, opened by Enter.
std::vector<Row> kwmRows() {
  // A row holds its place, what is done, what is expected, the widths and one function that does
  // the whole of it. Unlike a twin it presses its own keys, so it can go through several screens
  // and close the panel at the end.
  return {
      {"info panel (channel)", "the title by keys; Tab to a member, Enter; back and close by keys",
       "the member is ringed and its details open; back shows the members again; the panel closes", wideOnly,
       [](Program& p) {
         KWM_STEP(kwmChannelPanel(p, "general", "welcome"));
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kwFocusStarts(p, QStringLiteral("channelMember_")); }, 40))
             << "Tab never reached a member; at " << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         // The name is read while the member still has the focus, because after Return the focus
         // is on another page.
         const QString name = kwFocused(p)->property("fullName").toString();
         p.key(Qt::Key_Return);
         QQuickItem* page = p.await(QStringLiteral("channelMemberDetailsPanelPage"));
         ASSERT_NE(page, nullptr);
         // The details are the focused member's: the page shows the name.
         std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
           // Looks through the page's whole item tree for a visible text equal to the name. It is
           // a std::function that captures itself by reference, since a lambda held by auto could
           // not call itself this way.
           if (item->isVisible() && item->inherits("QQuickText") && text(item) == name) return true;
           const QList<QQuickItem*> children = item->childItems();
           return std::any_of(children.cbegin(), children.cend(), shows);
         };
         EXPECT_TRUE(waitFor([&] { return shows(page); }, 3s)) << name.toStdString();
         KWM_STEP(kwThen(p, "memberDetailsBack", [&] {
           return !p.shown(QStringLiteral("channelMemberDetailsPanelPage")) && p.shown(QStringLiteral("channelMembersPage"));
         }));
         kwThen(p, "channelInfoClose", [] { return panelStatus() == InfoPanelStatus::closed; });
       }},
      {"info panel (channel)", "the members' Retry by Tab and Enter after their load failed",
       "Retry is ringed; the error goes and the members show", wideOnly,
       [](Program& p) {
         // The members' presence fails until the error shows, and whatever stops the row.
         struct Failing {
           // Holds a reference to the Program and ends the failing in its destructor, so the
           // server answers again however the row is left, also by an ASSERT that returns early.
           Program& p;
           void until(bool retry) const {
             QJsonObject body{{"path", "/api/v1/realm/presence"}};
             // The count says how many requests to this path shall fail. 1000 outlasts any
             // repeated tries of the app while the error is awaited, and 0 ends the failing.
             body["count"] = retry ? 0 : 1000;
             const auto answer = p.server().call("POST", "/devserver/fail_path", body);
             EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
           }
           ~Failing() { until(true); }
         } failing{p};
         failing.until(false);
         KWM_STEP(kwmChannelPanel(p, "engineering", "release 0.2", false));
         // The outcome is kept in a bool and not asserted at once. The server has to be put right
         // and the panel closed before the ASSERT below may end the row.
         const bool failed = p.await(QStringLiteral("channelMembersError"), 10s) != nullptr;
         // Before Retry is pressed, since Retry would otherwise fail again. The destructor posts
         // the same 0 once more, which changes nothing.
         failing.until(true);
         if (!failed) kwThen(p, "channelInfoClose", [] { return panelStatus() == InfoPanelStatus::closed; });
         ASSERT_TRUE(failed) << "the members did not fail";
         ASSERT_TRUE(kwTabTo(p, QStringLiteral("channelMembersRetry"), 40)) << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p)) << "no ring";
         p.key(Qt::Key_Return);
         EXPECT_TRUE(p.gone(QStringLiteral("channelMembersError")));
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown(QStringLiteral("channelMembersList")), "channelMember_") != nullptr; }, 10s))
             << "no members";
         kwThen(p, "channelInfoClose", [] { return panelStatus() == InfoPanelStatus::closed; });
       }},
  };
}

// The composer's menu and a message's menu driven by keys pressed at once with the key that opens them.
std::vector<Row> kwmAtOnceRows() {
  // These rows send the next key without waiting for the menu or dialog to be ready. The twins
  // wait for the focus at each step and so would not notice a key that is lost while something
  // opens.
  return {
      {"composer", "words selected, then the menu key and Return pressed at once",
       "the field's menu took Return on its first entry as it opened: the words are copied, the menu is gone and "
       "the keys are back in the field",
       both,
       [](Program& p) {
         const QString words = QStringLiteral("copied at once 3817");
         KWM_STEP(kwInOthello(p));
         QQuickItem* field = kwmKeysOnField(p);
         ASSERT_NE(field, nullptr);
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.key(Qt::Key_Delete);
         p.type(words);
         ASSERT_TRUE(waitFor([&] { return text(field) == words; }, 2s)) << text(field).toStdString();
         p.key(Qt::Key_A, Qt::ControlModifier);
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         // No wait may come between the two keys. Entry 0 copies, so the clipboard changes from
         // "before" to the words only if Return reached the menu while it was opening. The text
         // stays in the field and is cleared at the end.
         kwAtOnce(p, {Qt::Key_Menu, Qt::Key_Return});
         EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == words; }, 3s))
             << "Return was lost; the clipboard holds " << QGuiApplication::clipboard()->text().toStdString();
         EXPECT_TRUE(p.gone(QStringLiteral("messageInputContextMenu")));
         EXPECT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.key(Qt::Key_Delete);
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty(); }, 2s)) << text(field).toStdString();
       }},
      {"message menu", "on my message: the menu key, Down to Forward, Return and Tab pressed at once; then a name, Escape; "
       "the same with Viewed by",
       "the dialog opens and keeps the keys: Tab stays in it and reaches Forward's search, the name lands there, Escape "
       "closes it and the keys are back on the messages; so too Viewed by's dialog",
       both,
       kwmThenDrop([](Program& p) {
         KWM_STEP(kwmSendOwn(p, QStringLiteral("forwarded at once 5120")));
         QQuickItem* message = kwmCurrentMessage(p);
         ASSERT_NE(message, nullptr);
         QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
         ASSERT_NE(list, nullptr);
         // The dialog's content or the popup that holds it.
         const auto keysIn = [&](QQuickItem* content) {
           // The named item is the dialog's content, and its parent is the box that holds it. The
           // focus may be on the box itself, which isAncestorOf does not count, so that case is
           // compared separately.
           QQuickItem* box = content ? content->parentItem() : nullptr;
           QQuickItem* focused = kwFocused(p);
           return box && focused && (focused == box || box->isAncestorOf(focused));
         };
         // Viewed by is the first entry: Return and Tab reach its dialog while it opens.
         kwAtOnce(p, {Qt::Key_Menu, Qt::Key_Return, Qt::Key_Tab});
         QQuickItem* readers = p.await(QStringLiteral("messageReadersModal"));
         ASSERT_NE(readers, nullptr) << "the keys on " << kwFocusName(p).toStdString();
         EXPECT_TRUE(keysIn(readers)) << "the keys left the dialog for " << kwFocusName(p).toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("messageReadersModal")));
         // The second half needs the keys back on the same message, since the menu key that
         // follows acts on the current one.
         ASSERT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
         // Viewed by, Reply, Edit (mine only), Copy, Forward.
         const int downs = message->property("isMyMessage").toBool() ? 4 : 3;
         kwAtOnce(p, {Qt::Key_Menu});
         for (int i = 0; i < downs; ++i) kwAtOnce(p, {Qt::Key_Down});
         // Tab follows Return while the dialog is still opening. It has to land inside the dialog
         // and not move the focus in the messages behind it, which keysIn then checks.
         kwAtOnce(p, {Qt::Key_Return, Qt::Key_Tab});
         QQuickItem* forward = p.await(QStringLiteral("forwardMessageDialog"));
         ASSERT_NE(forward, nullptr) << "the keys on " << kwFocusName(p).toStdString();
         EXPECT_TRUE(keysIn(forward)) << "the keys left the dialog for " << kwFocusName(p).toStdString();
         EXPECT_TRUE(p.gone(QStringLiteral("messageContextMenu")));
         ASSERT_TRUE(kwTabTo(p, QStringLiteral("forwardSearch"), 20)) << "Tab never reached the search; at " << kwFocusName(p).toStdString();
         p.type(QStringLiteral("Desd"));
         QQuickItem* search = p.shown(QStringLiteral("forwardSearch"));
         ASSERT_NE(search, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(search) == QLatin1String("Desd"); }, 2s)) << "typed: " << text(search).toStdString();
         // A single Escape has to close the dialog even with text in the search, not just clear
         // the field.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone(QStringLiteral("forwardMessageDialog")));
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << kwFocusName(p).toStdString();
       })},
  };
}

// Constructed at program start, before any test runs, and given the address of the function that
// builds the rows. Both tables are for the signed-in stage, since their rows begin in chats and
// channels.
const AddTable kwmRowsTable("keyboardWalk", Stage::signedIn, &kwmRows);
const AddTable kwmAtOnceTable("keysAtOnce", Stage::signedIn, &kwmAtOnceRows);
}  // namespace

// The way out for the twins, whose table sits in the unnamed namespace and has no name outside.
// Each call builds a new vector.
std::vector<KwTwin> kwMessageTwins() { return kwmTwins(); }

}  // namespace e2e

#undef KWM_STEP
