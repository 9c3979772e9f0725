// The message list on screen: pages added above keep what the user sees, one
// load at a time, the opening position, arriving messages followed from the
// newest only, the select-mode pointer rules, the expanding body, and pictures
// for review.

#include "core/config/theme/theme.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "features/messages/messages_list_model.h"
#include "features/messages/messages_select_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"
#include "support/await.h"
#include "support/frames.h"
#include "support/held_readers.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include "../../../features/chat/conversation_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QWheelEvent>

using testing_support::QmlView;

namespace {

using testing_support::collect;

QList<QQuickItem*> named(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> items;
  collect(root, items);
  QList<QQuickItem*> out;
  for (QQuickItem* item : items) {
    if (item->objectName() == name) out.append(item);
  }
  return out;
}

MessageEntity message(qint64 id, qint64 sender, bool read = true, const QString& text = {}) {
  MessageEntity m = conversation_testing::channelMessage(id, QStringLiteral("general"), QStringLiteral("design"), sender);
  m.senderFullName = sender == 1 ? QStringLiteral("Me Myself") : QStringLiteral("Alex Doe %1").arg(sender);
  m.timestamp = QDateTime(QDate(2024, 3, 4), QTime(9, 0)).toSecsSinceEpoch() + id * 600;
  m.flags = read ? std::optional<QStringList>(QStringList{QStringLiteral("read")}) : std::nullopt;
  m.content = text.isEmpty() ? QStringLiteral("<p>Message number %1 about the new layout.</p>").arg(id) : text;
  return m;
}

QList<MessageEntity> conversation(qint64 from, qint64 to, qint64 firstUnread = -1) {
  QList<MessageEntity> out;
  for (qint64 id = from; id <= to; ++id) {
    out.append(message(id, id % 4 == 0 ? 1 : 2 + (id / 2) % 2, firstUnread < 0 || id < firstUnread));
  }
  return out;
}

class MessagesListViewTest : public ::testing::Test {
 protected:
  void load(const QString& body, QSize size = {900, 700}) {
    registerNavigationQmlTypes();
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"(import QtQuick
import Tavrel
Rectangle {
  id: host
  color: Theme.scheme.background
  property int prevCalls: 0
  property var release: null
  %1
}
)").arg(body).toUtf8());
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    provider = std::make_unique<TranslationProvider>(LocaleSettings::instance());
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
  }
  void loadList(QSize size = {900, 700}) {
    load(QStringLiteral(R"(
  MessagesList {
    objectName: "list"
    anchors.fill: parent
    showTopic: true
    loadMorePrev: function () { host.prevCalls++; return new Promise(resolve => host.release = resolve) }
  })"), size);
    list = view->find<QQuickItem>(QStringLiteral("list"));
    ASSERT_NE(list, nullptr);
    model = qobject_cast<MessagesListModel*>(list->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    listView = view->find<QQuickItem>(QStringLiteral("messagesListView"));
    ASSERT_NE(listView, nullptr);
  }
  // The message row of an id on screen, or null. A row the list holds for reuse may still show
  // a message it left; only the list's row at that index counts.
  QQuickItem* itemOf(qint64 id) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, model->rowOf(id)));
    if (!row) return nullptr;
    for (QQuickItem* item : named(row, QStringLiteral("messageItem"))) {
      if (item->isVisible() && qint64(item->property("messageId").toDouble()) == id) return item;
    }
    return nullptr;
  }
  // Its top and bottom edges in the list's viewport.
  QPointF edges(qint64 id) {
    QQuickItem* item = itemOf(id);
    if (!item) return {-1e9, -1e9};
    const QPointF top = item->mapToItem(listView, QPointF(0, 0));
    return {top.y(), top.y() + item->height()};
  }
  // Lets the list lay out and come to rest: the rows it shows are read (bodies are read
  // on the readers' worker), and its geometry and rows hold still over frames drawn for a while.
  void settle() {
    if (!listView) {
      if (view) {
        EXPECT_TRUE(testing_support::waitForFrame(view->window(), 3));
      }
      return;
    }
    const auto reading = [&] {
      for (QQuickItem* html : named(listView, QStringLiteral("messageHtml"))) {
        if (html->isVisible() && html->property("document").value<QObject*>()->property("reading").toBool()) return true;
      }
      return false;
    };
    const auto geometry = [&] {
      return QList<double>{listView->property("contentY").toDouble(), listView->property("contentHeight").toDouble(),
                           listView->property("originY").toDouble(), listView->height(),
                           double(listView->property("count").toInt())};
    };
    QList<double> last = geometry();
    QElapsedTimer still;
    still.start();
    int stillFrames = 0;
    EXPECT_TRUE(testing_support::waitUntil([&] {
      if (!testing_support::waitForFrame(view->window())) return false;
      const QList<double> now = geometry();
      if (now != last || reading()) {
        last = now;
        still.restart();
        stillFrames = 0;
        return false;
      }
      return ++stillFrames >= 3 && still.elapsed() >= 120;
    }));
  }

  QTemporaryDir dir;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  QQuickItem* list = nullptr;
  QQuickItem* listView = nullptr;
  MessagesListModel* model = nullptr;
};

TEST_F(MessagesListViewTest, AnOlderPageKeepsTheVisibleMessageStillAndLoadsOnce) {
  loadList();
  model->setMessages(conversation(100, 124));
  settle();
  // Scroll to the oldest loaded message, then beyond: one load only.
  QQuickItem* lv = listView;
  for (int i = 0; i < 40; ++i) {
    QTest::qWait(5);
    const double top = lv->property("originY").toDouble();
    lv->setProperty("contentY", std::max(top, lv->property("contentY").toDouble() - 120));
  }
  settle();
  EXPECT_EQ(view->root()->property("prevCalls").toInt(), 1);
  EXPECT_TRUE(model->loading());

  const qint64 seen = model->idAt(model->rowCount() - 1);
  const double before = edges(seen).x();
  ASSERT_GT(before, -1e8);
  model->setMessages(conversation(75, 124));
  settle();
  EXPECT_NEAR(edges(seen).x(), before, 1.0);
  QJSValue release = view->root()->property("release").value<QJSValue>();
  release.call();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));
  EXPECT_NEAR(edges(seen).x(), before, 1.0);
}

