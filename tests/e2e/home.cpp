/*
 * Drives the signed-in home: chat rows and their menus, the create-chat dialogs, topics, the
 * drawer, my activity with its drafts, and folders. The free functions at the top are steps that
 * rows share or that are long enough to stand apart. A typical row marks the server's request
 * list, acts by item name, then waits for a request after that mark and for the screen or a
 * cubit's state to follow. The wide and narrow layouts offer different items for the same action,
 * so a row picks names by p.narrow() or is limited to one layout. Rows that make a folder delete
 * it again at their end.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "support/frames.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// Narrow: the menu button opens the drawer. It slides in; a press lands where its rows end up.
void openDrawer(Program& p) {
  // With a channel's topics sheet open the button closes the sheet first.
  QQuickItem* bar = p.await("messengerAppBar");
  // A failed ASSERT in a void helper returns from the helper alone; the row that called it goes on
  // to its next step.
  ASSERT_NE(bar, nullptr);
  if (bar->property("isTopicsOpen").toBool()) {
    ASSERT_TRUE(p.click("leadingButton"));
    ASSERT_TRUE(waitFor([&] { return !bar->property("isTopicsOpen").toBool(); }, 3s));
    QTest::qWait(300);
  }
  ASSERT_TRUE(p.click("leadingButton"));
  // Searched for among QObjects, not visual items, so it is found whether or not it is an item
  // itself. Its position reaches 1.0 when it is fully open.
  QObject* drawer = p.view()->rootObject()->findChild<QObject*>("appMobileDrawer");
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(waitFor([&] { return drawer->property("position").toReal() >= 1.0; }, 3s)) << "the drawer does not open";
}

// A chat row's own value (isPinned, isMuted, ...), read from the row's item.
QVariant rowValue(Program& p, const QString& title, const char* name) {
  // The item chatRow returns need not be the one that declares the property, so the search climbs
  // through its parents until one does. A chat that is not listed gives an invalid QVariant, and
  // toBool() on that is false.
  for (QQuickItem* item = chatRow(p, title); item; item = item->parentItem()) {
    const QVariant value = item->property(name);
    if (value.isValid()) return value;
  }
  return {};
}

// The item of that objectName inside `in` (its visual children, at any depth).
QQuickItem* inside(QQuickItem* in, const QString& name) {
  // Null is accepted so that a lookup can be passed straight in, as in inside(card(),
  // "draftOpen"); the result is then null too.
  if (!in) return nullptr;
  // Depth first: a child is compared before its own children, and the first match ends the search.
  // With several items of the same name, the one returned depends on the order of the children.
  for (QQuickItem* child : in->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = inside(child, name)) return found;
  }
  return nullptr;
}

// The requests other than GET since the mark, for a failure's message.
std::string dumpSince(Program& p, qsizetype from) {
  std::string out;
  const QJsonArray all = p.server().requests();
  // The mark is used as an index into the server's request list, so entries before it belong to
  // earlier steps.
  for (qsizetype i = from; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() == "GET") continue;
    // The body is cut to 300 characters to keep a failure's message readable.
    out += (r["method"].toString() + " " + r["path"].toString() + " " + r["body"].toString().left(300) + "\n").toStdString();
  }
  return out;
}

// In the first folder (holding general and engineering): both pinned, then the lower dragged above the upper in
// the folder's pin ordering, and Save.
void dragSecondPinAboveFirst(Program& p) {
  // The folder is selected before anything is pinned, because the order dragged and checked below
  // is the one this folder shows.
  p.click(p.await(folderItem(p)));
  for (const QString chat : {"general", "engineering"}) {
    openRowMenu(p, chat);
    ASSERT_TRUE(p.click("chatMenuPin"));
    EXPECT_TRUE(waitFor([&] { return rowValue(p, chat, "isPinned").toBool(); }, 5s)) << chat.toStdString();
  }
  // The list and the drag list show the chats the search finds: all of them again.
  if (p.shown("clearSearch")) {
    ASSERT_TRUE(p.click("clearSearch"));
  }
  // The drag list's handles and titles, from top to bottom.
  const auto handles = [&] {
    QList<QQuickItem*> shown = p.allShown("dragArea");
    // The order in which allShown returns the handles is not relied on. Sorting by scene position
    // puts the upper row at index 0 and the lower at index 1, which the drag needs.
    std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return shown;
  };
  const auto titles = [&] {
    QStringList out;
    // A handle has no title of its own, so the title is looked up under the handle's parent. The
    // result follows the order of handles(), from top to bottom.
    for (QQuickItem* handle : handles()) out << text(firstNamed(handle->parentItem(), "reorderTitle"));
    return out;
  };
  p.click(p.shown(folderItem(p)), Qt::RightButton);
  ASSERT_TRUE(p.click("orderPinningButton"));
  QQuickItem* list = p.await("pinnedChatsReorderList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 2; }, 5s)) << list->property("count").toInt();
  // The rows are counted before their delegates are made and shown.
  ASSERT_TRUE(waitFor([&] { return handles().size() == 2; }, 5s)) << handles().size();
  const QList<QQuickItem*> shown = handles();
  // handles() has run once more since the wait, so the size is checked again before shown[0] and
  // shown[1] are used.
  ASSERT_EQ(shown.size(), 2);
  // The list has laid out its rows when they hold still.
  QPointF last = shown[1]->mapToScene(QPointF());
  QElapsedTimer still;
  still.start();
  // Each movement restarts the timer, so this passes after 100 ms without any. A list that never
  // moves still costs those 100 ms, and one that keeps moving for 3 s fails here before the drag
  // aims at a stale position.
  ASSERT_TRUE(waitFor([&] {
    const QPointF now = shown[1]->mapToScene(QPointF());
    if (now != last) {
      last = now;
      still.restart();
    }
    return still.elapsed() >= 100;
  }, 3s));
  // Which of the two chats starts on top is not assumed. If this reads general, engineering, the
  // drag must give engineering, general, and the other way round.
  const QStringList before = titles();
  // A person's drag: press on the lower handle, move up past the upper row in small steps, release.
  const QPoint from = shown[1]->mapToScene(QPointF(shown[1]->width() / 2, shown[1]->height() / 2)).toPoint();
  // The target is 4 pixels above the top of the upper handle. With that top at y 100 and the lower
  // handle's centre at 150, the moves go 150, 144 and so on down to 102, and the separate last
  // move lands on 96.
  const int to = int(shown[0]->mapToScene(QPointF(0, 0)).y()) - 4;
  QTest::mousePress(p.view(), Qt::LeftButton, {}, from);
  for (int y = from.y(); y > to; y -= 6) {
    // The 16 ms before each move is about one frame at 60 Hz, so the list can react to the drag on
    // its way instead of seeing one jump.
    QTest::mouseMove(p.view(), QPoint(from.x(), y), 16);
  }
  QTest::mouseMove(p.view(), QPoint(from.x(), to), 16);
  // Marked while the button is still down, so a request sent on the drop or on Save counts, but
  // not one sent by the pinning before.
  const auto since = p.mark();
  QTest::mouseRelease(p.view(), Qt::LeftButton, {}, QPoint(from.x(), to), 16);
  // The drag list must show the swap before Save is pressed; otherwise Save could send the order
  // from before the drop.
  EXPECT_TRUE(waitFor([&] { return titles() == QStringList{before.last(), before.first()}; }, 3s))
      << titles().join(", ").toStdString();
  ASSERT_TRUE(p.click("savePinOrder"));
  EXPECT_TRUE(p.gone("pinnedChatsReorderList"));
  EXPECT_TRUE(waitFor([&] { return p.requested(since, "PUT", "", "order_index"); }, 5s));
  EXPECT_TRUE(waitFor([&] {
    // Both rows are looked up anew on every poll, and either may be null while the list is
    // rebuilt. A smaller scene y is higher up, so the chat that was last must now stand above the
    // one that was first.
    QList<QQuickItem*> rows{chatRow(p, before.first()), chatRow(p, before.last())};
    return rows[0] && rows[1] && rows[1]->mapToScene(QPointF()).y() < rows[0]->mapToScene(QPointF()).y();
  }, 5s)) << "the folder keeps the old order";
}

// Opens a create-chat menu entry's dialog.
void openCreate(Program& p, const QString& entry, const QString& dialog) {
  // The two layouts have their own create button, but the menu and the dialogs behind it go by the
  // same names in both.
  ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
  ASSERT_NE(p.await("createChatMenu"), nullptr);
  ASSERT_TRUE(p.click(entry));
  ASSERT_NE(p.await(dialog), nullptr);
}

// Finds a person in a people picker (dm, group) by name and taps their row.
void pickPerson(Program& p, const QString& prefix, const QString& name, const QString& email) {
  QQuickItem* search = p.await(prefix + "Search");
  ASSERT_NE(search, nullptr);
  // The group dialog runs this twice, so the field can still hold the first person's name when the
  // second is typed.
  search->setProperty("text", QString());
  ASSERT_TRUE(p.typeInto(search, name));
  // The row is found by user id, not by the shown name. For prefix "dm" and a user with id 12 the
  // item is "dmRow_12".
  QQuickItem* row = p.await(QStringLiteral("%1Row_%2").arg(prefix).arg(p.server().user(email).userId));
  ASSERT_NE(row, nullptr);
  p.click(row);
}

// The conversation open now holds those people.
bool chatWith(const QList<qint64>& people) {
  auto* chat = holder<ChatCubit>();
  // No chat, or a chat whose members are not known yet, counts as no match, so callers can poll
  // this while the chat is still loading.
  if (!chat || !chat->state().memberIds) return false;
  for (qint64 id : people) {
    // One missing person is enough to fail. Members beyond those asked for are accepted, such as
    // the signed-in user.
    if (!chat->state().memberIds->contains(id)) return false;
  }
  return true;
}

// A long press, as a finger holds a row.
void pressAndHold(Program& p, QQuickItem* item) {
  // Callers pass the result of a lookup directly, so a missing item fails here before its size is
  // read.
  ASSERT_NE(item, nullptr);
  const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mousePress(p.view(), Qt::LeftButton, {}, at);
  // Longer than Qt's default press-and-hold interval of 800 ms. qWait keeps the event loop
  // running, which the hold needs in order to be noticed; a plain sleep would block it.
  QTest::qWait(1200);
  QTest::mouseRelease(p.view(), Qt::LeftButton, {}, at);
}

// The screen the wide right pane shows, by its objectName.
QString rightPane(Program& p) {
  QQuickItem* pane = p.shown("rightPane");
  // The pane exposes the screen it holds through its "item" property. Without a pane, or with
  // nothing in it, the result is an empty name, so this can be called freely in a failure's
  // message.
  auto* item = pane ? pane->property("item").value<QQuickItem*>() : nullptr;
  return item ? item->objectName() : QString();
}

// The home: chat list rows and their menu, the create-chat menu, the folders.
E2E_TABLE(home, Stage::signedIn) {
  return {
      {"home", "channel row", "the channel opens (wide: right pane; narrow: topics, then the topic)", both,
       [](Program& p) { openChannel(p, "general", "welcome"); }},
      {"home", "create-chat button → each entry", "the start-chat, new channel and group dialogs", both,
       [](Program& p) {
         for (const auto& [entry, dialog] : std::vector<std::pair<QString, QString>>{
                  {"createChatMenuStartChat", "createDmChatDialog"},
                  {"createChatMenuCreateChannel", "createChannelDialog"},
                  {"createChatMenuCreateGroupChat", "createGroupChatDialog"}}) {
           // Failures in the loop are tagged with the entry, since the three passes share the same
           // lines.
           SCOPED_TRACE(entry.toStdString());
           ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
           ASSERT_NE(p.await("createChatMenu"), nullptr);
           ASSERT_TRUE(p.click(entry));
           EXPECT_NE(p.await(dialog), nullptr);
           EXPECT_TRUE(p.gone("createChatMenu"));
           // The dialog has to be closed before the next pass, which starts again from the create
           // button on the home.
           p.key(Qt::Key_Escape);
           EXPECT_TRUE(p.gone(dialog)) << "Escape left the dialog open";
         }
       }},
      {"home", "create-chat button, then Escape", "only the menu closes", both,
       [](Program& p) {
         ASSERT_TRUE(p.click(p.narrow() ? "createChatNarrow" : "createChatWide"));
         ASSERT_NE(p.await("createChatMenu"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createChatMenu"));
         // The list must still be there, which shows that Escape did not also act on the home
         // behind the menu.
         EXPECT_NE(p.shown("listPane"), nullptr);
       }},
      {"home", "chat row, secondary click → Read all", "the channel is marked read on the server", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_TRUE(p.typeInto(field, "engineering"));
         QQuickItem* row = nullptr;
         // The row is assigned inside the condition, so the pointer that ended the wait is the one
         // clicked below.
         ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, "engineering")) != nullptr; }, 5s));
         const auto since = p.mark();
         p.click(row, Qt::RightButton);
         ASSERT_NE(p.await("chatMenuEntries"), nullptr);
         ASSERT_TRUE(p.click("chatMenuReadAll"));
         // Two requests count as marking the channel read: the one for a whole stream, or a flag
         // update on a narrow that mentions "read".
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/mark_stream_as_read") ||
                                          p.requested(since, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone("chatMenuEntries"));
       }},
      {"home", "chat row, secondary click → Add to folder", "the folder choice opens", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_TRUE(p.typeInto(field, "general"));
         QQuickItem* row = nullptr;
         ASSERT_TRUE(waitFor([&] { return (row = chatRow(p, "general")) != nullptr; }, 5s));
         p.click(row, Qt::RightButton);
         ASSERT_TRUE(p.click("chatMenuAddToFolder"));
         EXPECT_NE(p.await("selectFoldersDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
       }},
      {"home", "chat row menu → Pin, then Unpin", "the chat is pinned, then unpinned", both,
       [](Program& p) {
         // The same menu entry pins and unpins, so the second pass undoes the first and leaves the
         // chat unpinned.
         for (const bool pinned : {true, false}) {
           SCOPED_TRACE(pinned ? "pin" : "unpin");
           openRowMenu(p, "engineering");
           ASSERT_TRUE(p.click("chatMenuPin"));
           EXPECT_TRUE(p.gone("chatMenuEntries"));
           // The row's own value is awaited before the next pass opens the menu again; until it
           // changes, the entry could still stand for the previous state.
           EXPECT_TRUE(waitFor([&] { return rowValue(p, "engineering", "isPinned").toBool() == pinned; }, 5s));
         }
       }},
      {"home", "channel row menu → Mute, then Unmute", "the server mutes, then unmutes the channel", both,
       [](Program& p) {
         for (const bool muted : {true, false}) {
           SCOPED_TRACE(muted ? "mute" : "unmute");
           openRowMenu(p, "engineering");
           // Marked anew in each pass. With one mark for both, the request that muted the channel
           // would also satisfy the check for unmuting.
           const auto since = p.mark();
           ASSERT_TRUE(p.click("chatMenuMute"));
           EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/users/me/subscriptions/properties", "is_muted"); }, 5s));
           // The request check matches the property's name in both passes and does not tell mute
           // from unmute. The value shown by the row does.
           EXPECT_TRUE(waitFor([&] { return rowValue(p, "engineering", "isMuted").toBool() == muted; }, 5s));
         }
       }},
      {"home", "channel row menu → Create topic", "the new-topic dialog; Escape closes it", both,
       [](Program& p) {
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuCreateTopic"));
         EXPECT_NE(p.await("createTopicDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createTopicDialog"));
       }},
      {"home", "create-chat → Start chat → a person's row", "the direct chat with that person opens", both,
       [](Program& p) {
         openCreate(p, "createChatMenuStartChat", "createDmChatDialog");
         pickPerson(p, "dm", "Othello", "othello@tavrel.test");
         EXPECT_TRUE(p.gone("createDmChatDialog"));
         // A chat view on screen does not say whose chat it is, since another one may have been
         // open before. The members checked below do.
         EXPECT_NE(p.await("chatView"), nullptr);
         const qint64 othello = p.server().user("othello@tavrel.test").userId;
         EXPECT_TRUE(waitFor([&] { return chatWith({othello}); }, 5s));
       }},
      {"home", "create-chat → Group chat → two people, Create", "the group chat with both opens", both,
       [](Program& p) {
         openCreate(p, "createChatMenuCreateGroupChat", "createGroupChatDialog");
         pickPerson(p, "group", "Othello", "othello@tavrel.test");
         pickPerson(p, "group", "Cordelia", "cordelia@tavrel.test");
         // Unlike in the direct-chat dialog, tapping a person here only selects them, and the chat
         // is made on Create.
         ASSERT_TRUE(p.click("groupCreate"));
         EXPECT_TRUE(p.gone("createGroupChatDialog"));
         EXPECT_NE(p.await("chatView"), nullptr);
         const qint64 othello = p.server().user("othello@tavrel.test").userId;
         const qint64 cordelia = p.server().user("cordelia@tavrel.test").userId;
         EXPECT_TRUE(waitFor([&] { return chatWith({othello, cordelia}); }, 5s));
       }},
      {"home", "create-chat → New channel → name, Create", "the channel is made on the server and opens", both,
       [](Program& p) {
         openCreate(p, "createChatMenuCreateChannel", "createChannelDialog");
         ASSERT_TRUE(p.typeInto(p.await("channelName"), "walk channel"));
         const auto since = p.mark();
         ASSERT_TRUE(p.click("channelCreate"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/channels/create", "walk channel"); }, 5s)) << dumpSince(p, since);
         EXPECT_TRUE(p.gone("createChannelDialog"));
         // Wide, it opens in the pane; narrow, its topics sheet opens.
         auto* channel = holder<ChannelChatCubit>();
         auto* messenger = holder<MessengerCubit>();
         // Either sign is enough: the open channel's name, or the chat picked in the messenger's
         // state. The channel pointer and the picked chat are both tested before use, because each
         // may be absent.
         EXPECT_TRUE(waitFor([&] {
           const auto& picked = messenger->state().selectedChat;
           return (channel && channel->channelName() == "walk channel") ||
                  (picked && picked->displayTitle == "walk channel");
         }, 5s));
       }},
      {"home", "each create dialog's Cancel (start chat, channel, group, topic)", "the dialog closes; nothing is made", both,
       [](Program& p) {
         const auto since = p.mark();
         for (const auto& [entry, dialog, cancel] : std::vector<std::tuple<QString, QString, QString>>{
                  {"createChatMenuStartChat", "createDmChatDialog", "dmCancel"},
                  {"createChatMenuCreateChannel", "createChannelDialog", "channelCancel"},
                  {"createChatMenuCreateGroupChat", "createGroupChatDialog", "groupCancel"}}) {
           SCOPED_TRACE(cancel.toStdString());
           openCreate(p, entry, dialog);
           ASSERT_TRUE(p.click(cancel));
           EXPECT_TRUE(p.gone(dialog));
         }
         // The topic dialog is reached from a channel's row menu, not from the create menu, so it
         // cannot share the loop above.
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuCreateTopic"));
         ASSERT_NE(p.await("createTopicDialog"), nullptr);
         ASSERT_TRUE(p.click("topicCancel"));
         EXPECT_TRUE(p.gone("createTopicDialog"));
         EXPECT_FALSE(p.requested(since, "POST", "/users/me/subscriptions"));
       }},
      {"home", "channel row menu → Create topic → name, Create", "the new topic opens", both,
       [](Program& p) {
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuCreateTopic"));
         ASSERT_TRUE(p.typeInto(p.await("topicName"), "walk topic"));
         ASSERT_TRUE(p.click("topicCreate"));
         EXPECT_TRUE(p.gone("createTopicDialog"));
         auto* channel = holder<ChannelChatCubit>();
         // The open topic's name comes from the channel's state, so this holds once the program
         // has moved to the new topic, not merely closed the dialog.
         EXPECT_TRUE(waitFor([&] { return channel && channel->topicName() == "walk topic"; }, 5s));
       }},
      {"home", "a channel's topic, secondary click → Read all", "the topic is marked read on the server", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         const auto since = p.mark();
         p.click(p.await("topicItem_welcome"), Qt::RightButton);
         ASSERT_TRUE(p.click("topicMenuReadAll"));
         // The narrow has to mention the topic; a request that marked the whole channel read
         // without naming it would not match.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags/narrow", "welcome"); }, 5s));
         EXPECT_TRUE(p.gone("topicContextMenu"));
       }},
      {"home", "a channel row's topics: Show More, then Show less",
       "a channel of more than ten topics shows ten under its row; Show More shows them all, Show less ten again",
       wideOnly,
       [](Program& p) {
         // Eleven topics are one more than the ten shown at first, the fewest that make Show More
         // necessary. The channel may hold others as well, which is why the unfolded count is
         // checked as more than ten and not as exactly eleven.
         for (int i = 1; i <= 11; ++i) {
           p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                     {"type", "stream"},
                                     {"to", "random"},
                                     {"topic", QStringLiteral("many %1").arg(i)},
                                     {"content", "<p>one of many topics</p>"}});
         }
         openChat(p, "random", "random");
         unfoldTopics(p, "random");
         QQuickItem* more = p.await("topicsShowMore");
         ASSERT_NE(more, nullptr);
         // The climb from the chat's item to the one that carries displayTitle reaches the whole
         // row, topic area included.
         QQuickItem* item = chatRow(p, "random");
         while (item && !item->property("displayTitle").isValid()) item = item->parentItem();
         // Searched for inside this row, so another channel's unfolded topics cannot be taken for
         // these.
         QQuickItem* topics = firstNamed(item, "chatTopicList");
         ASSERT_NE(topics, nullptr);
         const auto shownTopics = [&] { return topics->property("count").toInt(); };
         // The topic area unfolds by growing its height over the list: it has
         // settled once it is as tall as what it holds.
         QQuickItem* area = topics->parentItem() ? topics->parentItem()->parentItem() : nullptr;
         ASSERT_NE(area, nullptr);
         // Heights are fractional, so half a pixel of difference is allowed: 299.7 against 300
         // counts as settled, 299 does not.
         const auto settled = [&] { return std::abs(area->height() - topics->parentItem()->implicitHeight()) < 0.5; };
         // The count can be right while the area is still growing. Waiting for both keeps the next
         // click from aiming at a button that is still moving.
         ASSERT_TRUE(waitFor([&] { return shownTopics() == 10 && settled(); }, 5s)) << shownTopics();
         EXPECT_EQ(text(more), "Show More");
         p.click(more);
         EXPECT_TRUE(waitFor([&] { return shownTopics() > 10 && settled(); }, 3s)) << shownTopics();
         EXPECT_EQ(text(more), "Show less");
         p.click(more);
         EXPECT_TRUE(waitFor([&] { return shownTopics() == 10 && settled(); }, 3s)) << shownTopics();
       }},
      {"home", "a channel's topic, secondary click → Mute topic, then Unmute topic",
       "the server mutes, then unmutes the topic; the topic's row and its menu follow", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         unfoldTopics(p, "general");
         QQuickItem* topic = p.await("topicItem_welcome");
         ASSERT_NE(topic, nullptr);
         const bool before = topic->property("isTopicMuted").toBool();
         // The starting state is read, not assumed. An unmuted topic runs through true, then
         // false; a muted one through false, then true. Either way the topic ends as it began.
         for (const bool muted : {!before, before}) {
           SCOPED_TRACE(muted ? "mute" : "unmute");
           const auto since = p.mark();
           // The item is looked up again in each pass, because the list may have replaced it after
           // the previous change.
           p.click(p.await("topicItem_welcome"), Qt::RightButton);
           QQuickItem* entry = p.await("topicMenuMute");
           ASSERT_NE(entry, nullptr);
           // The label names what the click will do, so a pass that is to mute expects "Mute
           // topic" while the topic is still unmuted.
           EXPECT_EQ(entry->property("label").toString(), muted ? "Mute topic" : "Unmute topic");
           p.click(entry);
           EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/user_topics", "welcome"); }, 5s))
               << dumpSince(p, since);
           EXPECT_TRUE(p.gone("topicContextMenu"));
           // The request looks alike in both directions, so the row's own value confirms which one
           // took effect. The row may be missing for a moment and is then polled again.
           EXPECT_TRUE(waitFor([&] {
             QQuickItem* row = p.shown("topicItem_welcome");
             return row && row->property("isTopicMuted").toBool() == muted;
           }, 5s));
         }
       }},
      {"home", "topics sheet: hold a topic → Read all; the back arrow", "the topic is marked read on the server; the sheet closes", narrowOnly,
       [](Program& p) {
         openChat(p, "general", "general");
         QQuickItem* topic = p.await("mobileTopicItem_welcome");
         const auto since = p.mark();
         // Holding stands in for the secondary click of the wide layout and brings up the topic's
         // actions.
         pressAndHold(p, topic);
         ASSERT_TRUE(p.click("topicReadAllButton"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags/narrow", "welcome"); }, 5s));
         EXPECT_TRUE(p.gone("topicReadAllButton"));
         // The sheet's back closes it again.
         QQuickItem* bar = p.await("messengerAppBar");
         ASSERT_NE(bar, nullptr);
         // With the sheet open the leading button acts as its back arrow; with the sheet closed
         // the same button opens the drawer, as openDrawer relies on.
         ASSERT_TRUE(p.click("leadingButton"));
         EXPECT_TRUE(waitFor([&] { return !bar->property("isTopicsOpen").toBool(); }, 3s));
       }},
      {"home", "menu button → the drawer: the organization's row; + Add organization",
       "the drawer opens; the row keeps the organization and closes the drawer; + opens the add-organization dialog, "
       "Escape closes it",
       narrowOnly,
       [](Program& p) {
         openDrawer(p);
         QQuickItem* organization = nullptr;
         ASSERT_TRUE(waitFor([&] { return (organization = firstNamed(p.shown("appMobileDrawer"), "organizationRow_")); }, 5s));
         // The selection is remembered so that tapping the row can be shown to close the drawer
         // without changing the organization.
         const auto before = holder<OrganizationsCubit>()->state().selectedOrganizationId;
         p.click(organization);
         EXPECT_TRUE(p.gone("appMobileDrawer"));
         EXPECT_EQ(holder<OrganizationsCubit>()->state().selectedOrganizationId, before);
         // Tapping the row closed the drawer, so it is opened again for the second entry.
         openDrawer(p);
         ASSERT_TRUE(p.click("drawerAddOrganization"));
         EXPECT_NE(p.await("addOrganizationDialog"), nullptr);
         EXPECT_TRUE(p.gone("appMobileDrawer"));
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("addOrganizationDialog"));
       }},
      {"home", "menu button → the drawer: Services", "the drawer closes; the services page lists the server's catalogue",
       narrowOnly,
       [](Program& p) {
         openDrawer(p);
         const auto since = p.mark();
         ASSERT_TRUE(p.click("drawerServices"));
         EXPECT_TRUE(p.gone("appMobileDrawer"));
         ASSERT_NE(p.await("allServicesPage"), nullptr);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "GET", "/tavrel/v1/services/"); }, 5s));
         // The page can be on screen before the server's reply has filled the grid, so the first
         // item is awaited separately.
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("servicesGrid"), "serviceItem") != nullptr; }, 5s))
             << "no service listed";
         ASSERT_TRUE(p.click("appBarBack"));
         EXPECT_TRUE(p.gone("allServicesPage"));
       }},
      {"home", "search, then clear", "only matching chats are listed; clearing lists them all again", both,
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(p.typeInto(field, "othel"));
         // Just after typing, the old list may still be shown. Requiring Othello to be present and
         // general to be absent waits for the filter itself; "othel" also shows that part of a
         // name is enough, whatever its case.
         EXPECT_TRUE(waitFor([&] { return chatRow(p, "Othello") && chatRow(p, "general") == nullptr; }, 5s));
         ASSERT_TRUE(p.click("clearSearch"));
         EXPECT_TRUE(waitFor([&] { return text(field).isEmpty() && chatRow(p, "general") != nullptr; }, 5s));
       }},
      {"home", "my activity (header, then each entry)", "the entry's list (wide: beside the chats)", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("myActivityHeader"));
         // Entry 0 comes last because it leads to a chatView, which may already be in the pane at
         // the start. After draftsPage, its appearance has to come from the click.
         for (const auto& [entry, view] : std::vector<std::pair<QString, QString>>{
                  {"activityEntry1", "starredPage"}, {"activityEntry2", "mentionsPage"},
                  {"activityEntry3", "reactionsPage"}, {"activityEntry4", "draftsPage"}, {"activityEntry0", "chatView"}}) {
           SCOPED_TRACE(entry.toStdString());
           ASSERT_TRUE(p.click(entry));
           // On failure the message names the screen the pane shows instead.
           EXPECT_TRUE(waitFor([&] { return p.shown(view) != nullptr; }, 5s)) << rightPane(p).toStdString();
         }
         // A second click on the header folds the entries away again.
         ASSERT_TRUE(p.click("myActivityHeader"));
         EXPECT_TRUE(p.gone("activityEntry1"));
       }},
      {"home", "my activity tab, then each entry", "the entry's page", narrowOnly,
       [](Program& p) {
         for (const auto& [entry, screen] : std::vector<std::pair<QString, QString>>{
                  {"activityEntry1", "starredPage"}, {"activityEntry2", "mentionsPage"},
                  {"activityEntry3", "reactionsPage"}, {"activityEntry4", "draftsPage"}, {"activityEntry0", "chatView"}}) {
           SCOPED_TRACE(entry.toStdString());
           // A page replaces the list of entries in this layout, so each pass goes home and
           // through the tab again.
           ASSERT_TRUE(p.click("bottomBarItem_0"));
           ASSERT_NE(p.await("myActivity"), nullptr);
           ASSERT_TRUE(p.click(entry));
           EXPECT_NE(p.await(screen), nullptr);
           p.home();
         }
       }},
      {"my activity → Drafts", "a draft's Open; Edit, Save; Delete",
       "the draft's chat opens with its text; the edit and the deletion reach the server", both,
       [](Program& p) {
         // The same words are looked for in the saved request and in the reopened field, so they
         // should be unlike any other text in the chat.
         const QString words = QStringLiteral("walk draft 8080");
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // Text left in the field would become part of the draft, and the exact comparison below
         // would fail.
         field->setProperty("text", QString());
         ASSERT_TRUE(p.typeInto(field, words));
         // Leaving the chat keeps what was typed as a draft (wide: another chat in the pane).
         auto since = p.mark();
         if (p.narrow()) {
           p.home();
         } else {
           openChat(p, "general", "general");
         }
         ASSERT_TRUE(waitFor([&] { return p.requested(since, "POST", "/drafts", words); }, 5s)) << "the draft was not saved" << dumpSince(p, since);
         const auto openDrafts = [&] {
           if (p.narrow()) {
             ASSERT_TRUE(p.click("bottomBarItem_0"));
           } else if (!p.shown("activityEntry4")) {
             // The header toggles, so it is clicked only while the entries are folded; another
             // click would hide the entry needed next.
             ASSERT_TRUE(p.click("myActivityHeader"));
           }
           // The entries unfold under the header; the click waits until the entry is out from under its edge.
           ASSERT_TRUE(p.click("activityEntry4"));
           // A press that meets the entries while they are still unfolding may open nothing. If
           // the page has not come within 2 s, the click is repeated once.
           if (!waitFor([&] { return p.shown("draftsPage") != nullptr; }, 2s)) {
             ASSERT_TRUE(p.click("activityEntry4"));
           }
           ASSERT_NE(p.await("draftsPage"), nullptr);
         };
         const auto card = [&] {
           QQuickItem* found = nullptr;
           // The result of the wait is not used: after 5 s without a card, found is still null and
           // is returned as such. Looking the card up afresh on each call avoids holding an item
           // that the page replaced after an edit.
           waitFor([&] { return (found = firstNamed(p.shown("draftsPage"), "draftCard_")) != nullptr; }, 5s);
           return found;
         };
         openDrafts();
         ASSERT_NE(card(), nullptr);
         // The button is searched for inside the card, since its name does not say which draft it
         // belongs to.
         p.click(inside(card(), "draftOpen"));
         QQuickItem* opened = p.await("messageField");
         ASSERT_NE(opened, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(opened) == words; }, 5s)) << text(opened).toStdString();
         // Back to the home first, so that openDrafts starts from the place it expects in both
         // layouts.
         p.home();
         openDrafts();
         ASSERT_NE(card(), nullptr);
         p.click(inside(card(), "draftEdit"));
         QQuickItem* edit = p.await("editDraftField");
         ASSERT_NE(edit, nullptr);
         edit->setProperty("text", QString());
         ASSERT_TRUE(p.typeInto(edit, "walk draft edited"));
         // Marked after typing and before Save, so the request that matches is the one Save sends.
         since = p.mark();
         ASSERT_TRUE(p.click("editDraftSave"));
         EXPECT_TRUE(p.gone("editDraftDialog"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "PATCH", "", "walk draft edited"); }, 5s));
         since = p.mark();
         p.click(inside(card(), "draftDelete"));
         EXPECT_TRUE(waitFor([&] { return deleted(p, since, "/api/v1/drafts/"); }, 5s));
         // This expects the page to hold no card at all, so the draft made here has to be the only
         // one.
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("draftsPage"), "draftCard_") == nullptr; }, 5s));
         // The wide layout still has the entries unfolded under the header; folding them leaves
         // the list as it was found.
         if (!p.narrow()) {
           ASSERT_TRUE(p.click("myActivityHeader"));
         }
       }},
      {"home", "chat row menu → Add to folder → Cancel; → a folder, Save",
       "Cancel sends nothing; Save adds the chat to the folder on the server and the folder lists it", both,
       [](Program& p) {
         const QString add = p.narrow() ? "addFolderTab" : "createFolderButton";
         // The folder is addressed by its position, not by its name, so the row counts on the new
         // folder taking position 1.
         const QString folder = p.narrow() ? "folderTab_1" : "folderItem_1";
         // A folder to add to, made as a person does.
         ASSERT_TRUE(p.click(add));
         ASSERT_NE(p.await("createFolderDialog"), nullptr);
         ASSERT_TRUE(p.typeInto(p.await("folderNameField"), "walk picks"));
         ASSERT_TRUE(p.click("folderSubmitButton"));
         ASSERT_TRUE(p.gone("createFolderDialog"));
         ASSERT_NE(p.await(folder), nullptr);

         auto since = p.mark();
         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuAddToFolder"));
         QQuickItem* dialog = p.await("selectFoldersDialog");
         ASSERT_NE(dialog, nullptr);
         p.click(inside(dialog, "cancelButton"));
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
         // A request that must not happen cannot be waited for, so the check gives it 300 ms to
         // arrive before looking.
         QTest::qWait(300);
         EXPECT_FALSE(p.requested(since, "POST", "/items/"));

         openRowMenu(p, "general");
         ASSERT_TRUE(p.click("chatMenuAddToFolder"));
         dialog = p.await("selectFoldersDialog");
         ASSERT_NE(dialog, nullptr);
         QQuickItem* check = nullptr;
         ASSERT_TRUE(waitFor([&] {
           // The position of the new folder among the choices is not assumed: the first eight are
           // compared by their text, and the loop stops at the match. If none matches, the next
           // poll tries again.
           for (int i = 0; i < 8 && !check; ++i) {
             QQuickItem* item = p.shown(QStringLiteral("folderCheck_%1").arg(i));
             if (item && text(item) == "walk picks") check = item;
           }
           return check != nullptr;
         }, 5s)) << "the new folder is not offered";
         p.click(check);
         // The tick has to be in place before Save, which would otherwise send the choice without
         // this folder.
         EXPECT_TRUE(waitFor([&] { return check->property("checked").toBool(); }, 2s));
         since = p.mark();
         p.click(inside(dialog, "saveButton"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/items/"); }, 5s));
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         // The search may still hold the chat's name from opening its menu. It would hide Othello
         // by itself, and the check below would then say nothing about the folder.
         field->setProperty("text", QString());
         p.click(p.await(folder));
         // One chat present and another absent shows both that the chat was added and that the
         // list is limited to the folder.
         EXPECT_TRUE(waitFor([&] { return chatRow(p, "general") != nullptr && chatRow(p, "Othello") == nullptr; }, 5s))
             << "the folder does not list the chat";

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("deleteFolderButton"));
         ASSERT_NE(p.await("deleteFolderDialog"), nullptr);
         ASSERT_TRUE(p.click("deleteButton"));
         // With the folder gone, position 1 is free again for rows that make their own.
         EXPECT_TRUE(p.gone(folder));
       }},
      {"home", "folder rail +", "the new-folder dialog", wideOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("createFolderButton"));
         EXPECT_NE(p.await("createFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createFolderDialog"));
       }},
      {"home", "folder tab +", "the new-folder dialog", narrowOnly,
       [](Program& p) {
         ASSERT_TRUE(p.click("addFolderTab"));
         EXPECT_NE(p.await("createFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("createFolderDialog"));
       }},
      {"folder dialogs", "a colour, Create; its menu → Edit, another colour, Save",
       "the folder is made in the colour picked and shown in it; the edit saves and shows the other colour", both,
       [](Program& p) {
         const QString add = p.narrow() ? "addFolderTab" : "createFolderButton";
         const QString folder = p.narrow() ? "folderTab_1" : "folderItem_1";
         // The palette's sixth and third colours, as the server keeps them (ARGB).
         const QColor red = QColor::fromRgba(0xFFDC2626);
         const QColor teal = QColor::fromRgba(0xFF0D9488);
         auto since = p.mark();
         ASSERT_TRUE(p.click(add));
         ASSERT_TRUE(p.typeInto(p.await("folderNameField"), "walk colours"));
         // The names count from zero, so folderColor_5 is the sixth colour and folderColor_2, used
         // in the edit below, the third.
         ASSERT_TRUE(p.click("folderColor_5"));
         EXPECT_TRUE(waitFor([&] { return p.shown("folderColor_5")->property("marked").toBool(); }, 2s));
         ASSERT_TRUE(p.click("folderSubmitButton"));
         EXPECT_TRUE(p.gone("createFolderDialog"));
         // The colour travels as an unsigned decimal number with its alpha: 0xFFDC2626 is looked
         // for as 4292617766, and the edit's 0xFF0D9488 as 4279080072.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/folders/", QString::number(red.rgba())); }, 5s));
         ASSERT_NE(p.await(folder), nullptr);
         // The folder's own item must take the colour too, which shows that the list was updated
         // and not just the server.
         EXPECT_TRUE(waitFor([&] { return p.shown(folder)->property("folderColor").value<QColor>() == red; }, 5s))
             << p.shown(folder)->property("folderColor").value<QColor>().name().toStdString();

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("editFolderButton"));
         ASSERT_NE(p.await("updateFolderDialog"), nullptr);
         // The edit starts from the folder's colour.
         EXPECT_TRUE(waitFor([&] { return p.shown("folderColor_5")->property("marked").toBool(); }, 2s));
         // A new mark keeps the request that made the folder out of the check on the edit.
         since = p.mark();
         ASSERT_TRUE(p.click("folderColor_2"));
         ASSERT_TRUE(p.click("folderSubmitButton"));
         EXPECT_TRUE(p.gone("updateFolderDialog"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "PUT", "", QString::number(teal.rgba())); }, 5s));
         EXPECT_TRUE(waitFor([&] { return p.shown(folder)->property("folderColor").value<QColor>() == teal; }, 5s))
             << p.shown(folder)->property("folderColor").value<QColor>().name().toStdString();

         deleteFolder(p);
       }},
      {"folder's pin order", "the second pinned chat's handle dragged above the first, Save",
       "the list shows the new order; Save sends it to the server and the folder lists its chats in that order", both,
       [](Program& p) {
         makeFolder(p, "walk pins", {"general", "engineering"});
         // A failure inside a helper does not end this row, so the row ends itself when there is
         // no folder to work on.
         if (!p.shown(folderItem(p))) return;
         dragSecondPinAboveFirst(p);
         // The drag leaves the folder selected; going home first gives the deletion a known
         // starting point.
         p.home();
         deleteFolder(p);
       }},
      {"home", "folder + → name, Create; the folder; its menu → Edit, Pin order, Delete",
       "the folder is made on the server and listed (empty); edit dialog; pin ordering ends with Save; "
       "deleted on the server after the question",
       both,
       [](Program& p) {
         const QString add = p.narrow() ? "addFolderTab" : "createFolderButton";
         const QString folder = p.narrow() ? "folderTab_1" : "folderItem_1";
         auto since = p.mark();
         ASSERT_TRUE(p.click(add));
         QQuickItem* name = p.await("folderNameField");
         ASSERT_TRUE(p.typeInto(name, "walk folder"));
         ASSERT_NE(p.await("createFolderDialog"), nullptr);
         ASSERT_TRUE(p.click("folderSubmitButton"));
         EXPECT_TRUE(p.gone("createFolderDialog"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/folders/", "walk folder"); }, 5s));
         ASSERT_NE(p.await(folder), nullptr);
         p.click(folder);
         // Nothing has been added yet, so the selected folder shows its empty notice instead of
         // the chats.
         EXPECT_NE(p.await("folderIsEmpty"), nullptr);

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("editFolderButton"));
         EXPECT_NE(p.await("updateFolderDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("updateFolderDialog"));

         p.click(p.shown(folder), Qt::RightButton);
         ASSERT_TRUE(p.click("orderPinningButton"));
         // Nothing is pinned in this folder, so Save is pressed on an empty order and must still
         // close the ordering.
         ASSERT_TRUE(p.click("savePinOrder"));
         EXPECT_TRUE(p.gone("savePinOrder"));

         deleteFolder(p);
         // The deleted folder was the selected one and had no chats, so a row can only appear once
         // the list has moved on to something else.
         EXPECT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr; }, 5s)) << "back on all chats";
       }},
      {"home", "secondary long press over a chat row, then over a message",
       "the press opens the menu; held, the menu goes and the log console shows; its back button returns", both,
       [](Program& p) {
         // Pressed, held and released through the window as a mouse does.
         auto holdOver = [&](QQuickItem* item, const QString& menu) {
           ASSERT_NE(item, nullptr);
           // Once the page has slid in and the item holds still, as before a person's press.
           const auto middle = [&] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
           QPointF last = middle();
           QElapsedTimer still;
           still.start();
           // The item must hold its place for 200 ms, and each movement starts the count again.
           // The result is not checked: after 3 s the press goes ahead at wherever the item then
           // is.
           waitFor([&] {
             if (middle() != last) {
               last = middle();
               still.restart();
             }
             return still.elapsed() >= 200;
           }, 3s);
           // The point is fixed once, because by the time of the release another page covers the
           // item.
           const QPoint point = middle().toPoint();
           QTest::mousePress(p.view(), Qt::RightButton, {}, point);
           // The order matters: the menu has to come up on the press, while the button is down,
           // and then give way to the console as the hold goes on. The button is released only
           // after both were seen, so the release lands on the console.
           EXPECT_NE(p.await(menu, 1s), nullptr);
           EXPECT_TRUE(waitFor([&] { return p.top() == "LogConsole"; }, 5s)) << p.top().toStdString();
           EXPECT_TRUE(p.gone(menu));
           QTest::mouseRelease(p.view(), Qt::RightButton, {}, point);
           ASSERT_TRUE(p.click("logConsoleBack"));
           EXPECT_TRUE(waitFor([&] { return p.top() != "LogConsole"; }, 5s)) << p.top().toStdString();
         };
         ASSERT_NE(p.await("listPane"), nullptr);
         QQuickItem* general = nullptr;
         // The outcome is left to holdOver, which fails on a null item.
         waitFor([&] { return (general = chatRow(p, "general")) != nullptr; }, 10s);
         holdOver(general, "chatContextMenu");
         EXPECT_NE(p.await("listPane"), nullptr);
         openDirect(p, "Othello");
         // A message in the middle of the list's view.
         QQuickItem* list = p.await("messagesListView");
         ASSERT_NE(list, nullptr);
         EXPECT_TRUE(waitFor([&] { return !p.allShown("messageItem").isEmpty(); }, 10s)) << "the chat's messages";
         const qreal centre = list->mapToScene(QPointF(0, list->height() / 2)).y();
         QQuickItem* message = nullptr;
         qreal nearest = 0;
         // The press goes to the middle of the chosen message. For one cut off at the edge of the
         // list, that point could lie outside the visible part.
         for (QQuickItem* item : p.allShown("messageItem")) {
           const qreal away = qAbs(item->mapToScene(QPointF(0, item->height() / 2)).y() - centre);
           // The first message is taken whatever its distance, and later ones only if they are
           // strictly nearer. With the centre at 400 and messages at 250, 390 and 520, the
           // distances are 150, 10 and 120, so the second is kept.
           if (message && away >= nearest) continue;
           message = item;
           nearest = away;
         }
         holdOver(message, "messageContextMenu");
         // Coming back from the console must lead to the same kind of page the press was made on,
         // here the open chat and not the home.
         EXPECT_NE(p.await("messagesListView", 10s), nullptr);
       }},
  };
}

}  // namespace
}  // namespace e2e
