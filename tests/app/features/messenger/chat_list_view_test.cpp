// The chat list on screen against the development server: channel rows that
// unfold into their topics, the row and topic menus, badges and the info panel.

#include "chat_list_fixture.h"

#include "core/config/theme/theme.h"
#include "features/call/call_cubit.h"
#include "i18n/locale_settings.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "support/requests_settled.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using testing_support::await;
using testing_support::QmlView;

// The scene that open() loads: the chat list in a side pane, the topics sheet beside it and the
// call panel below, all fed by the context properties hostController and hostCall. The tests load
// the server's data, open this scene, find items by objectName, click them and wait for the state
// or the picture to follow. The chatTap handler notes the id in taps before it selects the chat,
// so a test can tell a tap that reached the host from one the row kept to itself. The sheet stays
// hidden until a test sets topicsOpen.
const char* kHost = R"(
import QtQuick
import Tavrel
Rectangle {
    id: root
    property var taps: []
    property bool topicsOpen: false
    property var sheetChatId: undefined
    property var sheetChannelId: undefined
    color: Theme.scheme.background
    Rectangle {
        id: pane
        width: Math.min(315, root.width)
        height: root.height - callPanel.height
        color: Theme.cardColors.background
        MessengerChatListView {
            objectName: "list"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            topMargin: 8
            controller: hostController
            isTopicsOpen: root.topicsOpen
            onChatTap: chatId => {
                root.taps = root.taps.concat([chatId])
                hostController.selectChat(chatId)
            }
        }
    }
    ChatTopicsList {
        objectName: "sheet"
        visible: root.topicsOpen
        x: 70
        width: root.width - 70
        height: root.height
        controller: hostController
        chatId: root.sheetChatId
        channelId: root.sheetChannelId
        channelColor: "#3F7BE0"
    }
    ActiveCallPanel {
        id: callPanel
        objectName: "callPanel"
        anchors.bottom: parent.bottom
        width: pane.width
        isCallActive: hostCall.isCallActive
        meetLocationName: hostCall.meetLocationName
        onReportDockRect: rect => hostCall.reportDockRect(rect)
        onClearDockRect: hostCall.clearDockRect()
    }
}
)";

using testing_support::collect;

class ChatListViewTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  // The view goes first, because its QML context holds plain pointers to the controller and the
  // call. A test may fail before open() or drop the view itself, hence the null check. Locale and
  // theme live in process-wide singletons, so they are put back here; otherwise a later test that
  // compares English labels could meet Russian ones.
  void TearDown() override {
    if (view) view->window()->close();
    view.reset();
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
    ChatListDevServerTest::TearDown();
  }

  // Writes the scene to a file, since the view loads from a URL, and returns with the window
  // exposed, so that clicks and positions mean something. It returns void because the ASSERT
  // macros need that; a failed one leaves this function, not the calling test. Call load() first:
  // the tests look for their rows right after this.
  void open(QSize size = {1280, 800}) {
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    // WriteOnly truncates, so a test that opens several views in turn can write the same path
    // again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHost);
    // Closing flushes the text to disk before the engine reads the file.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // Both properties must be set before load(), because the scene's bindings read them while it
    // is being built.
    view->context()->setContextProperty(QStringLiteral("hostController"), controller.get());
    view->context()->setContextProperty(QStringLiteral("hostCall"), &call);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  // Walks the visual tree under the window's content item. isVisible() takes hidden ancestors into
  // account, but not clipping, zero height or a place outside the window, so a hit is not always
  // something that can be clicked.
  QList<QQuickItem*> items(const QString& name) {
    QList<QQuickItem*> all;
    collect(view->window()->contentItem(), all);
    QList<QQuickItem*> out;
    for (QQuickItem* i : all) {
      if (i->objectName() == name && i->isVisible()) out.append(i);
    }
    return out;
  }
  // The first match in tree order, or null. Where two items may share a name for a moment, as with
  // a closing and an opening menu, check the size of items() as well.
  QQuickItem* item(const QString& name) {
    const auto found = items(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  // Waits up to 3 seconds. A timeout records a failure but does not stop the test, and the result
  // is then null, so callers that go on to use it assert on it.
  QQuickItem* waitItem(const QString& name) {
    QQuickItem* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (found = item(name)) != nullptr; }, 3000));
    return found;
  }
  // Rows that have a height (folded topic rows keep theirs inside a closed area).
  int shownTopics(QQuickItem* row) {
    QQuickItem* area = nullptr;
    QList<QQuickItem*> all;
    collect(row, all);
    for (QQuickItem* i : all) {
      if (i->objectName() == QStringLiteral("chatTopics")) area = i;
    }
    // Rows in a folded area still answer true to isVisible(), so the area's own height decides: a
    // height of 0 gives 0 however many rows exist.
    if (!area || area->height() <= 0) return 0;
    int n = 0;
    for (QQuickItem* i : all) n += i->objectName().startsWith(QStringLiteral("topicItem_")) && i->isVisible();
    return n;
  }
  // The content item fills the window from its top left corner, so scene coordinates serve as the
  // window coordinates that mouseClick() expects.
  QPoint centre(QQuickItem* target) {
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  }
  // Sends a real press and release to the target's centre, so whatever lies on top at that point
  // receives it. The target must not be null, must lie inside the window and should have stopped
  // moving.
  void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(view->window(), button, {}, centre(target));
  }
  // Looks the chat up in the state first, because rows are named by chat id and not by title. An
  // unknown title gives null at once without a recorded failure; a known one is waited for until
  // its row has been built.
  QQuickItem* row(const QString& title) {
    const ChatEntity* chat = chatTitled(title);
    return chat ? waitItem(QStringLiteral("chatItem_%1").arg(chat->chatId)) : nullptr;
  }
  // Limits the search to one row or menu, since rows repeat the same part names. Invisible matches
  // are skipped, so null also means "there but not shown".
  QQuickItem* child(QQuickItem* parent, const QString& name) {
    QList<QQuickItem*> all;
    collect(parent, all);
    for (QQuickItem* i : all) {
      if (i->objectName() == name && i->isVisible()) return i;
    }
    return nullptr;
  }
  std::optional<qint64> selected() {
    const auto& s = messenger->state();
    return s.selectedChat ? std::optional<qint64>(s.selectedChat->chatId) : std::nullopt;
  }
  // Sends one message per topic, named "extra 0" up to count - 1, so the last one is the newest.
  // The tests call it before load(), which makes the topics part of the first data the client
  // reads.
  void addTopics(const QString& channel, int count) {
    for (int i = 0; i < count; ++i) {
      server().injectMessage({{"sender", "othello@tavrel.test"},
                              {"type", "stream"},
                              {"to", channel},
                              {"topic", QStringLiteral("extra %1").arg(i)},
                              {"content", "<p>more</p>"}});
    }
  }

  // Members are destroyed in reverse order: the view goes before the call its context points to,
  // and the folder with the scene's file goes last.
  QTemporaryDir dir;
  CallCubit call;
  std::unique_ptr<QmlView> view;
};