TEST_F(MessagesListViewTest, OpensAtTheFocusedTheFirstUnreadOrTheNewestMessage) {
  const struct {
    const char* name;
    QVariant focused;
    qint64 firstUnread;
    qint64 expected;
    double alignment;
  } cases[] = {
      {"focused, in the middle", 110.0, 130, 110, 0.5},
      {"first unread of another sender, at the bottom edge", QVariant(), 112, 113, 0.0},
      {"else the newest, at the bottom", QVariant(), -1, 139, 0.0},
  };
  for (const auto& c : cases) {
    loadList();
    list->setProperty("myUserId", 1);
    list->setProperty("focusedMessageId", c.focused);
    model->setMessages(conversation(100, 139, c.firstUnread));
    settle();
    const QPointF e = edges(c.expected);
    ASSERT_GT(e.x(), -1e8) << c.name;
    const double viewport = listView->height();
    EXPECT_NEAR(e.y(), viewport * (1 - c.alignment), 1.0) << c.name;
    view.reset();
  }
}

// Opening at the first unread message reports only what is on screen once the list has
// settled there: rows laid out before the jump, or passed on its way, were never seen.
TEST_F(MessagesListViewTest, OpeningAtTheFirstUnreadReportsOnlyTheRowsOnScreen) {
  for (const int height : {700, 300}) {
    loadList({900, height});
    list->setProperty("myUserId", 1);
    // 41 to 120 of two other people; 81 to 120 unread.
    QList<MessageEntity> messages;
    for (qint64 id = 41; id <= 120; ++id) messages.append(message(id, 2 + id % 2, id < 81));
    model->setUnreadMarkerId(81.0);
    QList<qint64> reported;
    // The conversation marks what it is told of read, as a holder does.
    QObject::connect(model, &MessagesListModel::messageVisible, model, [&](qint64 id) {
      reported.append(id);
      for (MessageEntity& m : messages) {
        if (m.id == id) m.flags = QStringList{QStringLiteral("read")};
      }
      model->setMessages(messages);
    });
    model->setMessages(messages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("_settled").toBool() && reported.contains(81); }, 10000))
        << height;
    // Late reports of rows never shown would come now.
    ASSERT_TRUE(testing_support::waitForFrame(view->window(), 3));
    ASSERT_TRUE(testing_support::drainEvents());
    EXPECT_EQ(reported, QList<qint64>{81}) << height;
    const QPointF e = edges(81);
    EXPECT_NEAR(e.y(), listView->height(), 1.0) << height;
    const int row = model->rowOf(81);
    EXPECT_TRUE(model->data(model->index(row), MessagesListModel::ShowUnreadMarkerRole).toBool());
    EXPECT_EQ(model->data(model->index(row), MessagesListModel::UnreadCountRole).toInt(), 39) << height;
    view.reset();
  }
}

// A day label opens the oldest loaded day too; a day or topic separator starts
// a new run, so the sender is named again under it; the floating day names the
// topmost day on screen.
TEST_F(MessagesListViewTest, SeparatorsOpenDaysAndRunsAndTheFloatingDayNamesTheTop) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  loadList();
  QList<MessageEntity> messages;
  for (qint64 id = 100; id < 140; ++id) {
    MessageEntity m = message(id, 2);
    m.timestamp = QDateTime(QDate(2024, 3, id < 120 ? 4 : 5), QTime(9, 0)).toSecsSinceEpoch() + (id % 20) * 600;
    m.subject = id < 130 ? QStringLiteral("design") : QStringLiteral("layout");
    messages.append(m);
  }
  model->setMessages(messages);
  settle();
  // One sender throughout: the name shows under each separator only.
  for (const qint64 id : {120, 130, 131, 139}) {
    const int row = 139 - int(id);
    QMetaObject::invokeMethod(list, "jumpTo", Q_ARG(QVariant, row), Q_ARG(QVariant, 0.5));
    settle();
    ASSERT_NE(itemOf(id), nullptr) << id;
    EXPECT_EQ(itemOf(id)->property("senderNameShown").toBool(), id == 120 || id == 130) << id;
  }

  // At the very top: the oldest day's own label.
  listView->setProperty("contentY", listView->property("originY").toDouble() + 1);
  listView->setProperty("contentY", listView->property("originY").toDouble());
  settle();
  QQuickItem* floating = view->find<QQuickItem>(QStringLiteral("floatingDayLabel"));
  ASSERT_NE(floating, nullptr);
  bool oldestLabelShown = false;
  for (QQuickItem* label : named(listView, QStringLiteral("inlineDayLabel"))) {
    oldestLabelShown |= label->isVisible() && label->property("text").toString() == "March 4, 2024" &&
                        label->mapToItem(listView, QPointF(0, 0)).y() >= 0;
  }
  EXPECT_TRUE(oldestLabelShown);
  EXPECT_EQ(model->floatingLabel(), "March 4, 2024");

  // Further down the first day: the floating day is that day's, not the newest one's.
  const double top = listView->property("originY").toDouble();
  listView->setProperty("contentY", top + 500);
  settle();
  EXPECT_EQ(model->floatingLabel(), "March 4, 2024");
  EXPECT_TRUE(QTest::qWaitFor([&] { return floating->property("opacity").toDouble() == 1.0; }, 10000));
}

