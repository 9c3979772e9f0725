#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "support/await.h"
#include "support/frames.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

constexpr qint64 kDesign = 3;
constexpr qint64 kCordelia = 11;
constexpr qint64 kHamlet = 12;

// A message the program posted: its fields as the server read them.
struct Post {
  QString to;
  QString topic;
  QString content;
};

// The messages posted since the mark.
QList<Post> posts(Program& p, qsizetype since) {
  QList<Post> out;
  const QJsonArray all = p.server().requests();
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() != "POST" || r["path"].toString() != "/api/v1/messages") continue;
    // A form body: "+" stands for a space.
    const QUrlQuery form(r["body"].toString().replace('+', QStringLiteral("%20")));
    const auto field = [&](const char* name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    out.append({field("to"), field("topic"), field("content")});
  }
  return out;
}

// The posts whose content holds `text`.
QList<Post> postsWith(Program& p, qsizetype since, const QString& text) {
  QList<Post> out;
  for (const Post& post : posts(p, since)) {
    if (post.content.contains(text)) out.append(post);
  }
  return out;
}

// A file copied in a file manager and pasted into the composer; waits until its tile shows.
void pasteFile(Program& p, const QString& name) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.4 " + name.toUtf8());
  file.close();
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(path)});
  QGuiApplication::clipboard()->setMimeData(mime);
  QQuickItem* field = p.await("messageField");
  ASSERT_NE(field, nullptr);
  p.click(field);
  p.key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(p.await("uploadRow"), nullptr);
  // The taller composer settles a frame later: until then its field may sit below the window.
  ASSERT_TRUE(waitFor([&] {
    p.view()->requestUpdate();
    return field->mapToScene(QPointF(0, field->height())).y() <= p.view()->height();
  }, 3s));
}

// The open conversation's finished uploads, by name.
template <class Holder>
QStringList uploaded() {
  QStringList names;
  if (auto* h = holder<Holder>()) {
    for (const UploadFile& entry : h->state().uploadedFiles) {
      if (const auto* done = std::get_if<UploadedFileEntity>(&entry)) names.append(done->fileName);
    }
  }
  return names;
}

bool directShows(qint64 userId) {
  auto* chat = holder<ChatCubit>();
  return chat && chat->state().memberIds && chat->state().memberIds->contains(userId) &&
         chat->state().isFoundNewestMessage;
}

