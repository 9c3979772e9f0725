/*
 * Drives the real window through the conversation screens and checks what each control brings
 * about, on screen or at the server. A row opens a chat, clicks controls by their object names and
 * waits for the effect, because loading and sending take time. Effects at the server are told by
 * taking p.mark() before the click and asking p.requested() for a request after it. The rows of a
 * layout share one program and one server, so messages, subscriptions and read marks stay for
 * later rows, while panels and dialogs are closed by the row that opened them.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The shown message whose text holds `words`.
QQuickItem* shownMessage(Program& p, const QString& words) {
  // Looks only at items on screen, so a null answer can also mean that the message is scrolled out
  // of view. The match is by part of the text and the first hit wins: "long read 4" would also
  // find "long read 40".
  for (QQuickItem* item : p.allShown("messageItem")) {
    if (text(item, "content").contains(words)) return item;
  }
  return nullptr;
}

// A channel, a topic and a direct conversation: the header, its ⋮ menu, the titles.
// Narrow headers have no ⋮ menu (the title opens the info page), so its rows are wide only.
E2E_TABLE(conversation, Stage::signedIn) {
  // An ASSERT in a row returns from that row's function only, so the walk goes on with the next
  // row. Whatever a row must undo in any case cannot stand after an ASSERT.
  return {
      {"channel", "info panel button", "the channel's info in the panel; again closes it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::channelInfo; }, 3s));
         EXPECT_NE(p.await("channelInfoPanel"), nullptr);
         // The same button opens and closes, so this click counts on the panel being open by now.
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"direct chat", "info panel button", "the partner's info in the panel", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         // The same button as in a channel, but the status tells that the panel took the partner's
         // page and not the channel's.
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::dmInfo; }, 3s));
         EXPECT_NE(p.await("privateInfoPanel"), nullptr);
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"channel", "⋮ → Add to folder", "the folder choice opens", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         ASSERT_TRUE(p.click("menuAddToFolder"));
         EXPECT_NE(p.await("selectFoldersDialog"), nullptr);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         // Closes the dialog so that it does not cover the window for the next row.
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
       }},
      {"channel", "⋮ → Create topic, name, Enter, type, Send", "the new topic opens, takes the typed text and the post goes to it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         ASSERT_TRUE(p.click("menuCreateTopic"));
         QQuickItem* name = p.await("topicName");
         ASSERT_NE(name, nullptr);
         ASSERT_TRUE(p.typeInto(name, "fresh topic"));
         p.key(Qt::Key_Return);
         auto* cubit = holder<ChannelChatCubit>();
         // Waits until the new topic is the open one; text typed earlier could go to the view that
         // is being left. The current name is printed when the wait fails.
         ASSERT_TRUE(waitFor([&] { return cubit->topicName() == "fresh topic"; }, 5s)) << cubit->topicName().toStdString();
         // Typing at once, as a person would.
         p.type("first words");
         // Reads the field only after a pause, so that text lost or replaced while the new topic
         // settles is noticed.
         QTest::qWait(800);
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         // An exact comparison, which fails on lost and on doubled characters alike.
         EXPECT_EQ(text(field), "first words");
         // Send posts to the new topic.
         const auto since = p.mark();
         ASSERT_TRUE(p.click("submitButton"));
         // The topic and the text are looked for separately, each as a piece of a POST to the
         // messages route.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages", "fresh topic") &&
                                          p.requested(since, "POST", "/messages", "first words"); }, 5s));
         // The request alone does not prove that the post is shown. The items are listed anew at
         // each try, since the one for the post is made only later.
         EXPECT_TRUE(waitFor([&] {
           for (QQuickItem* message : p.allShown("messageItem")) {
             if (text(message, "content").contains("first words")) return true;
           }
           return false;
         }, 5s)) << "the post is not shown in the new topic";
       }},
      {"channel", "⋮ then Escape", "only the menu closes; the pane still follows the chat list", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         openHeaderMenu(p);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatContextMenu"));
         // Checked without waiting: the view must still be there at the moment the menu is gone.
         EXPECT_NE(p.shown("channelChatView"), nullptr) << "Escape closed more than the menu";
         // Choosing another chat has to replace the channel's view, which shows that the pane did
         // not lose its tie to the list.
         openDirect(p, "Othello");
         EXPECT_EQ(p.shown("channelChatView"), nullptr);
       }},
      {"channel", "⋮ → Read all", "the channel's messages are marked read on the server", wideOnly,
       [](Program& p) {
         openChannel(p, "engineering", "release 0.2");
         openHeaderMenu(p);
         // Taken after the channel and the menu are open, so that a read request sent by the
         // opening itself is not counted for the menu item.
         const auto since = p.mark();
         ASSERT_TRUE(p.click("menuReadAll"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone("chatContextMenu"));
       }},
      {"topic", "⋮ → Mute topic, then Unmute topic", "the server mutes, then unmutes the topic", wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         // Both passes click the same menu item, the second time on the topic as the first pass
         // left it.
         for (const char* policy : {"visibility_policy=1", "visibility_policy=0"}) {
           SCOPED_TRACE(policy);
           openHeaderMenu(p);
           // A new mark for each pass, or the first pass's request would satisfy the second.
           const auto since = p.mark();
           ASSERT_TRUE(p.click("menuMuteTopic"));
           EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/user_topics", "welcome"); }, 5s));
           EXPECT_TRUE(p.gone("chatContextMenu"));
           // The menu is opened again in the next pass, so the first change gets time to arrive
           // before that.
           QTest::qWait(500);
         }
       }},
      {"direct chat", "⋮ → Add to folder", "the folder choice opens", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         openHeaderMenu(p);
         ASSERT_TRUE(p.click("menuAddToFolder"));
         EXPECT_NE(p.await("selectFoldersDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("selectFoldersDialog"));
       }},
      {"direct chat", "⋮ → Read all", "the chat's messages are marked read on the server", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         openHeaderMenu(p);
         const auto since = p.mark();
         ASSERT_TRUE(p.click("menuReadAll"));
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone("chatContextMenu"));
       }},
      {"direct chat", "back", "the chat list", narrowOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("backButton"));
         // Both must hold: the list is the top page of its branch, and the chat's view is no
         // longer shown.
         EXPECT_TRUE(waitFor([&] { return p.top("branch1") == "Messenger" && p.shown("chatView") == nullptr; }, 5s))
             << p.top("branch1").toStdString();
         EXPECT_NE(chatRow(p, "Othello"), nullptr);
       }},
      {"info panel (channel)", "a member, back, close", "the member's details; back to the members; the panel closes", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         ASSERT_NE(p.await("channelMembersList"), nullptr);
         QQuickItem* member = nullptr;
         // The lambda stores what it finds, so the wait ends with member set to the first entry of
         // the list, which may fill some time after the page appears.
         ASSERT_TRUE(waitFor([&] { return (member = firstNamed(p.shown("channelMembersList"), "channelMember_")); }, 5s))
             << "no members";
         p.click(member);
         EXPECT_NE(p.await("channelMemberDetailsPanelPage"), nullptr);
         ASSERT_TRUE(p.click("memberDetailsBack"));
         EXPECT_TRUE(p.gone("channelMemberDetailsPanelPage"));
         // Back leads one level up, to the members; the panel itself stays open until its close
         // button is clicked.
         EXPECT_NE(p.await("channelMembersPage"), nullptr);
         ASSERT_TRUE(p.click("channelInfoClose"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"info panel (channel)", "add members", "the add-members dialog; Escape closes it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         ASSERT_TRUE(p.click("channelInfoAdd"));
         EXPECT_NE(p.await("addSubscriberDialog", 10s), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("addSubscriberDialog"));
         // Escape closed only the dialog: the panel is still there and closes with its own button.
         ASSERT_TRUE(p.click("channelInfoClose"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"info panel (channel)", "add members → Cancel; → a person, Add", "Cancel closes the dialog; Add subscribes the person on the server and closes it", wideOnly,
       [](Program& p) {
         // Needs a channel that someone has not joined yet, or the dialog has no one to offer.
         openChannel(p, "design", "icon set");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         ASSERT_TRUE(p.click("channelInfoAdd"));
         ASSERT_NE(p.await("addSubscriberDialog", 10s), nullptr);
         // Cancel comes first, and the dialog must open again afterwards for the adding.
         ASSERT_TRUE(p.click("addSubscriberCancel"));
         EXPECT_TRUE(p.gone("addSubscriberDialog"));
         ASSERT_TRUE(p.click("channelInfoAdd"));
         ASSERT_NE(p.await("addSubscriberDialog", 10s), nullptr);
         QQuickItem* person = nullptr;
         ASSERT_TRUE(waitFor([&] { return (person = firstNamed(p.shown("addSubscriberList"), "addSubscriberRow_")); }, 5s))
             << "no one to add";
         // The user id is the end of the row's object name: "addSubscriberRow_12" gives "12". It
         // is read before the click, while the row surely exists.
         const QString id = person->objectName().mid(QStringLiteral("addSubscriberRow_").size());
         p.click(person);
         const auto since = p.mark();
         ASSERT_TRUE(p.click("addSubscriberAdd"));
         // The request must carry the id of the person picked, not just any subscription.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/users/me/subscriptions", id); }, 5s));
         EXPECT_TRUE(p.gone("addSubscriberDialog"));
         ASSERT_TRUE(p.click("channelInfoClose"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"info panel (channel)", "the members' Retry after their load failed", "the error goes and the members show",
       wideOnly,
       [](Program& p) {
         // The members' presence comes from the server with them, when the channel opens or when the panel does
         // (it may load them twice): its answers fail until the retry, and whatever stops the row.
         const QJsonObject presence{{"path", "/api/v1/realm/presence"}};
         // Turns the failing answers on and off at the server. The destructor turns them off
         // however the row ends, so an ASSERT that returns early does not leave later rows with a
         // broken presence route.
         struct Failing {
           Program& p;
           QJsonObject path;
           void until(bool retry) const {
             // A copy of the path with the count added: {"path": "/api/v1/realm/presence",
             // "count": 1000} to fail, and a count of 0 to stop failing.
             QJsonObject body = path;
             // 1000 is far more than the loads of one row, so a second load cannot use up the
             // failures and succeed too early.
             body["count"] = retry ? 0 : 1000;
             const auto answer = p.server().call("POST", "/devserver/fail_path", body);
             EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
           }
           ~Failing() { until(true); }
         } failing{p, presence};
         // Has to come before the channel opens, because the members may be loaded at that point
         // already.
         failing.until(false);
         openChannel(p, "engineering", "release 0.2");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         // Kept in a variable and not asserted at once: the server is set right and the panel
         // closed first, and only then may the row stop.
         const bool failed = p.await("channelMembersError", 10s) != nullptr;
         failing.until(true);
         if (!failed) p.click("channelInfoClose");
         ASSERT_TRUE(failed);
         // The error stands in place of the list, not beside it.
         EXPECT_EQ(p.shown("channelMembersList"), nullptr);
         ASSERT_TRUE(p.click("channelMembersRetry"));
         EXPECT_TRUE(p.gone("channelMembersError"));
         // The error going away is not enough; at least one member must be listed, within a longer
         // wait because this is a new load.
         EXPECT_TRUE(waitFor([&] { return firstNamed(p.shown("channelMembersList"), "channelMember_") != nullptr; }, 10s))
             << "no members";
         ASSERT_TRUE(p.click("channelInfoClose"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"info panel (direct chat)", "close", "the panel closes", wideOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         ASSERT_NE(p.await("privateInfoPanel"), nullptr);
         // Uses the panel's own close button, where the first rows use the one in the header.
         ASSERT_TRUE(p.click("privateInfoClose"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"info panel (channel)", "open, then pick a direct chat, press its info button",
       "the panel shows the direct chat's details; one press closes it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         ASSERT_NE(p.await("channelInfoPanel"), nullptr);
         // The panel is left open on purpose here: it has to change from the channel to the
         // partner by itself.
         openDirect(p, "Othello");
         EXPECT_NE(p.await("privateInfoPanel"), nullptr);
         EXPECT_TRUE(p.gone("channelInfoPanel"));
         // A single press must close the panel, so the button has to know that it is already open
         // for the chat now shown.
         ASSERT_TRUE(p.click("openInfoPanelButton"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"channel, direct chat", "the title (wide)", "the info panel opens with the chat's info; again closes it", wideOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("channelAppBarTitle"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::channelInfo; }, 3s));
         // The title toggles like the info button. Channels and direct chats have different title
         // items, so both are tried.
         ASSERT_TRUE(p.click("channelAppBarTitle"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
         openDirect(p, "Othello");
         ASSERT_TRUE(p.click("chatTitleTapArea"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::dmInfo; }, 3s));
         ASSERT_TRUE(p.click("chatTitleTapArea"));
         EXPECT_TRUE(waitFor([&] { return panelStatus() == InfoPanelStatus::closed; }, 3s));
       }},
      {"channel (all topics)", "a message's topic chip", "that topic opens", wideOnly,
       // Narrow windows show one topic at a time: no chips.
       [](Program& p) {
         openChannel(p, "general", "welcome");
         QQuickItem* chip = p.await("topicChip");
         ASSERT_NE(chip, nullptr);
         auto* cubit = holder<ChannelChatCubit>();
         // The channel must be open on all topics at first, or the check after the click would
         // already hold without it.
         ASSERT_TRUE(cubit->topicName().isEmpty());
         p.click(chip);
         EXPECT_TRUE(waitFor([&] { return !cubit->topicName().isEmpty(); }, 5s));
       }},
      {"channel topic", "scroll-to-bottom button",
       "a topic opened at the first of many unread messages shows the button; it brings the newest message into view, "
       "goes, and the topic is marked read",
       both,
       [](Program& p) {
         const auto made = p.server().call("POST", "/devserver/messages/bulk",
                                           {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                            {"topic", "long read"}, {"count", 40}, {"content", "<p>long read {n}</p>"}});
         // The server puts each message's number in place of {n}, so the newest of the forty reads
         // "long read 40".
         ASSERT_EQ(made.status, 200) << made.body.toStdString();
         // Opened at once, while the forty still arrive as live events.
         openTopic(p, "random", "long read");
         QQuickItem* button = p.await("scrollToBottomButton");
         ASSERT_NE(button, nullptr);
         // The topic opens at its first unread message, so the newest must still be out of view;
         // otherwise finding it after the click would prove nothing.
         EXPECT_EQ(shownMessage(p, "long read 40"), nullptr);
         const auto since = p.mark();
         p.click(button);
         EXPECT_TRUE(waitFor([&] { return shownMessage(p, "long read 40") != nullptr; }, 5s));
         EXPECT_TRUE(p.gone("scrollToBottomButton"));
         // The mark was taken once the topic was open, so this read request came after that point
         // and names the topic.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/messages/flags/narrow", "long read"); }, 5s));
       }},
      {"message", "a tall message's Show more, then Show less", "the whole message shows, then it folds again", both,
       [](Program& p) {
         QString tall;
         // Sixty paragraphs make the message tall enough to be folded with a toggle.
         for (int i = 1; i <= 60; ++i) tall += QStringLiteral("<p>line %1 of a tall message</p>").arg(i);
         p.server().injectMessage(
             {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"}, {"topic", "tall one"}, {"content", tall}});
         openTopic(p, "random", "tall one");
         // The topic's rows may be made again as its history lands: take the toggle once
         // the same one has stayed on screen for a while.
         // A body still being read may change its row's height under the click: wait until it is read too.
         QPointer<QQuickItem> toggle;
         // A QPointer turns null when its item is destroyed, so a row that is made again leaves no
         // dangling pointer here.
         QPointer<QQuickItem> body;
         QElapsedTimer still;
         still.start();
         // Goes from the body to its html object and on to the document. If one of them is missing
         // the answer is false, so a body that is not set up yet counts as still being read.
         const auto read = [&] {
           QObject* html = body ? body->property("html").value<QObject*>() : nullptr;
           QObject* document = html ? html->property("document").value<QObject*>() : nullptr;
           return document && !document->property("reading").toBool();
         };
         ASSERT_TRUE(waitFor(
             [&] {
               QQuickItem* now = p.shown("expandToggle");
               // Another toggle than last time, or none: take it, find its body again and start
               // the quiet time over.
               if (now != toggle.data()) {
                 toggle = now;
                 // Climbs the parents up to the first item that has a "collapsed" property, which
                 // is the message body; with no toggle or no such parent it ends as null.
                 body = now;
                 while (body && !body->property("collapsed").isValid()) body = body->parentItem();
                 still.restart();
               }
               if (!read()) still.restart();
               // Toggle and reading must both have been settled for half a second. With the toggle
               // shown at 1.0 s and the reading done at 1.4 s, the wait ends at about 1.9 s.
               return toggle && body && still.elapsed() >= 500;
             },
             20s));
         ASSERT_TRUE(body->property("collapsed").toBool());
         for (const bool expanded : {true, false}) {
           SCOPED_TRACE(expanded ? "show more" : "show less");
           // Checked again in each pass, since the first click may have led to the row being made
           // anew.
           ASSERT_TRUE(toggle && body);
           // The toggle clicked is the one on screen.
           ASSERT_EQ(p.shown("expandToggle"), toggle.data());
           // Measured before each click, so the second pass compares with the unfolded height.
           const double before = body->height();
           p.click(toggle);
           // Only for the failure message; an empty rectangle stands for a toggle destroyed by the
           // click.
           const QRectF where = toggle ? toggle->mapRectToScene(QRectF(0, 0, toggle->width(), toggle->height())) : QRectF();
           EXPECT_TRUE(waitFor([&] { return body->property("expanded").toBool() == expanded; }, 10s))
               << "toggle at " << where.x() << "," << where.y() << " " << where.width() << "×" << where.height()
               << (toggle && toggle->isVisible() ? ", shown" : ", gone or hidden");
           // The change must exceed 100 units so that a small shift does not count: a body 300
           // high has to grow beyond 400, and then shrink by more than 100.
           EXPECT_TRUE(waitFor([&] { return expanded ? body->height() > before + 100 : body->height() < before - 100; }, 10s))
               << before << " → " << body->height();
         }
       }},
      {"direct chat", "a message's file, then the header's downloads button",
       "the file is fetched into the downloads folder; the button shows and lists it as ready; Escape closes the list",
       both,
       [](Program& p) {
         // The newest message of the chat, so that the chat opens on it.
         const QString words = QStringLiteral("walk file 8812");
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "private"},
                                   {"to", QJsonArray{"iago@tavrel.test"}},
                                   {"content", "<p>" + words +
                                                   ": <a href=\"/user_uploads/2/9c/x8Lq2mZw/release-notes-0.2.pdf\">"
                                                   "release-notes-0.2.pdf</a></p>"}});
         // Waits until the chat list shows the new message, so that the chat is opened with the
         // message already there.
         ASSERT_TRUE(listShows(p, "Othello Moreau", words));
         openExact(p, "Othello Moreau");
         // Earlier rows may leave older unread messages: the chat then opens at them.
         if (p.shown("scrollToBottomButton")) {
           // Brings the newest message, the one with the file, into view.
           ASSERT_TRUE(p.click("scrollToBottomButton"));
         }
         QQuickItem* file = nullptr;
         // Looks for the tile inside the message with these words, because other messages of the
         // chat may have files too.
         ASSERT_TRUE(waitFor([&] {
           QQuickItem* message = shownMessage(p, words);
           file = message ? firstNamed(message, "messageFileTile") : nullptr;
           return file != nullptr;
         }, 10s)) << "no file in the chat";
         // Reads the property anew at each call, so the waits below see the status change.
         const auto entry = [&] { return file->property("entry").toMap(); };
         // A second tap on a fetched file opens it in another program.
         ASSERT_NE(entry().value("status").toString(), "done");
         const auto since = p.mark();
         p.click(file);
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "GET", "/release-notes-0.2.pdf"); }, 5s));
         // The local path is read only after the status says done.
         ASSERT_TRUE(waitFor([&] { return entry().value("status").toString() == "done"; }, 10s))
             << entry().value("status").toString().toStdString();
         // QFileInfo gives size 0 for a file that does not exist, so this checks both that the
         // file is there and that it has content.
         EXPECT_TRUE(QFileInfo(entry().value("localPath").toString()).size() > 0) << entry().value("localPath").toString().toStdString();
         ASSERT_TRUE(p.click("downloadFilesIconButton"));
         // The list's first row must be the file just fetched, shown with its name and as done.
         QQuickItem* row = p.await("downloadRow_0");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(text(row, "fileName"), "release-notes-0.2.pdf");
         EXPECT_EQ(text(row, "status"), "done");
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("downloadFilesPopup"));
       }},
      // Not walked: a call message's join button. It opens the meeting server's page (a fixed address, not on
      // loopback) in the call window.
      // Not walked: the call button (header). It posts a meeting link and opens the meeting server's page, which is
      // not on loopback; the link it makes is checked by the chat widget mixin tests.
      {"channel", "title", "the channel's info page", narrowOnly,
       [](Program& p) {
         openChannel(p, "general", "welcome");
         ASSERT_TRUE(p.click("channelTitleMobile"));
         // In the narrow layout the title pushes a page, so the check is on the top page and not
         // on the panel's status.
         EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << p.top().toStdString();
       }},
      {"direct chat", "title", "the partner's info page", narrowOnly,
       [](Program& p) {
         openDirect(p, "Othello");
         // The same title item as in the wide layout, where it toggles the panel; here it has to
         // open the page.
         ASSERT_TRUE(p.click("chatTitleTapArea"));
         EXPECT_TRUE(waitFor([&] { return p.top() == "InfoPage"; }, 5s)) << p.top().toStdString();
       }},
  };
}

}  // namespace
}  // namespace e2e