// Scrolled by the wheel from the newest message to the oldest, step by step: the
// floating day names the day at the top only while that day's own label is out
// of view, never lies over a day label, and never shows over a conversation
// that fits.
TEST_F(MessagesListViewTest, TheFloatingDayShowsOnlyWhileTheTopDaysLabelIsOutOfView) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  const struct {
    const char* name;
    qint64 count;
  } cases[] = {{"a conversation that fits", 3}, {"three days", 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loadList();
    QList<MessageEntity> messages;
    for (qint64 id = 100; id < 100 + c.count; ++id) {
      MessageEntity m = message(id, 2 + id % 2);
      m.timestamp = QDateTime(QDate(2024, 3, 3 + int(id - 100) / 15), QTime(9, 0)).toSecsSinceEpoch() + (id % 15) * 600;
      messages.append(m);
    }
    model->setMessages(messages);
    settle();
    const bool fits = listView->property("contentHeight").toDouble() <= listView->height();
    EXPECT_EQ(fits, c.count < 10);
    QQuickItem* floating = view->find<QQuickItem>(QStringLiteral("floatingDayLabel"));
    ASSERT_NE(floating, nullptr);

    int shown = 0;
    int hidden = 0;
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; step < 120; ++step) {
      const QPointF at(listView->width() / 2, listView->height() / 2);
      // One notch of a mouse wheel, then the list comes to rest.
      QWheelEvent wheel(at, view->window()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      wheel.setTimestamp(ulong(clock.elapsed()));
      QCoreApplication::sendEvent(view->window(), &wheel);
      double was = 1e9;
      EXPECT_TRUE(QTest::qWaitFor([&] {
        const double y = listView->property("contentY").toDouble();
        return !listView->property("moving").toBool() && std::exchange(was, y) == y;
      }, 3000));
      settle();

      // The row at the top of the viewport and the day labels on screen.
      QQuickItem* top = nullptr;
      double topEdge = 1e9;
      for (QQuickItem* item : named(listView, QStringLiteral("messageItem"))) {
        const QPointF e = edges(qint64(item->property("messageId").toDouble()));
        if (item->isVisible() && e.y() > 0 && e.x() < topEdge) {
          topEdge = e.x();
          top = item;
        }
      }
      ASSERT_NE(top, nullptr);
      QQuickItem* topRow = top->parentItem();
      while (topRow && !topRow->property("dayLabel").isValid()) topRow = topRow->parentItem();
      ASSERT_NE(topRow, nullptr);
      const QString topDay = topRow->property("dayLabel").toString();
      const QRectF over = floating->mapRectToItem(listView, QRectF(0, 0, floating->width(), floating->height()));
      bool topDayOnScreen = false;
      bool labelUnder = false;
      for (QQuickItem* label : named(listView, QStringLiteral("inlineDayLabel"))) {
        if (!label->isVisible() || !label->parentItem()->parentItem()->isVisible()) continue;
        const QRectF r = label->mapRectToItem(listView, QRectF(0, 0, label->width(), label->height()));
        if (r.bottom() <= 0 || r.top() >= listView->height()) continue;
        topDayOnScreen |= label->property("text").toString() == topDay;
        labelUnder |= r.top() < over.bottom() + 4;
      }

      if (floating->isVisible() && floating->opacity() > 0) {
        ++shown;
        EXPECT_FALSE(fits);
        EXPECT_EQ(model->floatingLabel(), topDay) << step;
        EXPECT_FALSE(topDayOnScreen) << step;
        EXPECT_FALSE(labelUnder) << step;
      } else {
        ++hidden;
        EXPECT_TRUE(fits || topDayOnScreen || labelUnder) << step;
      }
      if (listView->property("contentY").toDouble() <= listView->property("originY").toDouble() + 0.5) break;
    }
    EXPECT_GT(hidden, 0);
    if (!fits) {
      EXPECT_GT(shown, 3);
    }
    view.reset();
  }
}

TEST_F(MessagesListViewTest, SelectModePointerRules) {
  loadList();
  MessagesSelectCubit select;
  model->setSelectCubit(&select);
  model->setOwnUserId(1);
  model->setMessages(conversation(100, 104));
  settle();
  QQuickItem* item = itemOf(104);
  ASSERT_NE(item, nullptr);
  const QPoint center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();

  // Outside select mode a primary click selects nothing.
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, center);
  EXPECT_EQ(select.selectedCount(), 0);

  select.setSelectMode(true, model->messageById(100).value());
  settle();
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, center);
  EXPECT_EQ(select.selectedCount(), 2);
  // A secondary click neither toggles nor opens the menu.
  QTest::mouseClick(view->window(), Qt::RightButton, {}, center);
  EXPECT_EQ(select.selectedCount(), 2);
  EXPECT_TRUE(named(view->window()->contentItem(), QStringLiteral("messageContextMenu")).isEmpty());
  // A touch that moves more than 6 pixels does not toggle; a still one does.
  // The test owns the simulated device.
  const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  auto* device = touch.get();
  QTest::touchEvent(view->window(), device).press(0, center);
  QTest::touchEvent(view->window(), device).move(0, center + QPoint(0, 9));
  QTest::touchEvent(view->window(), device).release(0, center + QPoint(0, 9));
  settle();
  EXPECT_EQ(select.selectedCount(), 2);
  QTest::touchEvent(view->window(), device).press(0, center);
  QTest::touchEvent(view->window(), device).release(0, center);
  settle();
  EXPECT_EQ(select.selectedCount(), 1);

  // Out of select mode a secondary click opens the message menu.
  select.clearForwardMessages();
  settle();
  QTest::mouseClick(view->window(), Qt::RightButton, {}, center);
  settle();
  EXPECT_EQ(named(view->window()->contentItem(), QStringLiteral("messageContextMenu")).size(), 1);
}