TEST_F(ChatListViewTest, AWideChannelRowUnfoldsLoadsAndSelectsThenFoldsKeepingTheSelection) {
  load();
  open();
  QQuickItem* design = row(QStringLiteral("design"));
  ASSERT_NE(design, nullptr);
  const qint64 designId = chatTitled(QStringLiteral("design"))->chatId;
  // Forgets the traffic of load() and open(), so the count below covers what the click causes.
  server().clearRequests();

  click(child(design, QStringLiteral("chatRow")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return selected() == designId; }, 5000));
  EXPECT_EQ(requestsTo("/api/v1/users/me/").size(), 1);  // the channel's topics
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(design) == 3; }, 3000));
  EXPECT_EQ(view->root()->property("taps").toList().size(), 1);

  // The second tap folds and selects nothing new.
  click(child(design, QStringLiteral("chatRow")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(design) == 0; }, 3000));
  EXPECT_EQ(selected(), designId);
  // Still one tap: the folding click never reached the host's handler, so the selection stayed
  // because nobody touched it, not because the same chat was selected again.
  EXPECT_EQ(view->root()->property("taps").toList().size(), 1);

  // A topic tap selects the channel with that topic.
  click(child(design, QStringLiteral("chatRow")));
  QQuickItem* topic = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (topic = child(design, QStringLiteral("topicItem_icon set"))) != nullptr; }, 3000));
  // The unfolding comes to rest.
  ASSERT_TRUE(testing_support::waitForRest(view->window(), [&] {
    QQuickItem* shown = child(design, QStringLiteral("topicItem_icon set"));
    // An absent row gives an empty rectangle and an absent area a height of -1, so the probe
    // returns five values whether or not the list is rebuilding.
    const QRectF box = shown ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())) : QRectF();
    QQuickItem* area = child(design, QStringLiteral("chatTopics"));
    return QList<qreal>{box.x(), box.y(), box.width(), box.height(), area ? area->height() : -1};
  }).has_value());
  // The topic list makes its rows lazily and may have made this one anew meanwhile.
  topic = child(design, QStringLiteral("topicItem_icon set"));
  ASSERT_NE(topic, nullptr);
  click(topic);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messenger->state().selectedTopic == QStringLiteral("icon set"); }));
  EXPECT_EQ(selected(), designId);

  // A cleared selection folds every unfolded channel.
  messenger->unselectChat();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(design) == 0; }, 3000));
}

// The longest the window's thread went without turning its event loop while it ran.
class EventLoopGaps {
 public:
  // A timer ticks every millisecond and each tick reads the time since the one before. While the
  // thread is busy no tick can run, so the next one sees the whole hold: a loop blocked for 300 ms
  // yields a value of about 300. Create it on the thread that is to be measured.
  EventLoopGaps() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    // The clock must run before the first tick, as restart() on a clock that was never started is
    // undefined.
    clock_.start();
    timer_.start();
  }
  // Adds the stretch since the last tick, so a hold that ends the wait before another tick could
  // run is counted too.
  qint64 longestMs() const { return std::max(longest_, clock_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// A live last message of the worst shape a hostile server could send, and opening
// its topic, hold the window no longer than a plain message of the same size: the
// rows read it on the readers' worker and show their line once it is read.
TEST_F(ChatListViewTest, AHostileLastMessageHoldsTheWindowNoLongerThanAPlainOne) {
  load();
  startEvents();
  open();
  QQuickItem* design = row(QStringLiteral("design"));
  ASSERT_NE(design, nullptr);
  QQuickItem* arrow = child(design, QStringLiteral("chatExpandToggle"));
  ASSERT_NE(arrow, nullptr);
  // About a million characters: 18 in front, 200000 times the 5 of "<div>", and 3 at the end,
  // 1000021 in total.
  const QString hostile =
      QStringLiteral("<svg><p><![CDATA[>") + QStringLiteral("<div>").repeated(200000) + QStringLiteral("]]>");
  const QString paragraph = QStringLiteral("<p>Plain words with <strong>some</strong> marks, as people write them.</p>\n");
  // The division rounds down, so one more repeat makes sure there is enough to cut from: 1000021 /
  // 75 is 13333, and 13334 paragraphs give 1000050 characters, cut to 1000021. With equal lengths,
  // the shape of the text is what differs.
  const QString plain = paragraph.repeated(hostile.size() / paragraph.size() + 1).left(hostile.size());
  // The row's line of `html`, once read.
  auto lineOf = [&](QQuickItem* in, const QString& html) -> QObject* {
    QList<QQuickItem*> all;
    collect(in, all);
    for (QQuickItem* i : all) {
      // The line is an object owned by its item and not an item itself, so it is looked for among
      // each item's direct children.
      auto* line = i->findChild<QObject*>(QStringLiteral("previewLine"), Qt::FindDirectChildrenOnly);
      // Comparing the html keeps the row's previous message from counting, and "ready" keeps the
      // wait going until this text has been read.
      if (line && i->isVisible() && line->property("html").toString() == html && line->property("ready").toBool()) return line;
    }
    return nullptr;
  };
  struct Gaps {
    qint64 live = 0;
    qint64 topic = 0;
  };
  // Measures the live arrival and the unfolding with separate gap counters, so a hold in one does
  // not show up in the other. The channel must be folded on entry and is folded again on exit, so
  // both calls start alike; each uses its own topic name and so gets a new topic row.
  auto measure = [&](const QString& html, const QString& topic) {
    Gaps gaps;
    {
      // Started before the message is sent, so the event's delivery and the row's update both fall
      // within the measurement.
      EventLoopGaps loop;
      server().injectMessage(QJsonObject{{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "design"},
                                         {"topic", topic}, {"content", html}});
      EXPECT_TRUE(QTest::qWaitFor([&] { return lineOf(design, html) != nullptr; }, 30000)) << topic.toStdString();
      gaps.live = loop.longestMs();
    }
    {
      EventLoopGaps loop;
      click(arrow);
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            QQuickItem* item = child(design, QStringLiteral("topicItem_") + topic);
            return item && lineOf(item, html) != nullptr;
          },
          30000))
          << topic.toStdString();
      gaps.topic = loop.longestMs();
    }
    // Folding happens after the counter's scope has closed and is not measured.
    click(arrow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTopics(design) == 0; }, 5000));
    return gaps;
  };
  const Gaps plainGaps = measure(plain, QStringLiteral("plain words"));
  const Gaps hostileGaps = measure(hostile, QStringLiteral("hostile words"));
  // Read on the window's thread this shape holds it for many seconds; a busy machine stretches
  // either side's longest hold by a few hundred ms, which the slack absorbs.
  EXPECT_LE(hostileGaps.live, 4 * plainGaps.live + 500) << "plain " << plainGaps.live << " ms";
  EXPECT_LE(hostileGaps.topic, 4 * plainGaps.topic + 500) << "plain " << plainGaps.topic << " ms";
}

