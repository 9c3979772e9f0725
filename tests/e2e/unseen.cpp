/*
 * Drives the running program against the development server to check that unread messages stay
 * unread until seen and typed text survives an edit, and that wide code scrolls sideways. Each
 * table row starts signed in, prepares its messages through the server or the composer, acts
 * through the interface, then compares what is shown with the requests the server logged. A mark
 * taken before an action limits the later checks to requests made after it. The helpers above the
 * table read that log, measure which messages are in view, find a message by its words and send
 * wheel events.
 */
#include "e2e/rows.h"

#include "features/channel_chat/channel_chat_cubit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The ids the program marked read on the server since the mark.
QList<qint64> markedRead(Program& p, qsizetype since) {
  QList<qint64> ids;
  const QJsonArray all = p.server().requests();
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    // Other requests since the mark, such as fetching messages, are passed over by method and path
    // ending.
    if (r["method"].toString() != "POST" || !r["path"].toString().endsWith("/messages/flags")) continue;
    // The flags go in the query, or in a form body.
    const QUrlQuery form(r["body"].toString());
    // The query wins when it holds a non-empty value. Otherwise the form body is searched, fully
    // decoded because the id list is JSON whose brackets and commas may arrive percent-encoded.
    const auto value = [&](const QString& key) {
      const QString v = r["query"].toObject().value(key).toVariant().toString();
      return v.isEmpty() ? form.queryItemValue(key, QUrl::FullyDecoded) : v;
    };
    if (value("flag") != "read" || value("op") != "add") continue;
    // The ids come as the text of a JSON array. Text that does not parse gives an empty array and
    // adds nothing, and an id reported twice is listed twice.
    for (const QJsonValue id : QJsonDocument::fromJson(value("messages").toUtf8()).array()) ids.append(id.toInteger());
  }
  return ids;
}

// The ids of the messages shown more than half inside the list's viewport.
QList<qint64> onScreen(Program& p) {
  QList<qint64> ids;
  QQuickItem* list = p.shown("messagesListView");
  if (!list) return ids;
  for (QQuickItem* item : p.allShown("messageItem")) {
    // Mapped to the list item itself, so 0 is the top edge of the viewport however far the content
    // is scrolled.
    const QRectF at = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    // The overlap of the item with the viewport. In a list 600 high, an item from 560 to 640 shows
    // 600 - 560 = 40 of its 80, which is not more than half, so it is left out. An item wholly
    // outside gives zero or a negative number.
    const double seen = std::min(at.bottom(), list->height()) - std::max(at.top(), 0.0);
    if (seen > at.height() / 2) ids.append(item->property("messageId").toLongLong());
  }
  return ids;
}

QQuickItem* messageWith(Program& p, const QString& words) {
  for (QQuickItem* item : p.allShown("messageItem")) {
    if (text(item, "content").contains(words)) return item;
  }
  return nullptr;
}