// A bubble is as tall as its text wrapped at the bubble's own width, wide and
// narrow, a text on one line is no wider than it needs (a list's items too), and
// reactions that fit stay on one line.
TEST_F(MessagesListViewTest, BubblesHugTheirText) {
  const QString longText = QStringLiteral(
      "<p>A longer message that has to wrap over several lines, since it carries a whole paragraph of words about "
      "the layout of the sidebar, its hit areas and the spacing between the rows of the grid.</p>");
  const struct {
    qint64 id;
    QString text;
    bool oneLine;
  } rows[] = {
      {1, QStringLiteral("<p>Short one.</p>"), true},
      {2, longText, false},
      {3, QStringLiteral("<p>First paragraph.</p><p>Second <strong>one</strong>.</p>"), true},
      {4, QStringLiteral("<p>Done.</p>"), true},
      {5, QStringLiteral("<ul><li>first</li><li>second</li></ul>"), true},
  };
  for (const int width : {900, 420}) {
    loadList({width, 700});
    model->setMyUserId(1);
    QList<MessageEntity> list;
    for (const auto& r : rows) {
      MessageEntity m = message(r.id, r.id == 4 ? 1 : 2, true, r.text);
      if (r.id == 4) {
        m.reactions = {ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d"), ReactionType::unicode, 2),
                       ReactionEntity(QStringLiteral("tada"), QStringLiteral("1f389"), ReactionType::unicode, 3),
                       ReactionEntity(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, 3)};
      }
      list.append(m);
    }
    model->setMessages(list);
    settle();
    for (const auto& r : rows) {
      QQuickItem* item = itemOf(r.id);
      ASSERT_NE(item, nullptr) << width << " " << r.id;
      QQuickItem* content = named(item, QStringLiteral("expandableMessageContent")).value(0);
      ASSERT_NE(content, nullptr);
      QList<QQuickItem*> all;
      collect(content, all);
      double textHeight = 0;
      double widest = 0;
      int paragraphs = 0;
      for (QQuickItem* child : all) {
        if (!child->inherits("QQuickTextEdit")) continue;
        textHeight += child->property("contentHeight").toDouble();
        widest = std::max(widest, child->mapToItem(content, QPointF(child->implicitWidth(), 0)).x());
        ++paragraphs;
        EXPECT_EQ(child->property("lineCount").toInt() == 1, r.oneLine) << width << " " << r.id;
        EXPECT_LE(child->width(), content->width() + 0.5) << width << " " << r.id;
      }
      ASSERT_GT(paragraphs, 0);
      if (r.oneLine) {
        EXPECT_LE(content->width(), std::max(30.0, widest + 1.5)) << width << " " << r.id;
      }
      const double spacing = 6 * (paragraphs - 1);
      EXPECT_NEAR(content->height(), textHeight + spacing, 1.0) << width << " " << r.id;
    }
    QQuickItem* reactions = named(itemOf(4), QStringLiteral("messageReactionsList")).value(0);
    ASSERT_NE(reactions, nullptr);
    const QList<QQuickItem*> chips = named(reactions, QStringLiteral("reactionChip_tada"));
    ASSERT_EQ(chips.size(), 1);
    EXPECT_LT(reactions->height(), 2 * chips[0]->height()) << width;
    view.reset();
  }
}

TEST_F(MessagesListViewTest, TallMessagesCollapseAndExpand) {
  load(QStringLiteral(R"(
  ExpandableMessageContent { objectName: "content"; width: 400; content: "<p>short</p>" })"));
  QQuickItem* content = view->find<QQuickItem>(QStringLiteral("content"));
  ASSERT_NE(content, nullptr);
  auto* html = qobject_cast<QQuickItem*>(content->property("html").value<QObject*>());
  ASSERT_NE(html, nullptr);
  // The body is read on the readers' worker; its own height lands when the read is done.
  auto* document = html->property("document").value<QObject*>();
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !document->property("reading").toBool(); }, 10000));
  const auto measureAs = [&](double height) {
    html->setProperty("implicitHeight", height);
    // The new height is measured on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !content->property("measureScheduled").toBool(); }, 10000));
  };
  measureAs(500.4);
  EXPECT_FALSE(content->property("tall").toBool());
  measureAs(501);
  EXPECT_TRUE(content->property("collapsed").toBool());
  QQuickItem* toggle = named(content, QStringLiteral("expandToggle")).value(0);
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->property("label").toString(), QStringLiteral("SHOW MORE"));
  // A jitter of 0.3 keeps the measure.
  measureAs(501.3);
  EXPECT_DOUBLE_EQ(content->property("measuredHeight").toDouble(), 501);
  content->setProperty("expanded", true);
  EXPECT_FALSE(content->property("collapsed").toBool());
  EXPECT_EQ(toggle->property("label").toString(), QStringLiteral("SHOW LESS"));
  // New content collapses it again.
  content->setProperty("content", QStringLiteral("<p>edited</p>"));
  EXPECT_FALSE(content->property("expanded").toBool());
  view.reset();

  // Pictures of a tall message in a conversation, collapsed and expanded, in both themes,
  // widths and languages, under <build>/shots/tall_message_{collapsed,expanded}_*.png.
  loadList({1280, 800});
  model->setOwnUserId(1);
  model->setMyUserId(1);
  QString tall = QStringLiteral("<p>Notes from the planning call, all of them:</p>");
  for (int i = 1; i <= 24; ++i) {
    tall += QStringLiteral("<p>%1. The sidebar, the composer and the list of topics were looked at once more; "
                           "the spacing stays as it is.</p>")
                .arg(i);
  }
  QList<MessageEntity> rows{message(1, 2, true, QStringLiteral("<p>Before the notes.</p>")), message(2, 2, true, tall),
                            message(3, 1, true, QStringLiteral("<p>Thanks!</p>"))};
  for (qsizetype i = 0; i < rows.size(); ++i) rows[i].timestamp = QDateTime::currentSecsSinceEpoch() - (5 - i) * 60;
  model->setMessages(rows);
  settle();
  LocaleSettings& locale = LocaleSettings::instance();
  for (const bool expanded : {false, true}) {
    bool shown = true;
    const int written = testing_support::saveShots(
        view->window(), locale, expanded ? QStringLiteral("tall_message_expanded") : QStringLiteral("tall_message_collapsed"),
        {{1280, "wide"}, {420, "narrow"}}, 800, [&] {
          QQuickItem* item = nullptr;
          QQuickItem* row = nullptr;
          shown &= QTest::qWaitFor([&] {
            item = itemOf(2);
            row = item ? named(item, QStringLiteral("expandableMessageContent")).value(0) : nullptr;
            return row && row->property("tall").toBool();
          }, 10000);
          if (!row) return;
          row->setProperty("expanded", expanded);
          // The message's top in view: the toggle shows under the fade when collapsed.
          QMetaObject::invokeMethod(listView, "positionViewAtIndex", Q_ARG(int, model->rowOf(2)),
                                    Q_ARG(int, expanded ? 3 /* Contain */ : 1 /* Beginning */));
          settle();
        });
    EXPECT_TRUE(shown) << "the tall message collapses";
    EXPECT_EQ(written, 16);
  }
}