TEST_F(ChatListViewTest, TheArrowFoldsWithoutSelectingAndLoadsOnlyMissingTopics) {
  load();
  open();
  QQuickItem* engineering = row(QStringLiteral("engineering"));
  ASSERT_NE(engineering, nullptr);
  server().clearRequests();
  QQuickItem* arrow = child(engineering, QStringLiteral("chatExpandToggle"));
  ASSERT_NE(arrow, nullptr);
  click(arrow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(engineering) == 3; }, 5000));
  EXPECT_EQ(requestsTo("/api/v1/users/me/").size(), 1);
  click(arrow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(engineering) == 0; }, 3000));
  click(arrow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(engineering) == 3; }, 3000));
  // A second request might still be on its way when the rows appear, so the count is read once
  // traffic has settled; read earlier, it could pass by chance.
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(requestsTo("/api/v1/users/me/").size(), 1);  // loaded already
  EXPECT_FALSE(selected().has_value());
  EXPECT_TRUE(view->root()->property("taps").toList().isEmpty());
}

TEST_F(ChatListViewTest, TenTopicsShowWithoutAButtonElevenWithShowMore) {
  // The server already has three topics in each of these channels: 3 + 7 makes the ten that still
  // fit, 3 + 8 the eleven that need the button.
  addTopics(QStringLiteral("design"), 7);
  addTopics(QStringLiteral("random"), 8);
  load();
  // The window is tall because the list builds rows lazily, and two channels unfolded to ten
  // topics or more must both have theirs built.
  open({1280, 3200});
  QQuickItem* design = row(QStringLiteral("design"));
  QQuickItem* random = row(QStringLiteral("random"));
  ASSERT_TRUE(design && random);
  // Calls the row's state object directly, so the test does not depend on where the arrow lies
  // while the other channel unfolds.
  QMetaObject::invokeMethod(design->property("itemState").value<QObject*>(), "toggleExpanded");
  QMetaObject::invokeMethod(random->property("itemState").value<QObject*>(), "toggleExpanded");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(design) == 10 && shownTopics(random) == 10; }, 5000));
  EXPECT_EQ(child(design, QStringLiteral("topicsShowMore")), nullptr);
  QQuickItem* more = child(random, QStringLiteral("topicsShowMore"));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->property("text").toString(), QStringLiteral("Show More"));
  QMetaObject::invokeMethod(more, "clicked");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTopics(random) == 11; }, 3000));
  EXPECT_EQ(more->property("text").toString(), QStringLiteral("Show less"));
  // Newest first.
  QQuickItem* firstTopic = nullptr;
  QList<QQuickItem*> all;
  collect(random, all);
  for (QQuickItem* i : all) {
    // Tree order need not match the order on screen, so the top row is the one with the smallest
    // y. It is "extra 7", the last of the eight sent.
    if (i->objectName().startsWith(QStringLiteral("topicItem_")) && (!firstTopic || i->y() < firstTopic->y())) firstTopic = i;
  }
  ASSERT_NE(firstTopic, nullptr);
  EXPECT_EQ(firstTopic->objectName(), QStringLiteral("topicItem_extra 7"));
}