// One wheel notch over the item's middle: vertical (with the modifiers) or horizontal.
void wheel(Program& p, QQuickItem* item, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
  const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  // The event goes to the window, not the item, so Qt Quick picks the receiver by position as it
  // does for a real wheel. A notch is 120 in angle units.
  QWheelEvent event(at, p.view()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(p.view(), &event);
}

// What the user has not seen or has typed stays theirs.
E2E_TABLE(unseen, Stage::signedIn) {
  return {
      {"channel topic", "opened at the first of forty unread messages",
       "only the messages on screen once the list settled are marked read; the marker counts the rest", narrowOnly,
       [](Program& p) {
         const auto made = p.server().call("POST", "/devserver/messages/bulk",
                                           {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                            {"topic", "forty unseen"}, {"count", 45},
                                            {"content", "<p>unseen {n}</p>"}});
         ASSERT_EQ(made.status, 200) << made.body.toStdString();
         const QJsonArray ids = made.json().value("ids").toArray();
         ASSERT_EQ(ids.size(), 45);
         // The first five were read before: the marker stands above the sixth.
         const auto read = p.server().call("POST", "/devserver/flags",
                                           {{"user", p.server().user().email}, {"op", "add"}, {"flag", "read"},
                                            {"messages", QJsonArray{ids[0], ids[1], ids[2], ids[3], ids[4]}}});
         ASSERT_EQ(read.status, 200) << read.body.toStdString();
         QTest::qWait(500);  // the forty events reach the chat list before the topic opens
         // Taken before the topic opens, so reports sent while the list is still finding its
         // position are counted too.
         const auto since = p.mark();
         openTopic(p, "random", "forty unseen");
         QQuickItem* list = p.await("messagesList", 10s);
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(waitFor([&] { return list->property("_settled").toBool(); }, 10s));
         // Reports go out in one batch, at the latest 2 s after the first.
         ASSERT_TRUE(waitFor([&] { return !markedRead(p, since).isEmpty(); }, 5s));
         // Longer than the 2 s batch limit, so a second batch following the first is in the log
         // before the comparison.
         QTest::qWait(2500);
         const QList<qint64> marked = markedRead(p, since);
         const QList<qint64> shown = onScreen(p);
         // Checked one way: a message on screen that was not reported does not fail here.
         for (qint64 id : marked) EXPECT_TRUE(shown.contains(id)) << id << " was marked read but is not on screen";
         EXPECT_LT(marked.size(), 20);
         // The newest message lies far below the first unread one, so its id in a report would
         // mean the list had passed through the end.
         EXPECT_FALSE(marked.contains(ids.last().toInteger()));
         QQuickItem* marker = p.shown("unreadMessagesMarker");
         ASSERT_NE(marker, nullptr);
         // The listed messages still unread: the page around the first unread, less those seen.
         int unread = 0;
         for (const MessageEntity& m : holder<ChannelChatCubit>()->state().messages) unread += m.isUnread() ? 1 : 0;
         EXPECT_EQ(marker->property("count").toInt(), unread);
         // Keeps the equality above from passing on a trivial match such as 0 and 0.
         EXPECT_GT(unread, 20);
       }},
      {"direct chat", "type half a thought, a message's Edit, new text, Send; again with Escape",
       "each time the typed text comes back to the field when the edit ends", both,
       [](Program& p) {
         openDirect(p, "Othello");
         QQuickItem* field = p.await("messageField");
         ASSERT_NE(field, nullptr);
         field->forceActiveFocus();
         p.key(Qt::Key_A, Qt::ControlModifier);
         p.key(Qt::Key_Delete);
         const QString words = QStringLiteral("walk aside 5531");
         ASSERT_TRUE(p.typeInto(field, words));
         ASSERT_TRUE(p.click("submitButton"));
         ASSERT_TRUE(waitFor([&] { return messageWith(p, words) != nullptr; }, 5s));
         // Both rounds edit the same message. Saving only appends to it, so the second round still
         // finds it by the same words.
         for (const bool save : {true, false}) {
           SCOPED_TRACE(save ? "saved" : "cancelled");
           ASSERT_TRUE(p.typeInto(field, "half a thought"));
           p.click(messageWith(p, words), Qt::RightButton);
           ASSERT_NE(p.await("messageContextMenu"), nullptr);
           ASSERT_TRUE(p.click("actionEdit"));
           ASSERT_NE(p.await("editBanner"), nullptr);
           ASSERT_TRUE(waitFor([&] { return text(field).startsWith(words); }, 5s)) << text(field).toStdString();
           if (!field->hasActiveFocus()) field->forceActiveFocus();
           // The cursor goes to the end of the whole text first, so the addition leaves the
           // opening words intact.
           p.key(Qt::Key_End, Qt::ControlModifier);
           p.type(" more");
           const qint64 id = messageWith(p, words)->property("messageId").toLongLong();
           // Marked after the typing, so the draft checks below cover what ending the edit sends.
           const auto since = p.mark();
           if (save) {
             ASSERT_TRUE(p.click("submitButton"));
             EXPECT_TRUE(waitFor([&] { return p.requested(since, "PATCH", QStringLiteral("/messages/%1").arg(id), "more"); }, 5s));
           } else {
             p.key(Qt::Key_Escape);
           }
           EXPECT_TRUE(p.gone("editBanner"));
           EXPECT_TRUE(waitFor([&] { return text(field) == "half a thought"; }, 3s)) << text(field).toStdString();
           EXPECT_FALSE(p.requested(since, "POST", "/drafts"));
           // A draft update without the added word is allowed; what must not happen is the edited
           // text being stored as the draft.
           EXPECT_FALSE(p.requested(since, "PATCH", "/drafts", "more"));
           field->forceActiveFocus();
           p.key(Qt::Key_A, Qt::ControlModifier);
           p.key(Qt::Key_Delete);
         }
       }},
      {"channel topic", "Shift+wheel, a horizontal wheel over a long code line; its scroll bar",
       "the code scrolls sideways and shows its scroll bar", narrowOnly,
       [](Program& p) {
         QString line;
         // Ten pieces of 20 characters and thirty of 21 make one line of 830 characters, too long
         // for the narrow window.
         for (int i = 0; i < 40; ++i) line += QStringLiteral("long_identifier_%1 + ").arg(i);
         p.server().injectMessage({{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                   {"topic", "wide code"},
                                   {"content", "<div class=\"codehilite\"><pre><span></span><code>" + line +
                                                   "</code></pre></div>"}});
         openTopic(p, "random", "wide code");
         QQuickItem* area = p.await("sidewaysScrollArea", 10s);
         ASSERT_NE(area, nullptr);
         ASSERT_TRUE(waitFor([&] { return area->property("wide").toBool(); }, 5s));
         QQuickItem* bar = p.await("sidewaysScrollBar");
         ASSERT_NE(bar, nullptr);
         EXPECT_GT(bar->height(), 0);
         EXPECT_DOUBLE_EQ(area->property("contentX").toDouble(), 0);
         // The list settles on its opening position first: the block is where the pointer is.
         QQuickItem* list = p.await("messagesList");
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(waitFor([&] { return list->property("_settled").toBool(); }, 5s));
         // Every poll sends another notch until the code moves, so the offset may be more than one
         // notch's worth and is read afterwards.
         ASSERT_TRUE(waitFor([&] {
           wheel(p, area, QPoint(0, -120), Qt::ShiftModifier);
           return area->property("contentX").toDouble() > 0;
         }, 3s));
         const double shifted = area->property("contentX").toDouble();
         wheel(p, area, QPoint(-120, 0));
         EXPECT_TRUE(waitFor([&] { return area->property("contentX").toDouble() > shifted; }, 2s));
         wheel(p, area, QPoint(120, 0));
         // Within one pixel of the earlier offset counts as back: from 60, anything below 61
         // passes.
         EXPECT_TRUE(waitFor([&] { return area->property("contentX").toDouble() < shifted + 1; }, 2s));
       }},
  };
}

}  // namespace
}  // namespace e2e