// A double click replies, on the text as on the margins, without taking the word it
// selects as a quote; a drag over the text still selects and replies to nothing.
TEST_F(MessagesListViewTest, DoubleClickRepliesAndADragStillSelects) {
  loadList();
  model->setOwnUserId(1);
  model->setMessages(conversation(100, 102));
  settle();
  QSignalSpy quotes(list, SIGNAL(tapQuote(double, QVariant)));
  QQuickItem* item = itemOf(102);
  ASSERT_NE(item, nullptr);
  QList<QQuickItem*> parts;
  collect(item, parts);
  const auto text = std::find_if(parts.begin(), parts.end(), [](QQuickItem* p) { return p->inherits("QQuickTextEdit"); });
  ASSERT_NE(text, parts.end());
  const auto at = [&](QQuickItem* on, double x) { return on->mapToScene(QPointF(x, on->height() / 2)).toPoint(); };

  QTest::mouseDClick(view->window(), Qt::LeftButton, {}, at(*text, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return quotes.size() == 1; }, 10000));
  EXPECT_EQ(quotes[0][0].toDouble(), 102);
  EXPECT_TRUE(quotes[0][1].toString().isEmpty()) << quotes[0][1].toString().toStdString();
  // Later clicks start a new count.
  const auto pause = [] { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100); };
  pause();
  QTest::mouseDClick(view->window(), Qt::LeftButton, {}, at(item, item->width() - 8));
  ASSERT_TRUE(QTest::qWaitFor([&] { return quotes.size() == 2; }, 10000));
  EXPECT_EQ(quotes[1][0].toDouble(), 102);

  pause();
  QTest::mousePress(view->window(), Qt::LeftButton, {}, at(*text, 2));
  for (int x = 10; x <= 120; x += 10) QTest::mouseMove(view->window(), at(*text, x));
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, at(*text, 120));
  settle();
  EXPECT_GE(item->property("selectedText").toString().size(), 8);
  EXPECT_EQ(quotes.size(), 2);
}

// A press on a message's text gives the list the keyboard focus; the row made
// current is one in full view, so the list stays still under the pointer and the
// press stays a click on what it hit (a mention, a link).
TEST_F(MessagesListViewTest, APressOnAMessageLeavesTheListWhereItIs) {
  loadList();
  model->setMessages(conversation(100, 124));
  settle();
  const auto cutAtTop = [&] {
    for (qint64 id = 100; id <= 124; ++id) {
      const QPointF e = edges(id);
      if (e.x() < -1 && e.y() > 1) return true;
    }
    return false;
  };
  if (!cutAtTop()) {
    listView->setProperty("contentY", listView->property("contentY").toDouble() - 15);
    settle();
  }
  ASSERT_TRUE(cutAtTop());
  const double before = listView->property("contentY").toDouble();
  QList<QQuickItem*> parts;
  collect(itemOf(124), parts);
  const auto text = std::find_if(parts.begin(), parts.end(), [](QQuickItem* p) { return p->inherits("QQuickTextEdit"); });
  ASSERT_NE(text, parts.end());
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, (*text)->mapToScene(QPointF(20, (*text)->height() / 2)).toPoint());
  settle();
  ASSERT_TRUE(listView->hasActiveFocus());
  EXPECT_DOUBLE_EQ(listView->property("contentY").toDouble(), before);
  auto* current = listView->property("currentItem").value<QQuickItem*>();
  ASSERT_NE(current, nullptr);
  const double top = current->mapToItem(listView, QPointF(0, 0)).y();
  EXPECT_GE(top, -0.5);
  EXPECT_LE(top + current->height(), listView->height() + 0.5);
}

TEST_F(MessagesListViewTest, AComposerGrowingAndShrinkingKeepsWhatTheListShowedAtItsBottom) {
  // The composer grows as a file is added, animated, and the list above it gets shorter.
  load(QStringLiteral(R"(
  Rectangle {
    id: composer
    objectName: "composer"
    anchors.bottom: parent.bottom
    width: parent.width
    height: 60
    Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
  }
  MessagesList {
    objectName: "list"
    anchors.top: parent.top
    anchors.bottom: composer.top
    width: parent.width
  })"));
  list = view->find<QQuickItem>(QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  model = qobject_cast<MessagesListModel*>(list->property("model").value<QObject*>());
  listView = view->find<QQuickItem>(QStringLiteral("messagesListView"));
  auto* composer = view->find<QQuickItem>(QStringLiteral("composer"));
  ASSERT_TRUE(model && listView && composer);
  model->setMessages(conversation(100, 130));
  settle();

  struct Case {
    const char* what;
    double scrolledUp;  // from the newest message, in pixels
  };
  for (const Case& c : {Case{"at the newest message", 0}, Case{"scrolled up", 300}}) {
    SCOPED_TRACE(c.what);
    composer->setHeight(60);
    settle();
    const double end = listView->property("originY").toDouble() + listView->property("contentHeight").toDouble() -
                       listView->height();
    listView->setProperty("contentY", end - c.scrolledUp);
    settle();
    // The message cut by the list's bottom edge, and where that edge crossed it.
    const auto atBottom = [&]() -> std::pair<qint64, double> {
      for (qint64 id = 130; id >= 100; --id) {
        const QPointF e = edges(id);
        if (e.x() < listView->height() && e.y() >= listView->height() - 0.5) return {id, e.y() - listView->height()};
      }
      return {-1, 0};
    };
    const auto before = atBottom();
    ASSERT_GE(before.first, 0);
    if (c.scrolledUp == 0) {
      ASSERT_EQ(before, std::make_pair(qint64(130), 0.0));
    }
    for (const double height : {160.0, 60.0}) {
      composer->setHeight(height);
      // The list settles with the same message at the bottom edge.
      EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto after = atBottom();
        return after.first == before.first && std::abs(after.second - before.second) <= 1.0;
      })) << "composer " << height << ": " << atBottom().first << " at " << atBottom().second;
    }
  }
}