TEST_F(ChatListViewTest, MenusHaveThreeEntriesForDirectChatsAndFiveForChannels) {
  load();
  open();
  QQuickItem* othello = row(QStringLiteral("Othello Moreau"));
  ASSERT_NE(othello, nullptr);
  click(child(othello, QStringLiteral("chatRow")), Qt::RightButton);
  QQuickItem* menu = waitItem(QStringLiteral("chatContextMenu"));
  ASSERT_NE(menu, nullptr);
  // Captures menu by reference, so the same counter works for the second menu once menu is
  // assigned again. It counts visible children, which leaves hidden entries out.
  const auto entries = [&] {
    int n = 0;
    QQuickItem* column = child(menu, QStringLiteral("chatMenuEntries"));
    for (QQuickItem* i : column ? column->childItems() : QList<QQuickItem*>()) n += i->isVisible();
    return n;
  };
  EXPECT_EQ(entries(), 3);
  EXPECT_FALSE(selected().has_value());  // a secondary press does not tap

  // A press outside closes the menu.
  click(child(row(QStringLiteral("design")), QStringLiteral("chatRow")), Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("chatContextMenu")) == nullptr; }));
  // The right click before this one was spent on closing the open menu, so a second is needed to
  // open the channel's own.
  click(child(row(QStringLiteral("design")), QStringLiteral("chatRow")), Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    menu = item(QStringLiteral("chatContextMenu"));
    // Requiring a single menu rules out counting the entries of one that is still closing.
    return menu && items(QStringLiteral("chatContextMenu")).size() == 1 && entries() == 5;
  }));
  EXPECT_EQ(child(menu, QStringLiteral("chatMenuMute"))->property("label").toString(), QStringLiteral("Mute channel"));

  // Read all from the menu closes it and marks the channel read.
  const qint64 designId = chatTitled(QStringLiteral("design"))->chatId;
  ASSERT_FALSE(chatTitled(QStringLiteral("design"))->unreadMessages.isEmpty());
  server().clearRequests();
  QMetaObject::invokeMethod(child(menu, QStringLiteral("chatMenuReadAll")), "tapped");
  ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("chatContextMenu")) == nullptr; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/api/v1/messages/flags/narrow").isEmpty(); }, 5000));
  // The answer lands before the test ends: the channel shows no unread message.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const ChatEntity* design = chatTitled(QStringLiteral("design"));
    return design && design->chatId == designId && design->unreadMessages.isEmpty();
  }, 5000));
}

