/*
 * Drives the running program by key presses, with a few clicks to set the scene, and checks where
 * the focus lands, what opens or closes, which requests reach the test server, and what assistive
 * technology would read. Three tables follow the stages link entry, sign-in form and signed in;
 * each row holds its place, its steps, the expected outcome, a layout choice and a body that
 * receives the program. The helpers above them move the focus and report on it, and the rows chain
 * them: reach an item, press a key, wait for the result. Rows share one program state within a
 * stage, so some depend on being first and others clear or create what they need. Because focus
 * and views may settle late, many checks poll with a time limit instead of looking once.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "i18n/locale_settings.h"
#include "support/frames.h"

#include <QAccessible>
#include <QTest>

#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// Null when nothing in the window has the focus; the helpers below that climb from this item
// accept that.
QQuickItem* focused(Program& p) { return p.view()->activeFocusItem(); }

// Presses Tab until `reached` holds; false when it never does within `presses`.
bool tabUntil(Program& p, const std::function<bool()>& reached, int presses = 60) {
  // The condition is tested before each press, so no key is sent when it already holds, and Tab
  // stops on the item instead of stepping past it.
  for (int i = 0; i < presses && !reached(); ++i) p.key(Qt::Key_Tab);
  // Tested once more because the loop can also end by running out of presses, and the last press
  // may be the one that arrived.
  return reached();
}

// The focused item's name, or its nearest named ancestor's (a button may hold
// the focus in an unnamed inner control).
bool focusIs(Program& p, const QString& name) {
  // Climbs only past unnamed items and stops at the first named one. An unnamed control inside
  // loginButton counts as loginButton, but a named child would hide its parent's name. Without any
  // focus the result is false.
  QQuickItem* item = focused(p);
  while (item && item->objectName().isEmpty()) item = item->parentItem();
  return item && item->objectName() == name;
}

// The focus ring drawn inside an item, when it shows.
bool ringShown(QQuickItem* item) {
  // Accepts null so that callers can pass the focused item unchecked.
  if (!item) return false;
  // Only direct children are looked at, so the ring has to belong to the very item passed in.
  // Callers pass the focused item itself, not the named ancestor that focusIs may have matched.
  for (QQuickItem* child : item->childItems()) {
    // The suffix lets differently named rings match. isVisible() also takes the ancestors into
    // account, so a ring inside a hidden parent does not count.
    if (child->objectName().endsWith(QLatin1String("FocusRing")) && child->isVisible()) return true;
  }
  return false;
}

// Moves the focus from the composer to the message list with Tab.
void tabToMessages(Program& p) {
  // The ASSERT macros return from this function only. A caller has to test HasFatalFailure()
  // afterwards, or it would go on pressing keys with the focus in the wrong place.
  QQuickItem* field = p.await(QStringLiteral("messageField"));
  ASSERT_NE(field, nullptr);
  p.click(field);
  // Tab moves on from the active focus item, so the composer itself must hold the focus before the
  // first press.
  field->forceActiveFocus();
  QQuickItem* list = p.await(QStringLiteral("messagesListView"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(tabUntil(p, [&] { return list->hasActiveFocus(); })) << "Tab never reached the messages";
}

// The shown message row whose spoken name holds `text`.
QQuickItem* messageRow(Program& p, const QString& text) {
  // Matches by containment and returns the first hit, so a short text also finds a longer message
  // that includes it. After an edit, wait for the new, longer text to tell the two apart.
  for (QQuickItem* item : p.allShown(QStringLiteral("messageItem"))) {
    if (item->property("accessibleName").toString().contains(text)) return item;
  }
  return nullptr;
}

// Presses Down in an open menu until the entry of that name has the focus.
bool downTo(Program& p, const QString& entry) {
  // No press is made if the entry already has the focus. The focus is read right after each press,
  // without waiting, and twelve presses are the limit for a menu that lacks the entry.
  for (int i = 0; i < 12 && !focusIs(p, entry); ++i) p.key(Qt::Key_Down);
  return focusIs(p, entry);
}

// Tabs from the search field to the chat list; the list when it has the keys, else null.
QQuickItem* keysOnTheChats(Program& p) {
  QQuickItem* list = p.await("messengerChatList");
  if (!list) return nullptr;
  // The click on the search field gives Tab a fixed start, whatever the row before left focused.
  p.click(p.await("searchField"));
  return tabUntil(p, [&] { return list->hasActiveFocus(); }) ? list : nullptr;
}

// The chat list's current row.
QQuickItem* currentRow(QQuickItem* list) { return list->property("currentItem").value<QQuickItem*>(); }

// Home, then Down to the first channel row; whether one has the keys.
bool downToAChannel(Program& p, QQuickItem* list) {
  // Home makes the search start from the top, wherever an earlier row left the current row.
  p.key(Qt::Key_Home);
  // Stops at once if the first row is a channel or if there is no current row; otherwise it gives
  // up after 30 presses. The row is fetched anew each time because every Down may change it.
  for (int i = 0; i < 30 && currentRow(list) && !currentRow(list)->property("isChannel").toBool(); ++i) p.key(Qt::Key_Down);
  return currentRow(list) && currentRow(list)->property("isChannel").toBool();
}

// Whether the keys are inside the shown item of that name.
bool focusInside(Program& p, const QString& name) {
  // Unlike focusIs, this accepts any depth: a named button inside the menu counts as inside the
  // menu, and so does the menu itself. An item that is not shown gives false.
  QQuickItem* scope = p.shown(name);
  for (QQuickItem* item = focused(p); item && scope; item = item->parentItem()) {
    if (item == scope) return true;
  }
  return false;
}

// Used in failure messages. It climbs the same way as focusIs, so the name printed is the one that
// was compared.
QString focusName(Program& p) {
  QQuickItem* item = focused(p);
  while (item && item->objectName().isEmpty()) item = item->parentItem();
  return item ? item->objectName() : QStringLiteral("nothing");
}

// Sends a message of the user's own with Enter, moves the keys to the messages
// and opens that message's menu with Enter (the newest message is at End).
void ownMessageMenuByKeys(Program& p, const QString& words) {
  // Needs an open chat with its composer on show. On success the menu is left open with the keys
  // on its first entry, which is where the callers' downTo starts.
  QQuickItem* field = p.await(QStringLiteral("messageField"));
  ASSERT_NE(field, nullptr);
  p.click(field);
  // Earlier rows may have left a draft in the composer.
  field->setProperty("text", QString());
  p.type(words);
  p.key(Qt::Key_Return);
  // The row must exist before the focus leaves the composer; otherwise End could land on an older
  // message.
  ASSERT_TRUE(waitFor([&] { return messageRow(p, words) != nullptr; }, 10s)) << "never sent";
  tabToMessages(p);
  // A failed ASSERT in tabToMessages ends only that function, so the failure has to be passed on
  // here.
  if (::testing::Test::HasFatalFailure()) return;
  p.key(Qt::Key_End);
  QQuickItem* list = p.shown(QStringLiteral("messagesListView"));
  auto* row = list->property("currentItem").value<QQuickItem*>();
  ASSERT_NE(row, nullptr);
  // Guards the steps that follow: if another message arrived after the one just sent, End would
  // select that one and the callers would edit or delete the wrong message.
  ASSERT_TRUE(row->property("accessibleName").toString().contains(words)) << "End is not on the newest message";
  p.key(Qt::Key_Return);
  ASSERT_NE(p.await(QStringLiteral("messageContextMenu"), 3s), nullptr);
  // The menu can be on show before its first entry takes the keys. Without this wait an early Down
  // or Enter could go elsewhere.
  ASSERT_TRUE(waitFor([&] { return focusIs(p, QStringLiteral("actionViewedBy")); }, 2s)) << focusName(p).toStdString();
}

// What assistive technology hears beside a row's name.
QString spokenDescription(QQuickItem* item) {
  QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return node ? node->text(QAccessible::Description) : QStringLiteral("<none>");
}

// Before signing in: the link entry's buttons inside the field are Tab stops.
E2E_TABLE(keyboardLinkEntry, Stage::linkEntry) {
  return {
      // The first row of the first table on this page: nothing has touched it yet.
      {"link entry", "the page as it opens", "the link field has the keys", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         // Checked before any click or key, since either could move the focus and hide whether the
         // page set it by itself.
         EXPECT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 5s)) << focusName(p).toStdString();
       }},
      {"link entry", "Tab from the link field", "the paste button takes the focus, ringed", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         // Empties the field first so that the row does not depend on text left in it.
         field->setProperty("text", QString());
         p.click(field);
         p.key(Qt::Key_Tab);
         EXPECT_TRUE(waitFor([&] { return focusIs(p, "pasteButton"); }, 2s))
             << (focused(p) ? focused(p)->objectName().toStdString() : "nothing");
         EXPECT_TRUE(ringShown(focused(p)));
         // Puts the focus back in the field, where the page had it when it opened.
         p.click(field);
       }},
  };
}

E2E_TABLE(keyboardSignIn, Stage::signInForm) {
  return {
      // The first row of this stage: nothing has touched the form yet.
      {"sign-in form", "the page as it opens", "the email field has the keys", both,
       [](Program& p) {
         QQuickItem* email = p.await("emailField");
         ASSERT_NE(email, nullptr);
         EXPECT_TRUE(waitFor([&] { return email->hasActiveFocus(); }, 5s)) << focusName(p).toStdString();
       }},
      {"sign-in form", "Tab from the password, Space, Tab", "the eye shows the password; Login is next", both,
       [](Program& p) {
         QQuickItem* password = p.await("passwordField");
         ASSERT_NE(password, nullptr);
         p.click(password);
         p.key(Qt::Key_Tab);
         ASSERT_TRUE(waitFor([&] { return focusIs(p, "passwordVisibilityButton"); }, 2s));
         EXPECT_TRUE(ringShown(focused(p)));
         // The starting mode is remembered instead of being compared with a fixed value: Space has
         // to change it and Enter has to bring back exactly this one.
         const int hidden = password->property("echoMode").toInt();
         p.key(Qt::Key_Space);
         EXPECT_NE(password->property("echoMode").toInt(), hidden) << "Space did not show the password";
         p.key(Qt::Key_Return);
         EXPECT_EQ(password->property("echoMode").toInt(), hidden) << "Enter did not hide it again";
         // The button has been pressed twice by now and must still hold the focus, because a
         // single Tab from it has to reach loginButton.
         p.key(Qt::Key_Tab);
         EXPECT_TRUE(waitFor([&] { return focusIs(p, "loginButton"); }, 2s))
             << (focused(p) ? focused(p)->objectName().toStdString() + " " + focused(p)->metaObject()->className()
                            : std::string("nothing"));
       }},
  };
}

// Signed in: the lists walked by keys, icon buttons by Tab, the conversation's
// keys with the focus on a message, and what a screen reader hears of a row.
E2E_TABLE(keyboard, Stage::signedIn) {
  return {
      {"home", "Tab to the create-chat icon, Enter, Down, Escape",
       "the create-chat menu opens on its first entry, Down walks on, Escape closes only it",
       wideOnly,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         p.click(field);
         ASSERT_TRUE(tabUntil(p, [&] { return focusIs(p, "createChatWide"); })) << "Tab never reached it";
         EXPECT_TRUE(ringShown(focused(p))) << "no focus ring";
         p.key(Qt::Key_Return);
         // A missing menu ends the row here, since the following keys would otherwise act on
         // whatever lies behind it.
         ASSERT_NE(p.await("createChatMenu"), nullptr);
         // A menu: the keys are on its first entry, Down walks on.
         EXPECT_TRUE(waitFor([&] { return focusIs(p, "createChatMenuStartChat"); }, 2s)) << focusName(p).toStdString();
         p.key(Qt::Key_Down);
         // Checked without a wait: the focus must have moved by the time the key press returns.
         EXPECT_TRUE(focusIs(p, "createChatMenuCreateChannel")) << focusName(p).toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createChatMenu"));
         // The list pane must still be there, which shows that the menu took the Escape and did
         // not let it through to the page.
         EXPECT_NE(p.shown("listPane"), nullptr);
         // Closing the menu has to return the focus to the button that opened it, so that Tab can
         // go on from there.
         EXPECT_TRUE(waitFor([&] { return focusIs(p, "createChatWide"); }, 2s)) << focusName(p).toStdString();
       }},
      {"home", "Tab to the chat list, Home, Down, Enter", "the second chat opens", wideOnly,
       [](Program& p) {
         QQuickItem* list = keysOnTheChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         p.key(Qt::Key_Home);
         ASSERT_EQ(list->property("currentIndex").toInt(), 0);
         auto* first = list->property("currentItem").value<QQuickItem*>();
         ASSERT_NE(first, nullptr);
         // Rows are told apart by chat id, not by index. Topic rows under an unfolded channel
         // carry their channel's id, so with three topics unfolded it takes four Down presses to
         // reach another chat.
         const QVariant firstId = first->property("chatId");
         // A channel whose topics an earlier row unfolded: Down walks them first.
         for (int i = 0; i < 30 && list->property("currentItem").value<QQuickItem*>()->property("chatId") == firstId; ++i)
           p.key(Qt::Key_Down);
         // The current row is a chat, not a place: a live message may move it up the list meanwhile.
         auto* row = list->property("currentItem").value<QQuickItem*>();
         ASSERT_NE(row, nullptr);
         const QVariant chatId = row->property("chatId");
         // Also catches the loop above running out of its 30 presses while still inside the first
         // chat.
         ASSERT_NE(chatId, firstId) << "Down stayed on the first chat";
         p.key(Qt::Key_Return);
         // Compares the selected id with the one read before Enter, so a chat that moves up the
         // list in between does not upset the check.
         EXPECT_TRUE(waitFor([&] { return list->property("selectedChatId") == chatId; }, 5s)) << "Enter opened nothing";
         // The second chat may be a direct one or a channel, and each has a view of its own.
         EXPECT_TRUE(waitFor([&] { return p.shown("chatView") || p.shown("channelChatView"); }, 5s));
       }},
      {"conversation", "Tab from the composer to the messages, Down twice, Enter, Escape",
       "that message's menu opens; Escape closes only it", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         QQuickItem* list = p.shown("messagesListView");
         // Down lowers the index here, towards the newest message, which End reaches. Starting
         // from index 5, two presses give 3.
         const int first = list->property("currentIndex").toInt();
         // Two presses need at least two newer messages below the starting one, or the index could
         // not fall by two.
         ASSERT_GE(first, 2);
         p.key(Qt::Key_Down);
         p.key(Qt::Key_Down);
         ASSERT_EQ(list->property("currentIndex").toInt(), first - 2);
         auto* row = list->property("currentItem").value<QQuickItem*>();
         ASSERT_NE(row, nullptr);
         p.key(Qt::Key_Return);
         QQuickItem* menu = p.await("messageContextMenu", 3s);
         ASSERT_NE(menu, nullptr);
         // Ties the menu to the row the keys were on, so a menu opened for a neighbouring message
         // fails.
         EXPECT_EQ(menu->property("messageId").toDouble(), row->property("messageId").toDouble());
         // The first entry has the keys and shows it; Up from it goes to the reactions and back.
         ASSERT_TRUE(waitFor([&] { return focusIs(p, "actionViewedBy"); }, 2s)) << focusName(p).toStdString();
         EXPECT_TRUE(ringShown(focused(p)));
         p.key(Qt::Key_Down);
         EXPECT_TRUE(focusIs(p, "actionReply")) << focusName(p).toStdString();
         p.key(Qt::Key_Up);
         EXPECT_TRUE(focusIs(p, "actionViewedBy")) << focusName(p).toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         // One Escape may close one layer only: the menu goes and the chat stays.
         EXPECT_NE(p.shown("chatView"), nullptr) << "Escape closed the chat too";
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << focusName(p).toStdString();
       }},
      {"conversation", "a message's menu by Enter, Down to Reply, Enter", "the reply bar shows for that message",
       wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("messageContextMenu", 3s), nullptr);
         ASSERT_TRUE(waitFor([&] { return focusIs(p, "actionViewedBy"); }, 2s)) << focusName(p).toStdString();
         ASSERT_TRUE(downTo(p, "actionReply"));
         p.key(Qt::Key_Return);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         QQuickItem* title = p.await("forwardTitle");
         ASSERT_NE(title, nullptr);
         // The bar's items are named for forwarding, so it is the title's text that shows this is
         // a reply.
         EXPECT_EQ(text(title), "Reply");
         // Closes the bar that the row opened, so it does not stay above the composer for the rows
         // after this one.
         ASSERT_TRUE(p.click("forwardClose"));
       }},
      {"conversation", "Tab, then Shift+Tab, with a message's menu open", "the keys stay in the menu; Escape closes it",
       wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         QQuickItem* list = p.shown("messagesListView");
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("messageContextMenu", 3s), nullptr);
         ASSERT_TRUE(waitFor([&] { return focusIs(p, "actionViewedBy"); }, 2s)) << focusName(p).toStdString();
         // Twelve presses go on well past the first entry, so that leaving at the end of the menu
         // would show as well. The check sits inside the loop to name the press that left.
         for (int i = 0; i < 12; ++i) {
           p.key(Qt::Key_Tab);
           ASSERT_TRUE(focusInside(p, "messageContextMenu")) << "Tab left the menu for " << focusName(p).toStdString();
         }
         // Qt reports Shift+Tab as its own key, Key_Backtab, together with the Shift modifier; a
         // plain Key_Tab would not stand for it.
         p.key(Qt::Key_Backtab, Qt::ShiftModifier);
         EXPECT_TRUE(focusInside(p, "messageContextMenu")) << focusName(p).toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << focusName(p).toStdString();
       }},
      {"conversation", "keys only: send, the message's menu, Edit, new text, Enter; the menu again, Delete",
       "the edit and the deletion reach the server", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         const QString words = QStringLiteral("keyboard note 5150");
         ownMessageMenuByKeys(p, words);
         if (::testing::Test::HasFatalFailure()) return;
         // The id is read while the row still shows the original words. It stays the same through
         // the edit, so it serves both the PATCH and the DELETE check.
         const qint64 id = messageRow(p, words)->property("messageId").toLongLong();
         ASSERT_TRUE(downTo(p, "actionEdit"));
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("editBanner"), nullptr);
         QQuickItem* field = p.await("messageField");
         // Both conditions are needed before typing: the focus, so the keys go to the composer,
         // and the old text, so that the addition follows it.
         ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus() && text(field) == words; }, 5s))
             << focusName(p).toStdString() << " " << text(field).toStdString();
         // Ctrl+End moves the caret behind the last character, so the text becomes "keyboard note
         // 5150 fixed".
         p.key(Qt::Key_End, Qt::ControlModifier);
         p.type(" fixed");
         // The mark is set just before Enter, so only requests made from here on can satisfy the
         // check.
         auto since = p.mark();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), "fixed"); }, 5s));
         // Waits for the longer text because the original words alone would match the row before
         // the edit as well as after it.
         ASSERT_TRUE(waitFor([&] { return messageRow(p, words + " fixed") != nullptr; }, 5s));

         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         // Editing does not move the message, so it is still the newest and End finds it again.
         p.key(Qt::Key_End);
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("messageContextMenu", 3s), nullptr);
         ASSERT_TRUE(downTo(p, "actionDelete"));
         since = p.mark();
         p.key(Qt::Key_Return);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", QStringLiteral("/messages/%1").arg(id)); }, 5s));
         EXPECT_TRUE(p.gone("messageContextMenu"));
       }},
      {"conversation", "keys only: the message's menu, then Reply, Reply over selected words, or Edit; typing, Enter",
       "the caret is in the composer: the typed text lands there and Enter sends it, no menu opens again", wideOnly,
       [](Program& p) {
         // One case per round: the menu entry to choose, whether words are selected in the message
         // first, and a text unique to that round, so requests of different rounds cannot be
         // confused.
         struct Case {
           const char* entry;
           bool selectWords;
           const char* typed;
         };
         const Case cases[] = {{"actionReply", false, "replybykeys8101"},
                               {"actionReply", true, "quotebykeys8102"},
                               {"actionEdit", false, "editbykeys8103"}};
         openDirect(p, "Othello");
         for (const Case& c : cases) {
           SCOPED_TRACE(c.typed);
           const QString words = QStringLiteral("target of %1").arg(QLatin1String(c.typed));
           ownMessageMenuByKeys(p, words);
           if (::testing::Test::HasFatalFailure()) return;
           const qint64 id = messageRow(p, words)->property("messageId").toLongLong();
           // The helper leaves the menu open without a selection, so it is closed, the selection
           // is set on the row's message item, and Enter opens the menu again on the same current
           // row.
           if (c.selectWords) {
             // Words selected in the message (as with the pointer) make the reply a quote.
             p.key(Qt::Key_Escape);
             ASSERT_TRUE(p.gone("messageContextMenu"));
             auto* row = p.shown("messagesListView")->property("currentItem").value<QQuickItem*>();
             ASSERT_NE(row, nullptr);
             row->property("message").value<QQuickItem*>()->setProperty("selectedText", words);
             p.key(Qt::Key_Return);
             ASSERT_NE(p.await("messageContextMenu", 3s), nullptr);
           }
           ASSERT_TRUE(downTo(p, c.entry));
           p.key(Qt::Key_Return);
           // The menu has to be gone before typing, or the characters could still go to it.
           ASSERT_TRUE(p.gone("messageContextMenu"));
           QQuickItem* field = p.await("messageField");
           ASSERT_NE(field, nullptr);
           // This wait is the point of the row: nothing clicks the composer after the menu closes,
           // so the focus must get there by itself.
           ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 5s)) << "the keys went to " << focusName(p).toStdString();
           // A quote or the edited text is in the field first: the caret is at its end.
           ASSERT_TRUE(waitFor([&] { return !c.selectWords || text(field).contains(words); }, 5s)) << text(field).toStdString();
           p.type(QLatin1String(c.typed));
           // Tests the end and not the whole text, because a quote or the edited message comes
           // first. The edit case leaves "target of editbykeys8103" followed directly by
           // "editbykeys8103".
           EXPECT_TRUE(text(field).endsWith(QLatin1String(c.typed))) << text(field).toStdString();
           // The target message contains the typed text too, so the mark has to come after that
           // message was sent; otherwise its own POST would count as the reply.
           const auto since = p.mark();
           p.key(Qt::Key_Return);
           // Wrapped in QLatin1String to compare characters; == on two plain char pointers would
           // compare addresses.
           const bool edit = QLatin1String(c.entry) == QLatin1String("actionEdit");
           // An edit changes the existing message, so its id is part of the path. Both kinds of
           // reply create a new message and are recognised by their text alone.
           EXPECT_TRUE(waitFor([&] {
             return edit ? p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), c.typed)
                         : p.requested(since, "POST", "/messages", c.typed);
           }, 5s));
           EXPECT_EQ(p.shown("messageContextMenu"), nullptr) << "Enter opened the menu again";
           ASSERT_TRUE(waitFor([&] { return messageRow(p, c.typed) != nullptr; }, 10s));
         }
       }},
      {"home", "a channel row's menu by keys, Add to folder or Create topic, Escape",
       "the dialog opens; once it closes the keys are back on that row", wideOnly,
       [](Program& p) {
         QQuickItem* list = keysOnTheChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         ASSERT_TRUE(downToAChannel(p, list)) << "no channel row";
         // Kept for the end of each round: the keys must return to this chat, even if its position
         // in the list has changed.
         const QVariant chatId = currentRow(list)->property("chatId");
         // Both rounds use the same row without finding it again, so the second works only if the
         // first gave the keys back to the list.
         for (const auto& [entry, dialog] : std::vector<std::pair<QString, QString>>{
                  {"chatMenuAddToFolder", "selectFoldersDialog"}, {"chatMenuCreateTopic", "createTopicDialog"}}) {
           SCOPED_TRACE(entry.toStdString());
           p.key(Qt::Key_Menu);
           ASSERT_NE(p.await("chatContextMenu"), nullptr);
           ASSERT_TRUE(downTo(p, entry)) << focusName(p).toStdString();
           p.key(Qt::Key_Return);
           QQuickItem* shown = p.await(dialog);
           ASSERT_NE(shown, nullptr);
           // The dialog's frame around its content has the keys.
           QQuickItem* frame = shown->parentItem();
           // The focus may be on the frame itself or on something within it. isAncestorOf() does
           // not count the item itself, hence the separate comparison.
           EXPECT_TRUE(waitFor([&] { return focused(p) == frame || frame->isAncestorOf(focused(p)); }, 2s))
               << focusName(p).toStdString();
           p.key(Qt::Key_Escape);
           ASSERT_TRUE(p.gone(dialog));
           EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << "the keys went to " << focusName(p).toStdString();
           ASSERT_NE(currentRow(list), nullptr);
           EXPECT_EQ(currentRow(list)->property("chatId"), chatId);
         }
       }},
      {"home", "Tab to the chat list, a channel's row, Enter", "the whole channel opens with the keys on its messages",
       wideOnly,
       [](Program& p) {
         QQuickItem* list = keysOnTheChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         ASSERT_TRUE(downToAChannel(p, list)) << "no channel row";
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("channelChatView"), nullptr);
         // The focus is checked only once a message is on show, because an empty list has no row
         // for the keys to walk.
         ASSERT_NE(p.await("messageItem", 10s), nullptr);
         QQuickItem* messages = p.await("messagesListView");
         ASSERT_NE(messages, nullptr);
         EXPECT_TRUE(waitFor([&] { return messages->hasActiveFocus(); }, 5s)) << "the keys went to " << focusName(p).toStdString();
         // The keys walk the messages from there.
         const int before = messages->property("currentIndex").toInt();
         // Up leads to older messages, so the index can change even if the keys start on the
         // newest one.
         p.key(Qt::Key_Up);
         EXPECT_NE(messages->property("currentIndex").toInt(), before);
       }},
      {"log console", "Escape", "the console closes", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("profileChip"));
         ASSERT_NE(p.await("profileSettingsView"), nullptr);
         ASSERT_TRUE(p.click("logsRow"));
         // The page on top is compared by name, and the row goes on only once the console is
         // there, so Escape cannot act on the settings page.
         ASSERT_TRUE(waitFor([&] { return p.top() == "LogConsole"; }, 5s)) << p.top().toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(waitFor([&] { return p.top() != "LogConsole"; }, 5s)) << p.top().toStdString();
       }},
      {"composer → emoji area", "Escape, with the keys on the emoji button or in the emoji grid",
       "the area closes, the keys go to the field and the chat stays open", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         // Both rounds run in the same open chat. The second one begins with the area closed by
         // the first.
         for (const bool inGrid : {false, true}) {
           SCOPED_TRACE(inGrid ? "grid" : "button");
           QQuickItem* field = p.await("messageField");
           ASSERT_NE(field, nullptr);
           p.click(field);
           ASSERT_TRUE(tabUntil(p, [&] { return focusIs(p, "toggleEmojiKeyboardButton"); })) << "Tab never reached it";
           p.key(Qt::Key_Space);
           QQuickItem* area = p.await("emojiArea");
           ASSERT_NE(area, nullptr);
           // The area's height tells its state: more than 50 means it has opened far enough to
           // use, exactly 0 means it has closed. The same item is therefore watched again after
           // Escape.
           ASSERT_TRUE(waitFor([&] { return area->height() > 50; }, 3s));
           if (inGrid) {
             QQuickItem* search = p.await("emojiSearch");
             ASSERT_NE(search, nullptr);
             p.click(search);
             // Down leads from the search field into the grid, which puts the focus one level
             // deeper before Escape is pressed.
             p.key(Qt::Key_Down);
             ASSERT_TRUE(waitFor([&] { return focusInside(p, "emojiGrid"); }, 2s)) << focusName(p).toStdString();
           }
           p.key(Qt::Key_Escape);
           EXPECT_TRUE(waitFor([&] { return area->height() == 0; }, 3s));
           EXPECT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 2s)) << "the keys went to " << focusName(p).toStdString();
           EXPECT_NE(p.shown("chatView"), nullptr) << "Escape closed the chat";
         }
       }},
      {"conversation", "a message's menu, the emoji picker by its plus, Escape", "the menu closes", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("moreReactions"));
         QQuickItem* search = p.await("emojiSearch");
         ASSERT_NE(search, nullptr);
         p.click(search);
         // Moves the keys from the picker's search field first, so Escape is pressed from within
         // the picker and a single press must still close the whole menu.
         p.key(Qt::Key_Down);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("messageContextMenu"));
         EXPECT_NE(p.shown("chatView"), nullptr) << "Escape closed the chat";
       }},
      {"home", "Tab to the chat list, the menu key, Down, Tab, Escape",
       "the row's menu opens on its first entry, the keys stay in it, Escape gives them back to the row", wideOnly,
       [](Program& p) {
         QQuickItem* list = keysOnTheChats(p);
         ASSERT_NE(list, nullptr) << "Tab never reached the chats";
         p.key(Qt::Key_Menu);
         ASSERT_NE(p.await("chatContextMenu"), nullptr);
         // The menu must open on its first entry, because the Down that follows is expected to
         // reach the second one, chatMenuPin.
         ASSERT_TRUE(waitFor([&] { return focusIs(p, "chatMenuAddToFolder"); }, 2s)) << focusName(p).toStdString();
         EXPECT_TRUE(ringShown(focused(p)));
         p.key(Qt::Key_Down);
         EXPECT_TRUE(focusIs(p, "chatMenuPin")) << focusName(p).toStdString();
         p.key(Qt::Key_Tab);
         EXPECT_TRUE(focusInside(p, "chatContextMenu")) << focusName(p).toStdString();
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         // The keys go back to the list as a whole, which keeps its own current row.
         EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); }, 2s)) << focusName(p).toStdString();
       }},
      {"conversation", "Shift+N with the focus on a message", "the next unread topic opens", wideOnly,
       [](Program& p) {
         openTopic(p, "design", "icon set");
         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         // Earlier rows may have read every other topic: give the channel a fresh unread one
         // (once the topic is open: the whole channel would show the message and read it).
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", "design"},
                                   {"topic", "shift n"},
                                   {"content", "<p>unread for Shift+N</p>"}});
         // Looks in the cubit's state, not on the screen, because the shortcut needs the unread
         // topic to be known before it is pressed. A chat whose topics are not set counts as
         // having none.
         ASSERT_TRUE(waitFor([] {
           for (const auto& chat : holder<MessengerCubit>()->state().chats) {
             for (const auto& topic : chat.topics.value_or(QList<TopicEntity>())) {
               if (topic.topicName == "shift n" && !topic.unreadMessages.isEmpty()) return true;
             }
           }
           return false;
         }, 10s)) << "the new topic never came in unread";
         p.key(Qt::Key_N, Qt::ShiftModifier);
         // May be null when no channel chat is held, so the check and its message both test it
         // before use.
         auto* cubit = holder<ChannelChatCubit>();
         // Any topic other than "icon set" passes, since unread topics from earlier rows may come
         // before the one added here.
         EXPECT_TRUE(waitFor([&] { return cubit && cubit->topicName() != QStringLiteral("icon set"); }, 5s))
             << "still on " << (cubit ? cubit->topicName().toStdString() : "nothing");
       }},
      {"conversation", "Escape with the focus on a message, twice", "the list lets go, then the chat closes",
       wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         tabToMessages(p);
         if (::testing::Test::HasFatalFailure()) return;
         QQuickItem* list = p.shown("messagesListView");
         p.key(Qt::Key_Escape);
         // The first Escape only takes the focus from the list; the chat closes on the second,
         // when no message holds the keys.
         EXPECT_FALSE(list->hasActiveFocus());
         EXPECT_NE(p.shown("chatView"), nullptr) << "the first Escape closed the chat";
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatView")) << "the second Escape kept the chat";
         // Shown items can be null, so the lambda tests the list before asking for its focus.
         QQuickItem* chats = p.shown("messengerChatList");
         EXPECT_TRUE(waitFor([&] { return chats && chats->hasActiveFocus(); }, 2s))
             << "the keys went to " << focusName(p).toStdString();
       }},
      {"channel topic", "a message's menu, Escape twice at once",
       "the menu goes, then the chat closes; the window still answers", wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         openMessageMenu(p);
         p.key(Qt::Key_Escape);
         // Sent with no wait after the first, so it arrives while the menu may still be fading
         // out, and it must reach the chat all the same.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("channelChatView")) << "the second Escape kept the chat";
         // The menu faded out with its chat: nothing is left over the window to take the clicks.
         EXPECT_TRUE(p.gone("messageContextMenu", 2s));
         // Opening another chat shows that the window still takes input after the two quick
         // presses.
         openDirect(p, "Othello");
       }},
      {"conversation", "Tab to the ⋮ button, Space", "the conversation menu opens", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         p.click(field);
         ASSERT_TRUE(tabUntil(p, [&] { return focusIs(p, "moreButton"); })) << "Tab never reached it";
         EXPECT_TRUE(ringShown(focused(p))) << "no focus ring";
         p.key(Qt::Key_Space);
         EXPECT_NE(p.await("chatContextMenu"), nullptr);
         // Its first entry has the keys; Escape gives them back to the button.
         EXPECT_TRUE(waitFor([&] { return focusInside(p, "chatContextMenu") && focusName(p) != "chatContextMenu"; }, 2s))
             << focusName(p).toStdString();
         // The wait above rejects the menu itself as the nearest named item, so the ring checked
         // here belongs to an entry within the menu.
         EXPECT_TRUE(ringShown(focused(p)));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         EXPECT_TRUE(waitFor([&] { return focusIs(p, "moreButton"); }, 2s)) << focusName(p).toStdString();
       }},
      {"screen reader", "a channel topic: the header, the messages, the chat rows",
       "the header names channel and topic; the messages are read top to bottom, only those in view; badges are "
       "part of their row's name; the Topics button names its channel",
       wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         QQuickItem* header = p.await("channelTitleDesktop");
         ASSERT_NE(header, nullptr);
         QAccessibleInterface* title = QAccessible::queryAccessibleInterface(header);
         ASSERT_NE(title, nullptr);
         // The heading role lets a screen reader jump to the title; the name joins channel and
         // topic with a comma.
         EXPECT_EQ(title->role(), QAccessible::Heading);
         EXPECT_EQ(title->text(QAccessible::Name), "general, welcome");

         QQuickItem* list = p.await("messagesListView");
         // Reading order means little with a single row, so several messages must be on show
         // first.
         ASSERT_TRUE(waitFor([&] { return p.allShown("messageItem").size() >= 3; }, 10s));
         // Scroll up and back so rows are made, pooled and reused.
         p.key(Qt::Key_Home);
         list->setProperty("contentY", list->property("contentY").toDouble() - 2000);
         // Runs the event loop for a fixed time so that rows leaving and entering the view are
         // processed; there is no single condition to poll for here.
         QTest::qWait(300);
         // Called by name because it is a method of the QML list. It brings the view back to the
         // end where index 0 lies.
         QMetaObject::invokeMethod(list, "positionViewAtBeginning");
         QTest::qWait(300);
         QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
         ASSERT_NE(node, nullptr);
         // Accessible rectangles are in screen coordinates, for the list as well as for its
         // children, so they can be compared directly.
         const QRect view = node->rect();
         // The smallest int lets the first child pass whatever its position, even on a screen with
         // negative coordinates.
         int lastTop = std::numeric_limits<int>::min();
         int rows = 0;
         for (int i = 0; i < node->childCount(); ++i) {
           QAccessibleInterface* child = node->child(i);
           ASSERT_NE(child, nullptr);
           EXPECT_TRUE(view.intersects(child->rect())) << "a row out of view: " << child->text(QAccessible::Name).toStdString();
           // Tops must never decrease: 120, 180, 240 passes, while 180 followed by 120 fails.
           // Equal tops are allowed.
           EXPECT_GE(child->rect().top(), lastTop) << "read out of order: " << child->text(QAccessible::Name).toStdString();
           lastTop = child->rect().top();
           // The comparison adds 1 for a row and 0 for the scroll bar, which is a child in the
           // same tree but not a message.
           rows += child->role() != QAccessible::ScrollBar;
         }
         // Without this, a tree with no rows at all would pass the loop above.
         EXPECT_GE(rows, 2);

         // A chat row with unread messages: the count is in its name, and no badge of its own is in the tree.
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", "design"},
                                   {"topic", "badge check"},
                                   {"content", "<p>unread for the badge</p>"}});
         QQuickItem* design = nullptr;
         // The lambda stores the row it finds, so design points at the match once the wait
         // succeeds.
         ASSERT_TRUE(waitFor([&] { return (design = chatRow(p, "design")) != nullptr; }, 10s));
         QQuickItem* rowItem = firstNamed(design, "chatRow");
         ASSERT_NE(rowItem, nullptr);
         QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rowItem);
         ASSERT_NE(row, nullptr);
         // The chat row can be there before the new message is counted, so the name is polled. The
         // fragment fits both one message and several.
         EXPECT_TRUE(waitFor([&] { return row->text(QAccessible::Name).contains("unread message"); }, 10s))
             << row->text(QAccessible::Name).toStdString();
         // Held in a std::function because the lambda calls itself by name, which a plain auto
         // variable does not allow.
         std::function<void(QAccessibleInterface*)> noBadge = [&](QAccessibleInterface* at) {
           for (int i = 0; i < at->childCount(); ++i) {
             QAccessibleInterface* child = at->child(i);
             if (!child) continue;
             // Not every accessible node has a QObject behind it, so that is tested before its
             // name is read. EXPECT lets the walk go on, so every stray badge is reported.
             EXPECT_FALSE(child->object() && child->object()->objectName() == "chatUnreadBadge") << "a badge of its own";
             noBadge(child);
           }
         };
         noBadge(row);
         QQuickItem* toggle = firstNamed(design, "chatExpandToggle");
         ASSERT_NE(toggle, nullptr);
         EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), "Topics: design");

         // The names follow a language switch at once.
         LocaleSettings::instance().setLocale(AppLocale::ru);
         // Read straight after the switch, with no wait, because the names must follow at once.
         // The strings are kept so that they can be judged after English is back.
         const QString spoken = row->text(QAccessible::Name);
         const QString topics = QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name);
         // The locale is shared by the whole program, so it is restored before any check; rows
         // after this one look for English texts.
         LocaleSettings::instance().setLocale(AppLocale::en);
         // Only the stem of the word is compared, so the grammatical ending, which varies with the
         // count, does not matter.
         EXPECT_TRUE(spoken.contains(QString::fromUtf8("непрочитан"))) << spoken.toStdString();
         EXPECT_EQ(topics, QString::fromUtf8("Топики: design"));
       }},
      {"screen reader", "an edited message, then one edited live", "each row's description says \"edited\"",
       wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         QQuickItem* edited = nullptr;
         ASSERT_TRUE(waitFor([&] { return (edited = messageRow(p, "welcome aboard")) != nullptr; }, 5s));
         EXPECT_TRUE(spokenDescription(edited).contains("edited")) << spokenDescription(edited).toStdString();

         // Iago's own message, edited through the server's API while it is shown.
         const auto iago = p.server().user();
         // The returned id addresses the message in the PATCH below. The signed-in user is the
         // sender, and the same user's authorization goes with the edit.
         const qint64 id = p.server().injectMessage(QJsonObject{{"sender", iago.email},
                                                                {"type", "stream"},
                                                                {"to", "general"},
                                                                {"topic", "welcome"},
                                                                {"content", "<p>first draft</p>"}});
         QQuickItem* row = nullptr;
         ASSERT_TRUE(waitFor([&] { return (row = messageRow(p, "first draft")) != nullptr; }, 10s));
         // Establishes the state before the edit, so that "edited" later on can only come from the
         // change made here.
         EXPECT_FALSE(spokenDescription(row).contains("edited"));
         const auto answer = p.server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(id),
                                             QJsonObject{{"content", "second draft"}}, iago.authorization());
         // A refused edit would otherwise show up only as a timeout below, so the server's answer
         // is checked and printed first.
         ASSERT_EQ(answer.status, 200) << answer.body.constData();
         // The row is looked up again by its new text and the pointer replaced, because the list
         // may show the changed message in another item.
         ASSERT_TRUE(waitFor([&] { return (row = messageRow(p, "second draft")) != nullptr; }, 10s));
         // Has a wait of its own because the description may be updated later than the text.
         EXPECT_TRUE(waitFor([&] { return spokenDescription(row).contains("edited"); }, 5s))
             << spokenDescription(row).toStdString();
       }},
  };
}

}  // namespace
}  // namespace e2e