// A conversation opens as its body does: the list hidden while the first page loads, then shown.
// It stays at the first unread message: no newer page loads by itself, and live messages
// arriving below leave the view where it is. Once the reader is at the newest, it follows them.
TEST_F(MessagesListViewTest, ATopicOpenedWhileMessagesArriveStaysAtItsFirstUnread) {
  load(QStringLiteral(R"(
  property int nextCalls: 0
  property bool waiting: true
  MessagesList {
    objectName: "list"
    anchors.fill: parent
    visible: !host.waiting
    opening: host.waiting
    myUserId: 1
    loadMoreNext: function () { host.nextCalls++ }
  })"), {420, 580});
  list = view->find<QQuickItem>(QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  model = qobject_cast<MessagesListModel*>(list->property("model").value<QObject*>());
  listView = view->find<QQuickItem>(QStringLiteral("messagesListView"));
  ASSERT_TRUE(model && listView);
  const auto inView = [&](qint64 id) {
    const QPointF e = edges(id);
    return e.y() > 0 && e.x() < listView->height();
  };

  // The first page: unread from its oldest message on, the newest not yet listed.
  ASSERT_TRUE(testing_support::waitForFrame(view->window()));
  model->setMessages(conversation(100, 125, 100));
  view->root()->setProperty("waiting", false);
  settle();
  settle();
  EXPECT_EQ(view->root()->property("nextCalls").toInt(), 0);
  EXPECT_TRUE(inView(100));
  EXPECT_FALSE(inView(125));

  // The newest found; live messages join below, one by one.
  list->setProperty("isFoundNewestMessage", true);
  for (qint64 last = 126; last <= 140; ++last) {
    model->setMessages(conversation(100, last, 100));
    QTest::qWait(10);
  }
  settle();
  EXPECT_TRUE(inView(100));
  EXPECT_FALSE(inView(140));
  EXPECT_EQ(view->root()->property("nextCalls").toInt(), 0);

  // At the newest, the reader follows: rows reused for the arrivals change size a frame
  // later, and the newest stays whole at the bottom.
  QMetaObject::invokeMethod(list, "jumpTo", Q_ARG(QVariant, 0), Q_ARG(QVariant, 0));
  settle();
  for (qint64 last = 141; last <= 145; ++last) {
    model->setMessages(conversation(100, last, 100));
    QTest::qWait(10);
  }
  settle();
  EXPECT_NEAR(edges(145).y(), listView->height(), 1.0);
}

// Messages arriving one by one: a reader at the newest message keeps following it, whole, as the
// rows above change their run and separators; a reader scrolled up a little keeps what they read.
TEST_F(MessagesListViewTest, ArrivingMessagesAreFollowedOnlyFromTheNewest) {
  enum class Way { jumped, button, scrolled, dragged };
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"jumped to the newest", Way::jumped},
               {"down by the scroll-to-bottom button from the first unread", Way::button},
               {"scrolled up a little", Way::scrolled},
               {"dragged up a little, held while they arrive", Way::dragged}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loadList({420, 580});
    list->setProperty("myUserId", 1);
    model->setMessages(conversation(100, 130, c.way == Way::button ? 100 : -1));
    settle();
    const bool follows = c.way == Way::jumped || c.way == Way::button;
    const double up = 90;
    // On the margin beside the bubbles: a press on a text selects it.
    const QPoint grip(5, 300);
    if (c.way == Way::button) {
      QQuickItem* button = view->find<QQuickItem>(QStringLiteral("scrollToBottomButton"));
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isEnabled());
      QTest::mouseClick(view->window(), Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
      ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(edges(130).y() - listView->height()) < 1; }, 10000))
          << edges(130).y();
      EXPECT_FALSE(button->isEnabled());
    } else {
      QMetaObject::invokeMethod(list, "jumpTo", Q_ARG(QVariant, 0), Q_ARG(QVariant, 0));
    }
    if (c.way == Way::dragged) {
      QTest::mousePress(view->window(), Qt::LeftButton, {}, grip);
      for (int y = 10; y <= up + 30; y += 10) {
        QTest::mouseMove(view->window(), grip + QPoint(0, y));
        QTest::qWait(16);
      }
    } else if (c.way == Way::scrolled) {
      listView->setProperty("contentY", listView->property("contentY").toDouble() - up);
    }
    settle();
    const QPointF read = edges(128);
    ASSERT_GT(read.x(), -1e8);
    if (!follows) {
      ASSERT_GT(edges(130).y(), listView->height() + 1);
    }

    for (qint64 last = 131; last <= 135; ++last) {
      model->setMessages(conversation(100, last, c.way == Way::button ? 100 : -1));
      QTest::qWait(10);
    }
    settle();
    if (c.way == Way::dragged) {
      // Let go after holding still: no flick.
      QTest::mouseRelease(view->window(), Qt::LeftButton, {}, grip + QPoint(0, int(up) + 30), 400);
      settle();
    }
    if (follows) {
      EXPECT_NEAR(edges(135).y(), listView->height(), 1.0);
    } else {
      EXPECT_NEAR(edges(128).x(), read.x(), 1.0);
      const double newestTop = edges(135).x();
      EXPECT_TRUE(newestTop < -1e8 || newestTop >= listView->height() - 0.5) << newestTop;
    }
    view.reset();
  }
}