TEST_F(ChatListViewTest, ABadgeShowsAtMost999Plus) {
  // Sent before load(), so the badge is right as soon as its row is built. A thousand is the
  // smallest count that no longer fits in three digits.
  injectMessages({{"sender", "desdemona@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{"iago@tavrel.test"}},
                  {"content", "<p>ping</p>"}},
                 1000);
  load();
  open();
  QQuickItem* desdemona = row(QStringLiteral("Desdemona Ivanova"));
  ASSERT_NE(desdemona, nullptr);
  QQuickItem* badge = child(desdemona, QStringLiteral("unreadBadgeText"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->property("text").toString(), QStringLiteral("999+"));
}

TEST_F(ChatListViewTest, TheTopicMenuOpensUpwardNearTheBottomAndStaysInside) {
  load();
  open({1280, 800});
  QQuickItem* design = row(QStringLiteral("design"));
  click(child(design, QStringLiteral("chatExpandToggle")));
  QQuickItem* topic = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (topic = child(design, QStringLiteral("topicItem_icon set"))) != nullptr; }, 5000));
  // openContextMenu takes screen coordinates, while the checks below use window ones; adding the
  // window's origin turns one into the other.
  const QPointF origin = view->window()->mapToGlobal(QPointF(0, 0));
  const auto openAt = [&](double x, double y) {
    QMetaObject::invokeMethod(topic, "openContextMenu", Q_ARG(QVariant, origin.x() + x), Q_ARG(QVariant, origin.y() + y));
    return waitItem(QStringLiteral("topicContextMenu"));
  };
  // The menu sits inside the card that is placed and scaled, so this climbs the parents to reach
  // it. Null means that no menu is open or that it has no such card.
  const auto overlay = [&] {
    QQuickItem* menu = item(QStringLiteral("topicContextMenu"));
    QQuickItem* card = menu;
    while (card && card->objectName() != QStringLiteral("overlayCard")) card = card->parentItem();
    return card;
  };

  // 60 px above the bottom: upward, its bottom at the pointer.
  ASSERT_NE(openAt(100, 740), nullptr);
  QQuickItem* card = overlay();
  ASSERT_NE(card, nullptr);
  // Waits instead of comparing once, because the card's height and place may settle some frames
  // after the menu appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(card->y() + card->height(), 740.0); }, 2000))
      << card->y() << " " << card->height();

  // Higher up: downward from the pointer; near the right edge moved left to keep 8 px.
  ASSERT_NE(openAt(1275, 300), nullptr);
  // The first menu may still be closing; until one is left, overlay() could return the old card.
  ASSERT_TRUE(QTest::qWaitFor([&] { return items(QStringLiteral("topicContextMenu")).size() == 1; }));
  card = overlay();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(card->y(), 300.0); }, 2000)) << card->y();
  // Opened at x = 1275, the card would run past the window's 1280 px, so its right edge ends at
  // 1272.
  EXPECT_DOUBLE_EQ(card->x() + card->width(), 1280.0 - 8);
  QQuickItem* mute = item(QStringLiteral("topicMenuMute"));
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->property("label").toString(), QStringLiteral("Mute topic"));

  // Muting keeps the menu open until the request ends; the mark waits for the event.
  // The card grows in from nothing; its entries take presses once it is shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->scale() == 1.0; }, 2000)) << card->scale();
  server().clearRequests();
  click(mute);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("topicContextMenu")) == nullptr; }, 5000));
  const auto calls = requestsTo("/api/v1/user_topics");
  // Asserted, not expected, because the next line reads the first entry.
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0]["query"].toObject()["visibility_policy"].toString(), "1");
}

TEST_F(ChatListViewTest, TheInfoPanelFollowsATapOnlyWhenOpen) {
  load();
  open();
  click(child(row(QStringLiteral("Othello Moreau")), QStringLiteral("chatRow")));
  // The host's handler calls selectChat right after it notes the tap, so once the count is seen
  // that call has returned and the panel's status can be read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->root()->property("taps").toList().size() == 1; }));
  EXPECT_EQ(infoPanel->status(), InfoPanelStatus::closed);

  // Opened on the wrong kind on purpose: the tap on a direct chat has to switch it to dmInfo, even
  // though that chat is already selected.
  infoPanel->setInfoPanelState(InfoPanelStatus::channelInfo);
  click(child(row(QStringLiteral("Othello Moreau")), QStringLiteral("chatRow")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->root()->property("taps").toList().size() == 2; }));
  EXPECT_EQ(infoPanel->status(), InfoPanelStatus::dmInfo);
  click(child(row(QStringLiteral("design")), QStringLiteral("chatRow")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return infoPanel->status() == InfoPanelStatus::channelInfo; }, 5000));
}