// Types a message into the composer and sends it with Enter; waits until the server has it.
void send(Program& p, qsizetype since, const QString& text) {
  QQuickItem* field = p.await("messageField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(p.typeInto(field, text));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !postsWith(p, since, text).isEmpty(); }, 10s)) << "not posted: " << text.toStdString();
}

// Clicks the shown item of that name once it stays in place: a send moves its
// chat to the top of the list, and the rows slide.
bool clickSettled(Program& p, const QString& name) {
  QPointF last(-1, -1);
  const bool still = waitFor([&] {
    QQuickItem* item = p.shown(name);
    const QPointF at = item ? item->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    const bool same = item && at == last;
    last = at;
    QTest::qWait(150);
    return same;
  }, 5s);
  return still && p.click(name);
}

// Answers of the path wait that long (0 ends it).
void hold(Program& p, const QString& path, int ms) {
  p.server().call("POST", QStringLiteral("/devserver/delay_path"), {{"path", path}, {"ms", ms}});
}

// Whether the message whose text is exactly `words` shows inside the message list's viewport.
bool inView(Program& p, const QString& words) {
  QQuickItem* list = p.shown("messagesListView");
  if (!list) return false;
  for (QQuickItem* item : p.allShown("messageItem")) {
    if (!text(item, "content").contains(words + "<")) continue;
    const QRectF at = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    if (at.bottom() > 0 && at.top() < list->height()) return true;
  }
  return false;
}

// The chat list scrolled up to its first row.
void listTop(Program& p) {
  if (QQuickItem* list = p.shown("messengerChatList")) list->setProperty("contentY", list->property("originY"));
}

// Posts `count` messages of Othello's to a topic of #random at once; their events follow one by one.
void postMany(Program& p, const QString& topic, int count, const QString& content) {
  const auto made = p.server().call("POST", "/devserver/messages/bulk",
                                    {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                     {"topic", topic}, {"count", count}, {"content", content}});
  ASSERT_EQ(made.status, 200) << made.body.toStdString();
}

// A conversation keeps its own files and sends: nothing reaches another one.
E2E_TABLE(state, Stage::signedIn) {
  return {
      {"direct chat", "paste a file, open another chat, send there, come back, send",
       "the file waits in its own chat and is posted to it only", wideOnly,
       [](Program& p) {
         openDirect(p, "Cordelia");
         pasteFile(p, "cordelia-plan.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"cordelia-plan.pdf"}; }, 10s));
         const qsizetype since = p.mark();
         openDirect(p, "Hamlet");
         ASSERT_TRUE(waitFor([] { return directShows(kHamlet); }, 10s));
         EXPECT_EQ(p.shown("uploadRow"), nullptr) << "the other chat shows the file";
         send(p, since, "for hamlet only");
         openDirect(p, "Cordelia");
         ASSERT_TRUE(waitFor([] { return directShows(kCordelia); }, 10s));
         EXPECT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"cordelia-plan.pdf"}; }, 5s));
         EXPECT_NE(p.await("uploadRow"), nullptr);
         send(p, since, "for cordelia");
         const QList<Post> withFile = postsWith(p, since, "cordelia-plan.pdf");
         ASSERT_EQ(withFile.size(), 1);
         EXPECT_TRUE(withFile[0].to.contains(QString::number(kCordelia))) << withFile[0].to.toStdString();
         EXPECT_TRUE(withFile[0].content.contains("for cordelia"));
         EXPECT_FALSE(postsWith(p, since, "for hamlet only")[0].content.contains("user_uploads"));
       }},
      {"direct chat", "paste a file, a mention's Open chat, send there, back (narrow: the bar's Back), send",
       "the file waits in the first chat and is posted to it only", both,
       [](Program& p) {
         // In the chat the search finds first: the newest with Cordelia. A reply
         // follows the mention, so that the taller composer leaves it in view.
         for (const QString& content : {QStringLiteral("<p><span class=\"user-mention\" data-user-id=\"%1\">"
                                                       "@Hamlet Dane</span> knows</p>")
                                            .arg(kHamlet),
                                        QStringLiteral("<p>ask him</p>")}) {
           p.server().injectMessage({{"sender", "prospero@tavrel.test"},
                                     {"type", "private"},
                                     {"to", QJsonArray{"iago@tavrel.test", "cordelia@tavrel.test"}},
                                     {"content", content}});
         }
         openDirect(p, "Cordelia");
         pasteFile(p, "pushed-plan.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"pushed-plan.pdf"}; }, 10s));
         const qsizetype since = p.mark();
         // Hamlet's chip: the chat holds mentions of others too.
         QQuickItem* chip = nullptr;
         ASSERT_TRUE(waitFor([&] {
           for (QQuickItem* shown : p.allShown("mentionChip")) {
             if (shown->property("modelData").toMap().value("userId").toLongLong() == kHamlet) chip = shown;
           }
           return chip != nullptr;
         }, 5s));
         p.click(chip);
         ASSERT_TRUE(waitFor([&] { return text(p.shown("popupName")) == "Hamlet Dane"; }, 5s));
         ASSERT_TRUE(p.click("popupOpenChat"));
         ASSERT_TRUE(waitFor([] { return directShows(kHamlet); }, 10s));
         // The first chat's page slides away under the new one.
         ASSERT_TRUE(waitFor([&] { return p.allShown("chatView").size() == 1; }, 5s));
         EXPECT_TRUE(uploaded<ChatCubit>().isEmpty());
         EXPECT_EQ(p.shown("uploadRow"), nullptr) << "the other chat shows the file";
         send(p, since, "pushed for hamlet");
         // Back: the page's button when narrow; wide, the first chat again from the list.
         const QPointer<QQuickItem> hamletsPage = p.narrow() ? p.shown("chatView") : nullptr;
         if (p.narrow()) {
           ASSERT_TRUE(p.click("backButton"));
         } else {
           openDirect(p, "Cordelia");
         }
         ASSERT_TRUE(waitFor([] { return directShows(kCordelia); }, 10s)) << "top: " << p.top().toStdString();
         // Hamlet's page slides away first: its composer must not take the text. The
         // chat changes before the page starts to slide, so wait for the page itself.
         ASSERT_TRUE(waitFor([&] { return !hamletsPage || !hamletsPage->isVisible(); }, 5s));
         ASSERT_TRUE(waitFor([&] { return p.allShown("chatView").size() == 1; }, 5s));
         EXPECT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"pushed-plan.pdf"}; }, 5s));
         send(p, since, "back with cordelia");
         const QList<Post> withFile = postsWith(p, since, "pushed-plan.pdf");
         ASSERT_EQ(withFile.size(), 1);
         EXPECT_TRUE(withFile[0].to.contains(QString::number(kCordelia))) << withFile[0].to.toStdString();
         EXPECT_FALSE(postsWith(p, since, "pushed for hamlet")[0].content.contains("user_uploads"));
       }},
      {"channel topic", "paste a file, switch to another topic, send there, switch back, send",
       "the file waits in its own topic and is posted to it only", wideOnly,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         pasteFile(p, "welcome-pack.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChannelChatCubit>() == QStringList{"welcome-pack.pdf"}; }, 10s));
         const qsizetype since = p.mark();
         auto* channel = holder<ChannelChatCubit>();
         ASSERT_TRUE(p.click("topicItem_office move"));
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "office move" && !channel->state().messages.isEmpty(); }, 10s));
         EXPECT_EQ(p.shown("uploadRow"), nullptr) << "the other topic shows the file";
         send(p, since, "about the move");
         // The sent message lifts the channel's row to the top of the list; the
         // topic is clicked once its row shows the message and stays in place.
         ASSERT_TRUE(waitFor([&] {
           for (QQuickItem* item = chatRow(p, "general"); item; item = item->parentItem()) {
             if (item->property("displayTitle").isValid()) {
               return item->property("lastMessagePreview").toString().contains("about the move");
             }
           }
           return false;
         }, 5s));
         // There, above the rows in view: the list is scrolled up to it.
         QQuickItem* list = p.shown("messengerChatList");
         ASSERT_NE(list, nullptr);
         list->setProperty("contentY", list->property("originY"));
         ASSERT_TRUE(clickSettled(p, "topicItem_welcome"));
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "welcome" && !channel->state().messages.isEmpty(); }, 10s));
         EXPECT_TRUE(waitFor([] { return uploaded<ChannelChatCubit>() == QStringList{"welcome-pack.pdf"}; }, 5s));
         send(p, since, "the pack");
         const QList<Post> withFile = postsWith(p, since, "welcome-pack.pdf");
         ASSERT_EQ(withFile.size(), 1);
         EXPECT_EQ(withFile[0].topic, "welcome");
         const QList<Post> other = postsWith(p, since, "about the move");
         ASSERT_EQ(other.size(), 1);
         EXPECT_EQ(other[0].topic, "office move");
         EXPECT_FALSE(other[0].content.contains("user_uploads"));
       }},
      {"channel topic", "opened while its many unread messages still arrive, then more arrive",
       "it stays at its first unread message: no newer page moves it and new messages join below, out of view; "
       "down at the newest, it follows new messages with the newest whole at the bottom",
       both,
       [](Program& p) {
         // More than a page: the newest wait on the server until the reader goes down.
         postMany(p, "arriving", 40, "<p>arriving {n}</p>");
         openTopic(p, "random", "arriving");
         ASSERT_TRUE(waitFor([&] { return inView(p, "arriving 1"); }, 5s));
         // A while later, all their events in, it is still there.
         for (int i = 0; i < 15; ++i) {
           QTest::qWait(100);
           ASSERT_TRUE(inView(p, "arriving 1")) << "moved after " << i * 100 << " ms";
         }
         EXPECT_FALSE(inView(p, "arriving 40"));
         EXPECT_NE(p.await("scrollToBottomButton"), nullptr);
         p.home();

         // Less than a page: the list holds the newest, and live messages are added below.
         postMany(p, "appending", 20, "<p>appending {n}</p>");
         openTopic(p, "random", "appending");
         ASSERT_TRUE(waitFor([&] { return inView(p, "appending 1"); }, 5s));
         postMany(p, "appending", 20, "<p>appended {n}</p>");
         auto* cubit = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return cubit->state().messages.size() >= 40; }, 10s));
         QTest::qWait(300);
         EXPECT_TRUE(inView(p, "appending 1"));
         EXPECT_FALSE(inView(p, "appended 20"));
         EXPECT_NE(p.await("scrollToBottomButton"), nullptr);

         // Down at the newest, the reader follows what arrives, one by one from two people:
         // the newest message stays whole at the list's bottom edge.
         // One click: the list holds the newest page, so the button only moves it (a reload used to
         // open the topic again at its first unread).
         ASSERT_TRUE(p.click("scrollToBottomButton"));
         ASSERT_TRUE(p.gone("scrollToBottomButton"));
         QQuickItem* list = p.await("messagesListView");
         ASSERT_NE(list, nullptr);
         // How far a message's bottom edge is below the list's bottom edge; rows held for reuse
         // may still show a message they left: only the list's row at its index counts.
         const auto below = [&](const QString& words) -> std::optional<double> {
           auto* content = list->property("contentItem").value<QQuickItem*>();
           for (QQuickItem* item : p.allShown("messageItem")) {
             if (!text(item, "content").contains(words + "<")) continue;
             QQuickItem* row = item;
             while (row && row->parentItem() != content) row = row->parentItem();
             QQuickItem* live = nullptr;
             if (row) {
               QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, live),
                                         Q_ARG(int, row->property("index").toInt()));
             }
             if (!row || live != row) continue;
             return item->mapToItem(list, QPointF(0, item->height())).y() - list->height();
           }
           return std::nullopt;
         };
         ASSERT_TRUE(waitFor([&] { return below("appended 20") && std::abs(*below("appended 20")) <= 0.5; }, 5s));
         for (int n = 1; n <= 6; ++n) {
           const char* sender = n % 3 == 0 ? "prospero@tavrel.test" : "othello@tavrel.test";
           p.server().injectMessage({{"sender", sender}, {"type", "stream"}, {"to", "random"}, {"topic", "appending"},
                                     {"content", QStringLiteral("<p>following %1</p>").arg(n)}});
           QTest::qWait(120);
         }
         ASSERT_TRUE(waitFor([&] { return below("following 6").has_value(); }, 5s));
         // The list follows with an animation: judged once it has come to rest at the bottom.
         (void)waitFor([&] { return below("following 6") && std::abs(*below("following 6")) <= 0.5; }, 5s);
         ASSERT_TRUE(below("following 6"));
         EXPECT_NEAR(*below("following 6"), 0.0, 0.5) << "the newest message is not whole at the bottom";
         EXPECT_TRUE(p.gone("scrollToBottomButton"));
       }},
      {"chat list", "the open topic's messages moved to a new topic by someone else",
       "the list shows the new topic in place of the old; the open topic follows with its typed text and file",
       wideOnly,
       [](Program& p) {
         QList<qint64> ids;
         for (const char* text : {"<p>to be moved</p>", "<p>moved too</p>"}) {
           ids.append(p.server().injectMessage(
               {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", kDesign}, {"topic", "crates"}, {"content", text}}));
         }
         openChannel(p, "design", "crates");
         ASSERT_NE(p.await("topicItem_crates"), nullptr);
         ASSERT_TRUE(p.click("topicItem_crates"));
         auto* channel = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "crates" && channel->state().messages.size() == 2; }, 10s));
         pasteFile(p, "crates-list.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChannelChatCubit>() == QStringList{"crates-list.pdf"}; }, 10s));
         QQuickItem* field = p.await("messageField");
         ASSERT_TRUE(p.typeInto(field, "half written"));
         const auto answer = p.server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(ids[0]),
                                             {{"topic", "boxes"}, {"propagate_mode", "change_all"}},
                                             p.server().user("othello@tavrel.test").authorization());
         ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
         EXPECT_NE(p.await("topicItem_boxes"), nullptr);
         EXPECT_TRUE(p.gone("topicItem_crates"));
         EXPECT_TRUE(waitFor([&] { return channel->topicName() == "boxes" && channel->state().messages.size() == 2; }, 10s))
             << channel->topicName().toStdString();
         field = p.await("messageField");
         EXPECT_EQ(text(field), "half written");
         EXPECT_EQ(uploaded<ChannelChatCubit>(), QStringList{"crates-list.pdf"});
         // Sent, it goes to the topic's new name with its file.
         const qsizetype since = p.mark();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return !postsWith(p, since, "half written").isEmpty(); }, 10s));
         const Post sent = postsWith(p, since, "half written")[0];
         EXPECT_EQ(sent.topic, "boxes");
         EXPECT_TRUE(sent.content.contains("crates-list.pdf"));
       }},
      {"direct chat", "its person renamed elsewhere while the chat is open",
       "the header and (wide) the chat-list row show the new name", both,
       [](Program& p) {
         openDirect(p, "Hamlet");
         const auto rename = [&p](const char* name) {
           p.server().call("POST", "/devserver/realm_user", {{"user", "hamlet@tavrel.test"}, {"full_name", name}});
         };
         // The later rows find him as before, whatever this one ends with.
         struct Restore {
           std::function<void(const char*)> rename;
           ~Restore() { rename("Hamlet Dane"); }
         } restore{rename};
         rename("Hamlet Elsinore");
         QQuickItem* name = p.await("chatTitleName");
         ASSERT_NE(name, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(name) == "Hamlet Elsinore"; }, 10s)) << text(name).toStdString();
         if (!p.narrow()) {
           EXPECT_TRUE(waitFor([&] { return chatRow(p, "Hamlet Elsinore") != nullptr; }, 10s));
         }
       }},
      {"channel topic", "its page open when someone else renames the topic",
       "the page follows the new name: its messages stay listed and the typed text goes to the new name", narrowOnly,
       [](Program& p) {
         QList<qint64> ids;
         for (const char* text : {"<p>on the shelf</p>", "<p>shelved too</p>"}) {
           ids.append(p.server().injectMessage(
               {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", kDesign}, {"topic", "shelves"}, {"content", text}}));
         }
         openTopic(p, "design", "shelves");
         auto* channel = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "shelves" && channel->state().messages.size() == 2; }, 10s));
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(p.typeInto(field, "on the racks now"));
         const auto answer = p.server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(ids[0]),
                                             {{"topic", "racks"}, {"propagate_mode", "change_all"}},
                                             p.server().user("othello@tavrel.test").authorization());
         ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
         EXPECT_TRUE(waitFor([&] { return channel->topicName() == "racks" && channel->state().messages.size() == 2; }, 10s))
             << channel->topicName().toStdString();
         field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         EXPECT_EQ(text(field), "on the racks now");
         const qsizetype since = p.mark();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return !postsWith(p, since, "on the racks now").isEmpty(); }, 10s));
         EXPECT_EQ(postsWith(p, since, "on the racks now")[0].topic, "racks");
       }},
      {"channel topic", "its channel deleted elsewhere while the topic is open",
       "the conversation closes and the channel leaves the chat list", both,
       [](Program& p) {
         const auto made = p.server().call(
             "POST",
             QStringLiteral("/api/v1/channels/create?name=tidewater&subscribers=%1")
                 .arg(QString(QUrl::toPercentEncoding(QStringLiteral("[%1]").arg(p.server().user().userId)))),
             {}, p.server().user().authorization());
         ASSERT_EQ(made.status, 200) << made.body.toStdString();
         const qint64 streamId = made.json().value("id").toInteger();
         p.server().injectMessage({{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "tidewater"},
                                   {"topic", "ebb"}, {"content", "<p>low water</p>"}});
         openTopic(p, "tidewater", "ebb");
         p.server().pushEvent({{"type", "stream"},
                               {"op", "delete"},
                               {"streams", QJsonArray{QJsonObject{{"stream_id", streamId}}}},
                               {"stream_ids", QJsonArray{streamId}}},
                              p.server().user().userId);
         EXPECT_TRUE(p.gone("channelChatView"));
         EXPECT_TRUE(waitFor([&] { return chatRow(p, "tidewater") == nullptr; }, 5s));
         if (p.narrow()) {
           EXPECT_NE(p.top(), "ChannelChat");
           EXPECT_TRUE(p.gone("topicsSheet"));
         } else {
           auto* messenger = holder<MessengerCubit>();
           EXPECT_TRUE(waitFor([&] { return messenger && !messenger->state().selectedChat; }, 5s));
           QQuickItem* pane = p.shown("rightPane");
           EXPECT_NE(p.await("selectAnyChat"), nullptr)
               << (pane ? pane->property("key").toString().toStdString() : std::string("no pane"));
         }
       }},
      {"composer", "a file attached, Enter twice while the send waits for the server",
       "one message with the file; the send button shows it is sending", both,
       [](Program& p) {
         openDirect(p, "Hamlet");
         pasteFile(p, "once.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"once.pdf"}; }, 10s));
         const qsizetype since = p.mark();
         hold(p, "/api/v1/messages", 1200);
         p.key(Qt::Key_Return);
         p.key(Qt::Key_Return);
         EXPECT_NE(p.await("sendPending", 1s), nullptr);
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([] { return holder<ChatCubit>() && !holder<ChatCubit>()->isMessagePending(); }, 10s));
         hold(p, "/api/v1/messages", 0);
         QTest::qWait(300);
         const QList<Post> withFile = postsWith(p, since, "once.pdf");
         ASSERT_EQ(withFile.size(), 1);
         EXPECT_TRUE(withFile[0].to.contains(QString::number(kHamlet))) << withFile[0].to.toStdString();
         EXPECT_TRUE(uploaded<ChatCubit>().isEmpty());
       }},
      {"composer", "a send the server fails after the user opened another topic",
       "the other topic's composer stays as it was; the error shows; the text is back in its own topic", both,
       [](Program& p) {
         openTopic(p, "general", "welcome");
         auto* channel = holder<ChannelChatCubit>();
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "welcome"; }, 10s));
         // The send is held while the user goes to another topic, which takes an instrumented build longer.
         hold(p, "/api/v1/messages", int(testing_support::scaledTimeout(1500ms).count()));
         // The send fails, not the other topic's first page, whichever answer goes first.
         p.server().call("POST", "/devserver/fail_path", {{"path", "/api/v1/messages"}, {"method", "POST"}, {"count", 1}});
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(p.typeInto(field, "lost on the way"));
         const qsizetype sent = p.mark();
         p.key(Qt::Key_Return);
         // The server holds the send before anything else is asked of it.
         ASSERT_TRUE(waitFor([&] { return !postsWith(p, sent, "lost on the way").isEmpty(); }, 5s));
         // Another topic: wide, the topic under the channel's row; narrow, the page goes and another opens.
         if (p.narrow()) {
           p.home();
           openTopic(p, "general", "office move");
         } else {
           ASSERT_TRUE(p.click("topicItem_office move"));
         }
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "office move"; }, 10s));
         hold(p, "/api/v1/messages", 0);
         EXPECT_NE(p.await("snackBar", 5s), nullptr);
         field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         EXPECT_FALSE(text(field).contains("lost on the way"));
         if (p.narrow()) {
           p.home();
           openTopic(p, "general", "welcome");
         } else {
           listTop(p);
           ASSERT_TRUE(clickSettled(p, "topicItem_welcome"));
         }
         ASSERT_TRUE(waitFor([&] { return channel->topicName() == "welcome"; }, 10s));
         field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(field).contains("lost on the way"); }, 5s)) << text(field).toStdString();
         // Sent again, it goes to its own topic.
         const qsizetype since = p.mark();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return !postsWith(p, since, "lost on the way").isEmpty(); }, 10s));
         EXPECT_EQ(postsWith(p, since, "lost on the way")[0].topic, "welcome");
       }},
      {"message menu", "Reply in one chat, then another chat opened and Enter there",
       "the other chat shows no reply bar, and its message quotes nothing", both,
       [](Program& p) {
         // Exact titles: a search for a name also finds group chats with the person.
         openExact(p, "Othello Moreau");
         openMessageMenu(p);
         ASSERT_TRUE(p.click("actionReply"));
         ASSERT_NE(p.await("forwardHeader"), nullptr);
         if (p.narrow()) p.home();
         openExact(p, "Hamlet Dane");
         ASSERT_TRUE(waitFor([] { return directShows(kHamlet); }, 10s));
         EXPECT_TRUE(p.gone("forwardHeader"));
         const qsizetype since = p.mark();
         send(p, since, "no quote here");
         const QList<Post> sent = postsWith(p, since, "no quote here");
         ASSERT_EQ(sent.size(), 1);
         EXPECT_FALSE(sent[0].content.contains("```quote")) << sent[0].content.toStdString();
         EXPECT_TRUE(sent[0].to.contains(QString::number(kHamlet))) << sent[0].to.toStdString();
       }},
      {"composer", "at the newest message: paste a file, then the tile's remove",
       "the newest message stays whole above the taller composer, and after the file is removed", both,
       [](Program& p) {
         const QString newest = QStringLiteral("newest above the composer");
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "private"},
                                   {"to", QJsonArray{"iago@tavrel.test"}},
                                   {"content", "<p>" + newest + "</p>"}});
         ASSERT_TRUE(listShows(p, "Othello Moreau", newest));
         openExact(p, "Othello Moreau");
         // Earlier rows may leave older unread messages: the chat then opens at them.
         if (p.shown("scrollToBottomButton")) {
           ASSERT_TRUE(p.click("scrollToBottomButton"));
         }
         QQuickItem* list = p.await("messagesListView");
         ASSERT_NE(list, nullptr);
         // How far the newest message reaches below the list's bottom edge.
         const auto cut = [&]() -> std::optional<double> {
           for (QQuickItem* item : p.allShown("messageItem")) {
             if (!text(item, "content").contains(newest)) continue;
             const double bottom = item->mapToScene(QPointF(0, item->height())).y();
             return bottom - list->mapToScene(QPointF(0, list->height())).y();
           }
           return std::nullopt;
         };
         // The list stays put once the composer has grown or shrunk.
         const auto settled = [&] {
           double last = -1;
           return waitFor([&] {
             const double y = list->property("contentY").toDouble() + list->height();
             const bool same = y == last;
             last = y;
             QTest::qWait(150);
             return same;
           }, 5s);
         };
         ASSERT_TRUE(waitFor([&] { return cut() && *cut() <= 0.5; }, 5s)) << "not at the newest message";
         pasteFile(p, "tall-composer.pdf");
         ASSERT_TRUE(waitFor([] { return uploaded<ChatCubit>() == QStringList{"tall-composer.pdf"}; }, 10s));
         ASSERT_TRUE(settled());
         ASSERT_TRUE(cut());
         EXPECT_LE(*cut(), 0.5) << "cut under the composer";
         ASSERT_TRUE(p.click("attachmentRemove"));
         EXPECT_TRUE(p.gone("uploadRow"));
         EXPECT_TRUE(uploaded<ChatCubit>().isEmpty());
         ASSERT_TRUE(settled());
         ASSERT_TRUE(cut());
         EXPECT_LE(*cut(), 0.5);
       }},
  };
}

}  // namespace
}  // namespace e2e