// Pictures of a conversation, light and dark, wide and narrow, English and Russian.
TEST_F(MessagesListViewTest, Pictures) {
  loadList({1280, 800});
  LocaleSettings& locale = LocaleSettings::instance();
  model->setOwnUserId(1);
  model->setUnreadMarkerId(9.0);
  QList<MessageEntity> list;
  const qint64 day = QDateTime(QDate::currentDate().addDays(-1), QTime(17, 40)).toSecsSinceEpoch();
  const struct {
    qint64 sender;
    const char* text;
    const char* topic;
  } rows[] = {
      {2, "<p>Morning! Did anyone look at the release notes?</p>", "release"},
      {2, "<p>I put the draft <a href=\"https://example.com/notes\">here</a>.</p>", "release"},
      {1, "<p>Yes, reading now. Two small fixes and it is ready.</p>", "release"},
      {3, "<p>Great, thanks both!</p>", "release"},
      {3, "<p>Call at noon?</p>", "release"},
      {1, "<p><a href=\"https://meet.korvane.ru/release-sync\">Join the call</a></p>", "release"},
      {2, "<p>Switching to the layout.</p>", "layout"},
      {2, "<p>The sidebar needs a wider hit area; see the <strong>grid</strong> and <code>spacing</code>.</p>", "layout"},
      {3, "<p>Agreed. Let us try 12 pixels.</p>", "layout"},
      {1, "<p>Done, pushed.</p>", "layout"},
  };
  qint64 id = 1;
  for (const auto& r : rows) {
    MessageEntity m = message(id, r.sender, id < 9, QString::fromUtf8(r.text));
    m.subject = QString::fromUtf8(r.topic);
    m.timestamp = id <= 4 ? day + id * 300 : QDateTime::currentSecsSinceEpoch() - (11 - id) * 60;
    if (id == 3) {
      m.reactions = {ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d"), ReactionType::unicode, 2),
                     ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d"), ReactionType::unicode, 1),
                     ReactionEntity(QStringLiteral("tada"), QStringLiteral("1f389"), ReactionType::unicode, 3)};
    }
    list.append(m);
    ++id;
  }
  model->setMyUserId(1);
  model->setMessages(list);
  settle();
  const int written = testing_support::saveShots(view->window(), locale, QStringLiteral("messages_list"),
                                                 {{1280, "wide"}, {420, "narrow"}}, 800);
  EXPECT_EQ(written, 16);
}

// Pictures of the keys on a message's buttons: a reaction chip, then a tall message's Show more,
// each ringed, in both themes, widths and languages, under <build>/shots/messages_keys_*.png.
// A tall message of short lines is as wide as its toggle's label needs: the label is whole, on one line.
TEST_F(MessagesListViewTest, KeyRingPictures) {
  loadList({1280, 800});
  LocaleSettings& locale = LocaleSettings::instance();
  model->setOwnUserId(1);
  model->setMyUserId(1);
  QString tall;
  for (int i = 1; i <= 40; ++i) tall += QStringLiteral("<p>Line %1 of a long report.</p>").arg(i);
  QList<MessageEntity> rows;
  for (qint64 id = 1; id <= 4; ++id) {
    MessageEntity m = message(id, id == 3 ? 1 : 2, true, id == 2 ? tall : QString());
    if (id == 3) {
      m.reactions = {ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d"), ReactionType::unicode, 2),
                     ReactionEntity(QStringLiteral("tada"), QStringLiteral("1f389"), ReactionType::unicode, 3)};
    }
    rows.append(m);
  }
  model->setMessages(rows);
  settle();
  QQuickWindow* window = view->window();
  // The keys on the message of that id, then Tab to the first stop whose name starts with `prefix`.
  const auto keysOn = [&](qint64 id, const QString& prefix) {
    listView->forceActiveFocus(Qt::TabFocusReason);
    QMetaObject::invokeMethod(list, "moveCurrent", Q_ARG(QVariant, QVariant(model->rowOf(id))));
    for (int i = 0; i < 6; ++i) {
      QQuickItem* focused = window->activeFocusItem();
      if (focused && focused->objectName().startsWith(prefix)) return focused;
      QTest::keyClick(window, Qt::Key_Tab);
    }
    return static_cast<QQuickItem*>(nullptr);
  };
  for (const auto& [id, prefix, name] : {std::tuple<qint64, const char*, const char*>{3, "reactionChip_", "messages_keys_chip"},
                                         {2, "expandToggle", "messages_keys_more"}}) {
    SCOPED_TRACE(name);
    QQuickItem* stop = keysOn(id, QLatin1String(prefix));
    ASSERT_NE(stop, nullptr) << "Tab never reached " << prefix;
    bool ringed = true;
    QStringList cut;
    const int written = testing_support::saveShots(window, locale, QLatin1String(name), {{1280, "wide"}, {420, "narrow"}}, 800,
                                                   [&] {
                                                     settle();
                                                     QQuickItem* at = keysOn(id, QLatin1String(prefix));
                                                     QQuickItem* ring = nullptr;
                                                     for (QQuickItem* child : at ? at->childItems() : QList<QQuickItem*>{}) {
                                                       if (child->objectName().endsWith(QLatin1String("FocusRing"))) ring = child;
                                                       if (QLatin1String(prefix) == QLatin1String("expandToggle") &&
                                                           child->inherits("QQuickText") &&
                                                           (child->property("truncated").toBool() || child->property("lineCount").toInt() != 1))
                                                         cut << QStringLiteral("%1 at %2").arg(child->property("text").toString()).arg(window->width());
                                                     }
                                                     ringed &= ring && ring->isVisible();
                                                   });
    EXPECT_EQ(written, 16);
    EXPECT_TRUE(ringed) << "a picture without the ring";
    EXPECT_TRUE(cut.isEmpty()) << "labels cut or wrapped: " << cut.join(", ").toStdString();
  }
}