TEST_F(ChatListViewTest, NarrowChannelRowsShowTheTimeAndLoadTopicsInsteadOfUnfolding) {
  load();
  open({420, 800});
  QQuickItem* design = row(QStringLiteral("design"));
  ASSERT_NE(design, nullptr);
  // A narrow row has no arrow; it shows the time of the last message, as two digits, a colon and
  // two digits.
  EXPECT_EQ(child(design, QStringLiteral("chatExpandToggle")), nullptr);
  QQuickItem* time = child(design, QStringLiteral("chatTime"));
  ASSERT_NE(time, nullptr);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(time->property("text").toString()).hasMatch());
  const qint64 designId = chatTitled(QStringLiteral("design"))->chatId;
  click(child(design, QStringLiteral("chatRow")));
  // Waits for both results of the tap. The topics are an optional, so an empty list that has been
  // loaded counts as present too.
  ASSERT_TRUE(QTest::qWaitFor([&] { return selected() == designId && controller->chat(designId)->topics; }, 5000));
  EXPECT_EQ(shownTopics(design), 0);

  // The sheet lists the topics; a tap opens nothing without a router but shows the rows.
  view->root()->setProperty("sheetChatId", double(designId));
  view->root()->setProperty("sheetChannelId", double(*controller->chat(designId)->channelId));
  view->root()->setProperty("topicsOpen", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return items(QStringLiteral("mobileTopicItem_icon set")).size() == 1; }, 3000));
}

TEST_F(ChatListViewTest, TheCallPanelNamesTheCallAndReportsItsDockOnce) {
  load();
  open();
  // Away from the screen's corner, so that screen and window coordinates differ.
  view->window()->setPosition(200, 100);
  QObject* panel = view->root()->findChild<QObject*>(QStringLiteral("callPanel"));
  ASSERT_NE(panel, nullptr);
  // The signals are declared in QML and have no C++ member to point to, hence the string form. The
  // spies are attached before the call opens, so they catch the first report.
  QSignalSpy reports(panel, SIGNAL(reportDockRect(QRectF)));
  QSignalSpy withdrawals(panel, SIGNAL(clearDockRect()));
  EXPECT_EQ(item(QStringLiteral("callDock")), nullptr);
  call.openCall(QString(), QStringLiteral("https://meet.example.org/room"));
  QQuickItem* title = waitItem(QStringLiteral("activeCallTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Active call"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return call.hasDockRect(); }, 3000));
  QQuickItem* box = item(QStringLiteral("callDock"));
  ASSERT_NE(box, nullptr);
  // Computed anew on every check, because the panel is still moving into place when the first
  // report arrives.
  const auto boxInWindow = [&] { return QRectF(box->mapToScene(QPointF(0, 0)), box->size()); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return call.dockRectOrEmpty() == boxInWindow(); }, 3000))
      << call.dockRectOrEmpty().y() << " " << boxInWindow().y();
  // The dock ends at the window's lower edge, and the window is 800 px high.
  EXPECT_EQ(boxInWindow().bottom(), 800);

  // More frames while nothing moves report nothing new.
  const qsizetype reported = reports.size();
  ASSERT_TRUE(testing_support::waitForFrame(view->window(), 3));
  EXPECT_EQ(reports.size(), reported);

  // The end of the call withdraws the report once.
  call.closeCall();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !call.hasDockRect(); }, 3000));
  ASSERT_TRUE(testing_support::waitForFrame(view->window(), 3));
  // Three more frames have passed by now, so a withdrawal repeated per frame would show up as a
  // higher count.
  EXPECT_EQ(withdrawals.size(), 1);
  EXPECT_EQ(item(QStringLiteral("callDock")), nullptr);

  call.openCall(QStringLiteral("design"), QStringLiteral("https://meet.example.org/room"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return title->property("text").toString() == QStringLiteral("Call in \"design\""); }));
  call.closeCall();
  // Waits for the withdrawal, so the panel has let go of its dock before TearDown() closes the
  // window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !call.hasDockRect(); }, 3000));
}

// Pictures for review under TAVREL_SCREENSHOT_DIR.
TEST_F(ChatListViewTest, Screenshots) {
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "TAVREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  addTopics(QStringLiteral("random"), 8);
  // The newest message a spoiler without a header: the row shows the word for it.
  server().injectMessage({{"sender", "othello@tavrel.test"},
                          {"type", "stream"},
                          {"to", "random"},
                          {"topic", "extra 7"},
                          {"content", "<div class=\"spoiler-block\"><div class=\"spoiler-header\"> </div><div "
                                      "class=\"spoiler-content\" aria-hidden=\"true\"><p>hidden ending</p></div></div>"}});
  load();
  call.openCall(QStringLiteral("design"), QStringLiteral("https://meet.example.org/room"));
  // Two locales, two themes and two sizes make eight views. Each wide one gives three pictures and
  // each narrow one two, 20 files in all, told apart by the suffix.
  for (const AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    for (const bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        const bool wide = size.width() > 768;
        const QString suffix = QStringLiteral("%1_%2_%3").arg(dark ? "dark" : "light", wide ? "wide" : "narrow",
                                                              locale == AppLocale::en ? "en" : "ru");
        open(size);
        // Theme colours fade towards their target, so a picture taken earlier could catch a mix of
        // both themes. A timeout is recorded, but the remaining pictures are still taken.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Theme::instance()->shown().colorScheme == Theme::instance()->target().colorScheme; }, 2000));
        const qint64 randomId = chatTitled(QStringLiteral("random"))->chatId;
        if (wide) {
          click(child(row(QStringLiteral("random")), QStringLiteral("chatRow")));
          EXPECT_TRUE(QTest::qWaitFor([&] { return child(row(QStringLiteral("random")), QStringLiteral("topicItem_extra 7")) != nullptr; }, 5000));
          // Fixed pauses let the animations finish, so the picture shows the final state.
          QTest::qWait(400);
          view->window()->grabWindow().save(folder + QStringLiteral("/chat_list_") + suffix + QStringLiteral(".png"));
          // The unfolded channel's own row: others may be below the window and not built.
          click(child(row(QStringLiteral("random")), QStringLiteral("chatRow")), Qt::RightButton);
          QTest::qWait(400);
          view->window()->grabWindow().save(folder + QStringLiteral("/chat_list_menu_") + suffix + QStringLiteral(".png"));
          // A press near the right edge lies outside the menu and closes it, which frees the topic
          // row for its own menu.
          QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(size.width() - 10, size.height() / 2));
          QTest::qWait(400);
          // Looked up again, because the list may have rebuilt the row since it was first seen.
          QQuickItem* topic = child(row(QStringLiteral("random")), QStringLiteral("topicItem_extra 7"));
          if (topic) click(topic, Qt::RightButton);
          QTest::qWait(400);
          view->window()->grabWindow().save(folder + QStringLiteral("/topic_menu_") + suffix + QStringLiteral(".png"));
        } else {
          click(child(row(QStringLiteral("random")), QStringLiteral("chatRow")));
          EXPECT_TRUE(QTest::qWaitFor([&] { return controller->chat(randomId)->topics.has_value(); }, 5000));
          view->window()->grabWindow().save(folder + QStringLiteral("/chat_list_") + suffix + QStringLiteral(".png"));
          view->root()->setProperty("sheetChatId", double(randomId));
          view->root()->setProperty("sheetChannelId", double(*controller->chat(randomId)->channelId));
          view->root()->setProperty("topicsOpen", true);
          QTest::qWait(400);
          view->window()->grabWindow().save(folder + QStringLiteral("/topics_sheet_") + suffix + QStringLiteral(".png"));
        }
        view->window()->close();
        view.reset();
        // The selection belongs to the messenger and outlives the view. Cleared here, it lets the
        // next view start folded, so that its tap on the channel unfolds it.
        messenger->unselectChat();
      }
    }
  }
}

}  // namespace