// The chips are made again with each change of the reactions (the own tap, then the server's
// event, apart under load): the keys stay on the emoji's chip through each, and a change never
// takes the keys from elsewhere.
TEST_F(MessagesListViewTest, TheKeysStayOnAReactionChipThroughEachChange) {
  loadList();
  model->setOwnUserId(1);
  model->setMyUserId(1);
  const auto withHearts = [&](QList<qint64> users) {
    QList<MessageEntity> rows;
    for (qint64 id = 1; id <= 3; ++id) {
      MessageEntity m = message(id, 2);
      if (id == 3) {
        for (qint64 user : users) m.reactions.append(ReactionEntity(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, user));
      }
      rows.append(m);
    }
    model->setMessages(rows);
  };
  withHearts({2});
  settle();
  QQuickWindow* window = view->window();
  const QString heart = QStringLiteral("reactionChip_heart");
  listView->forceActiveFocus(Qt::TabFocusReason);
  QMetaObject::invokeMethod(list, "moveCurrent", Q_ARG(QVariant, QVariant(model->rowOf(3))));
  for (int i = 0; i < 6 && !(window->activeFocusItem() && window->activeFocusItem()->objectName() == heart); ++i) {
    QTest::keyClick(window, Qt::Key_Tab);
  }
  ASSERT_TRUE(window->activeFocusItem() && window->activeFocusItem()->objectName() == heart) << "Tab never reached the chip";

  // The count each change brings, read off the chip that holds the keys.
  const auto keysOnHeartCounting = [&](int count) {
    QQuickItem* focused = window->activeFocusItem();
    if (!focused || focused->objectName() != heart) return false;
    const QList<QQuickItem*> counts = named(focused, QStringLiteral("reactionCount"));
    return count == 1 ? counts.isEmpty() || !counts.first()->isVisible()
                      : !counts.isEmpty() && counts.first()->property("text").toString() == QString::number(count);
  };
  for (const QList<qint64>& users : {QList<qint64>{2, 1}, QList<qint64>{2, 1, 3}}) {
    withHearts(users);
    EXPECT_TRUE(testing_support::waitUntil([&] { return keysOnHeartCounting(int(users.size())); }))
        << users.size() << " hearts; the keys on " << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "nothing");
  }

  view->root()->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_EQ(window->activeFocusItem(), view->root());
  withHearts({2});
  const auto chipCountingOne = [&] {
    const QList<QQuickItem*> chips = named(listView, heart);
    if (chips.size() != 1) return false;
    const QList<QQuickItem*> counts = named(chips.first(), QStringLiteral("reactionCount"));
    return counts.isEmpty() || !counts.first()->isVisible();
  };
  ASSERT_TRUE(testing_support::waitUntil(chipCountingOne));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->activeFocusItem(), view->root());
}

// Pictures of rows whose bodies are being read: each keeps the room its text will
// take and shows none of it, in both themes, widths and languages, under
// <build>/shots/messages_reading_*.png.
TEST_F(MessagesListViewTest, ReadingPictures) {
  loadList({1280, 800});
  LocaleSettings& locale = LocaleSettings::instance();
  model->setOwnUserId(1);
  model->setMyUserId(1);
  // The readers held, as by reads of huge bodies.
  testing_support::HeldReaders held;
  const char* const texts[] = {
      "<p>Morning! Did anyone look at the release notes?</p>",
      "<p>The sidebar needs a wider hit area; see the <strong>grid</strong> and <code>spacing</code>, and the "
      "rows of the list below it, which wrap over a few lines.</p><p>A second paragraph.</p>",
      "<ul><li>first</li><li>second</li></ul>",
      "<p>Done, pushed.</p>",
  };
  int round = 0;
  bool blank = true;
  // Bodies no read has been made of, each shot.
  const auto prepare = [&] {
    QList<MessageEntity> list;
    qint64 id = 1;
    for (const char* text : texts) {
      MessageEntity m = message(id, id % 2 ? 2 : 1, true, QString::fromUtf8(text) + QStringLiteral("<!-- %1 -->").arg(round));
      m.timestamp = QDateTime::currentSecsSinceEpoch() - (10 - id) * 60;
      list.append(m);
      ++id;
    }
    ++round;
    model->setMessages(list);
  };
  const int written = testing_support::saveShots(view->window(), locale, QStringLiteral("messages_reading"),
                                                 {{1280, "wide"}, {420, "narrow"}}, 800, [&] {
                                                   prepare();
                                                   // The four rows laid out, each with its body.
                                                   QList<QQuickItem*> bodies;
                                                   EXPECT_TRUE(QTest::qWaitFor([&] {
                                                     bodies.clear();
                                                     for (qint64 id = 1; id <= 4; ++id) {
                                                       QQuickItem* row = itemOf(id);
                                                       const auto html = row ? named(row, QStringLiteral("messageHtml"))
                                                                             : QList<QQuickItem*>{};
                                                       if (html.size() != 1 || !html[0]->isVisible()) return false;
                                                       bodies << html[0];
                                                     }
                                                     return true;
                                                   }, 10000));
                                                   for (QQuickItem* html : bodies) {
                                                     blank &= html->property("document").value<QObject*>()->property("reading").toBool();
                                                   }
                                                 });
  held.release();
  EXPECT_EQ(written, 16);
  EXPECT_TRUE(blank) << "every row shown was being read";
  message_html::readers().waitForDone();
}

}  // namespace
