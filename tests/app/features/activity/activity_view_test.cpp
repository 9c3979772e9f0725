// The starred, mentions and reactions pages on screen: placeholder rows while
// the first page loads, then the messages or the empty text; rows that change
// one by one; pictures in both themes, widths and languages when
// TAVREL_SCREENSHOT_DIR is set.

#include "../chat/conversation_fakes.h"
#include "../notifications/notification_fakes.h"

#include "core/config/theme/theme.h"
#include "features/activity/activity_list_cubit.h"
#include "features/activity/activity_view_state.h"
#include "features/messages/messages_list_model.h"
#include "i18n/locale_settings.h"
#include "navigation/navigation_qml.h"
#include "support/qml_view.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using conversation_testing::page;
using notification_testing::FakeProfileCubit;
using testing_support::QmlView;

namespace {

// Odd and even ids get different topics, so neighbouring rows belong to different conversations.
// Messages lie 900 seconds apart: id 11 is 9900 seconds after 9:00, at 11:45, and id 14 is at
// 12:30. Sender 7 is the own user of this fixture.
MessageEntity message(qint64 id, qint64 sender, const QString& text, QStringList flags = {"read", "starred"}) {
  MessageEntity m = conversation_testing::channelMessage(id, QStringLiteral("general"),
                                                         id % 2 ? QStringLiteral("release plans") : QStringLiteral("design"),
                                                         sender);
  m.senderFullName = sender == 7 ? QStringLiteral("Iago") : QStringLiteral("Desdemona");
  m.timestamp = QDateTime(QDate(2024, 3, 4), QTime(9, 0)).toSecsSinceEpoch() + id * 900;
  m.flags = flags;
  m.content = text;
  return m;
}

// Four messages, oldest first. 12 is the one from the own user, which the row checks below rely
// on.
QList<MessageEntity> demo() {
  return {message(11, 4, "<p>The installer still needs signing before Thursday.</p>"),
          message(12, 7, "<p>I'll take the signing, the notes are nearly done.</p>"),
          message(13, 4, "<p>Good. Let's keep the release on Thursday then, and move the notes to Friday if needed.</p>"),
          message(14, 4, "<p>Thanks!</p>")};
}

// view is the name of the QML type and goes into the host file as it stands; title and empty are
// the English texts expected on screen.
struct Page {
  const char* view;
  ActivityViewState::Kind kind;
  const char* title;
  const char* empty;
};

const QList<Page> pages{
    {"StarredView", ActivityViewState::Starred, "Starred Messages", "No starred messages"},
    {"MentionsView", ActivityViewState::Mentions, "Mentions", "No mentions"},
    {"ReactionsView", ActivityViewState::Reactions, "Reactions", "No reactions"},
};

// Shows one activity page in a real window over the fake repository. A test sets the fake's
// answer, calls load, and opens the gates when the messages may arrive.
class ActivityViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The types must be registered before a host file with "import Tavrel" is loaded.
    registerNavigationQmlTypes();
    UserEntity me;
    me.userId = 7;
    me.fullName = QStringLiteral("Iago");
    profile.setUser(me);
  }
  void TearDown() override {
    if (view) view->window()->close();
    if (cubit) cubit->close();
    // Locale and theme are shared by the whole process, so both go back to the defaults that the
    // next test expects.
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
  }

  // Starred and mentions get the polling service for their live events; the reactions list is
  // built without one.
  void make(ActivityViewState::Kind kind) {
    auto useCase = std::make_shared<GetMessagesUseCase>(h.messages);
    switch (kind) {
      case ActivityViewState::Starred: cubit = std::make_unique<StarredCubit>(useCase, h.polling); break;
      case ActivityViewState::Mentions: cubit = std::make_unique<MentionsCubit>(useCase, h.polling); break;
      case ActivityViewState::Reactions: cubit = std::make_unique<ReactionsCubit>(useCase); break;
    }
  }

  // The view goes before the holder it shows.
  void drop() {
    // Besides the order, this makes the next load build a new holder, because load keeps one that
    // already exists.
    if (view) view->window()->close();
    view.reset();
    cubit.reset();
  }
  // Writes a small host file that places the page in a window and binds it to the holder and the
  // profile. A holder made earlier is kept. It returns nothing because the ASSERT macros need a
  // void function.
  void load(const Page& p, QSize size = {1280, 800}) {
    if (view) view->window()->close();
    view.reset();
    if (!cubit) make(p.kind);
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("import QtQuick\nimport Tavrel\n%1 { cubit: hostCubit; profile: hostProfile }\n")
                   .arg(QString::fromLatin1(p.view))
                   .toUtf8());
    // Closing flushes the text to disk before the QML engine reads the file.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // Set before load, because the host file's bindings read both names as soon as it is created.
    view->context()->setContextProperty("hostCubit", cubit.get());
    view->context()->setContextProperty("hostProfile", &profile);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  // Goes down the visual children, parent before child. Rows that a list creates hang below its
  // content item, so they are found this way too.
  static void collect(QQuickItem* root, QList<QQuickItem*>& out) {
    for (QQuickItem* child : root->childItems()) {
      out.append(child);
      collect(child, out);
    }
  }
  QList<QQuickItem*> items(const QString& prefix) {
    QList<QQuickItem*> all;
    collect(view->root(), all);
    QList<QQuickItem*> out;
    for (QQuickItem* item : all) {
      if (item->objectName().startsWith(prefix)) out.append(item);
    }
    return out;
  }
  // Narrows the prefix search to the exact name, so a longer name with the same beginning is
  // passed over. Gives null when there is no such item.
  QQuickItem* item(const QString& name) {
    const auto found = items(name);
    for (QQuickItem* i : found) {
      if (i->objectName() == name) return i;
    }
    return nullptr;
  }
  ActivityViewState* state() { return view->root()->property("viewState").value<ActivityViewState*>(); }
  // Reads the model from the list item itself, so the tests check the very rows the page shows.
  MessagesListModel* model() {
    return qobject_cast<MessagesListModel*>(item("messagesList")->property("model").value<QObject*>());
  }
  // Opens the gates that exist at this moment, so it must be called after the request it is meant
  // to let through.
  void release() {
    for (auto& gate : h.messages->gates) gate->open = true;
  }
  // Runs the event loop until the page stops loading, and gives false when the wait times out.
  bool loaded() {
    return QTest::qWaitFor([&] { return !state()->loading(); });
  }

  void shoot(AppLocale locale, bool dark);

  conversation_testing::Holders h;
  FakeProfileCubit profile;
  std::unique_ptr<ActivityListCubit> cubit;
  QTemporaryDir dir;
  // Declared last and so destroyed first, while the holder, the profile and the host file's folder
  // still exist.
  std::unique_ptr<QmlView> view;
};

}  // namespace

TEST_F(ActivityViewTest, EachPageShowsPlaceholderRowsThenTheMessagesOrItsEmptyText) {
  for (const Page& p : pages) {
    for (bool empty : {false, true}) {
      SCOPED_TRACE(std::string(p.view) + (empty ? " empty" : " with messages"));
      drop();
      h.messages->hold = true;
      // empty is captured by reference, which holds because the answer is replaced at the start of
      // the next round.
      h.messages->answer = [&](const MessagesRequestEntity&) { return page(empty ? QList<MessageEntity>() : demo(), false, true); };
      load(p);
      EXPECT_EQ(item("activityTitle")->property("text").toString(), p.title);
      const auto rows = items("skeletonRow_");
      ASSERT_EQ(rows.size(), 20);
      for (QQuickItem* row : rows) {
        // "skeletonRow_" has 12 characters, so mid(12) leaves the number. Rows 0, 5, 10 and 15 are
        // drawn as own messages.
        const int index = row->objectName().mid(12).toInt();
        EXPECT_EQ(row->property("isMyMessage").toBool(), index % 5 == 0) << index;
        EXPECT_TRUE(row->property("isSkeleton").toBool());
        EXPECT_EQ(row->property("myUserId").toDouble(), 7);
      }
      EXPECT_TRUE(item("activitySkeleton")->isVisible());
      EXPECT_FALSE(item("activityEmpty")->isVisible());
      EXPECT_FALSE(item("messagesList")->isVisible());

      // Everything above was checked with the request still waiting; from here on the answer may
      // arrive.
      release();
      ASSERT_TRUE(loaded());
      EXPECT_FALSE(item("activitySkeleton")->isVisible());
      EXPECT_EQ(item("activityEmpty")->isVisible(), empty);
      EXPECT_EQ(item("activityEmpty")->property("text").toString(), p.empty);
      EXPECT_EQ(item("messagesList")->isVisible(), !empty);
      EXPECT_EQ(model()->count(), empty ? 0 : 4);
      // The mentions page alone names the topic inside the bubbles, which decides the separator
      // check below.
      EXPECT_EQ(item("messagesList")->property("showTopic").toBool(), p.kind == ActivityViewState::Mentions);
      if (!empty) {
        // Row 0 is the newest message: 14, 13, 12, 11. Row 2 is therefore id 12, sent by user 7.
        EXPECT_TRUE(model()->data(model()->index(2), MessagesListModel::IsMyMessageRole).toBool());  // id 12
        // Without topics in the bubbles, the oldest message's conversation is named above it too
        // (once the list has laid its rows out).
        const auto oldestNamed = [&] {
          bool named = false;
          // A separator does not know its message, so the search climbs to the first parent with a
          // messageId. The row with index count - 1, here 3, holds the oldest message.
          for (QQuickItem* separator : items("topicSeparator")) {
            QQuickItem* row = separator->parentItem();
            while (row && !row->property("messageId").isValid()) row = row->parentItem();
            if (row && row->isVisible() && row->property("index").toInt() == model()->count() - 1) {
              named |= separator->isVisible();
            }
          }
          return named;
        };
        const bool expected = p.kind != ActivityViewState::Mentions;
        // Rows are laid out some time after the model is filled, so the check repeats for up to
        // ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return oldestNamed() == expected; }, 10000));
        EXPECT_EQ(oldestNamed(), expected);
      }
    }
  }
}

TEST_F(ActivityViewTest, TheReactionsPageWaitsForTheOwnUser) {
  // A profile without a user. load binds the fixture's profile, which already has user 7, so the
  // host file is written by hand here.
  FakeProfileCubit none;
  h.messages->answer = [](const MessagesRequestEntity&) { return page(demo(), false, true); };
  make(ActivityViewState::Reactions);
  const QString path = dir.filePath(QStringLiteral("Host.qml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("import QtQuick\nimport Tavrel\nReactionsView { cubit: hostCubit; profile: hostProfile }\n");
  file.close();
  view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1280, 800));
  view->context()->setContextProperty("hostCubit", cubit.get());
  view->context()->setContextProperty("hostProfile", &none);
  ASSERT_TRUE(view->load()) << view->errors().toStdString();
  // Lets pending events run first; otherwise an empty request list would prove nothing.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_TRUE(h.messages->pageRequests.isEmpty());
  // The page stays on its placeholder rows while the id is -1, instead of showing the empty text.
  EXPECT_TRUE(state()->loading());
  EXPECT_EQ(state()->ownUserId(), -1);
  UserEntity me;
  me.userId = 7;
  // The arrival of the user is what starts the first load, with no further call from the test.
  none.setUser(me);
  ASSERT_TRUE(loaded());
  ASSERT_EQ(h.messages->pageRequests.size(), 1);
  EXPECT_EQ(static_cast<ReactionsCubit*>(cubit.get())->userId(), 7);
  EXPECT_EQ(model()->count(), 4);
}

TEST_F(ActivityViewTest, RowsChangeOneByOne) {
  // The older page holds 9 and 10 plus the anchor 11, which is already listed, so it adds two
  // rows.
  h.messages->answer = [](const MessagesRequestEntity& r) {
    if (r.anchor == MessageAnchor::newest()) return page(demo(), false, true);
    return page({message(9, 4, "<p>older</p>"), message(10, 4, "<p>older</p>"), message(11, 4, "<p>anchor</p>")}, true,
                false);
  };
  // The two pages whose lists take live events.
  for (const Page& p : {pages[0], pages[1]}) {
    SCOPED_TRACE(p.view);
    drop();
    // Gates from the round before would shift the numbering; gates[0] below must be the request
    // for this page's newest messages.
    h.messages->gates.clear();
    h.messages->hold = true;
    load(p);
    h.messages->gates[0]->open = true;  // the newest page; older ones wait
    MessagesListModel* rows = model();
    // The spies are attached before loaded() runs the event loop, so the first page is counted as
    // inserts[0].
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == 4; }));
    // The four messages arrive as one insertion, not as four.
    ASSERT_EQ(inserts.size(), 1);

    // An older page goes in at the top (the highest rows). The short list shows its
    // oldest row at once, so the list may already have asked.
    state()->loadMore();
    // Opens the gate of the older request, whether the list or the call above sent it.
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == 6; }));
    ASSERT_EQ(inserts.size(), 2);
    // Rows 0 to 3 hold the first four messages, so 10 and 9 become rows 4 and 5.
    EXPECT_EQ(inserts[1][1].toInt(), 4);
    EXPECT_EQ(inserts[1][2].toInt(), 5);
    EXPECT_TRUE(cubit->isAllLoaded());

    if (p.kind == ActivityViewState::Starred) {
      // Leaves out the changes caused by paging, so that what is counted next comes from the star
      // event.
      changes.clear();
      Q_EMIT h.polling->messageFlagsEventsStream(h.stamped(std::make_shared<UpdateMessageFlagsEventEntity>(
          1, EventType::updateMessageFlags, UpdateMessageFlagsOp::remove, MessageFlag::starred, QList<qint64>{13}, false)));
      const int row = rows->rowOf(13);
      EXPECT_FALSE(rows->data(rows->index(row), MessagesListModel::IsStarredRole).toBool());
      bool rowChanged = false;
      // A change reports a first and a last row. The range may cover more than one row, so it is
      // enough that it includes the one with 13.
      for (const auto& change : changes) {
        rowChanged |= change[0].value<QModelIndex>().row() <= row && change[1].value<QModelIndex>().row() >= row;
      }
      EXPECT_TRUE(rowChanged);
      // The message without its star stays on the page.
      EXPECT_EQ(rows->count(), 6);
    } else {
      // The message itself has no flags; "mentioned" comes with the event, and that is enough to
      // list it.
      h.deliver(message(30, 4, "<p>@Iago look</p>", {}), 1, {"mentioned"});
      EXPECT_EQ(rows->count(), 7);
      ASSERT_EQ(inserts.size(), 3);
      EXPECT_EQ(inserts[2][1].toInt(), 0);  // the newest row
    }
    // A reset would make the view build all its rows anew, so every change above has to arrive as
    // an insertion or a row change.
    EXPECT_EQ(resets.size(), 0);
  }
}

// Pictures of one language and theme: each page loading, loaded, and the reactions page empty.
void ActivityViewTest::shoot(AppLocale locale, bool dark) {
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  // Skipping also returns from shoot, so without the folder no window is opened.
  if (folder.isEmpty()) GTEST_SKIP() << "TAVREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  LocaleSettings::instance().setLocale(locale);
  Theme::instance()->setDark(dark);
  {
    for (QSize size : {QSize(1280, 800), QSize(420, 800)}) {
      // The suffix keeps the pictures apart: the starred page at 420 pixels in dark Russian is
      // saved as starred_dark_narrow_ru.png, and while loading as
      // starred_loading_dark_narrow_ru.png.
      const QString suffix = QStringLiteral("%1_%2_%3").arg(dark ? "dark" : "light", size.width() > 768 ? "wide" : "narrow",
                                                            locale == AppLocale::en ? "en" : "ru");
      for (const Page& p : pages) {
        const QString name = QString::fromLatin1(p.view).remove("View").toLower();
        drop();
        // Keeps the first page waiting, so that the placeholder rows stay on screen for the first
        // picture.
        h.messages->hold = true;
        h.messages->answer = [](const MessagesRequestEntity&) { return page(demo(), false, true); };
        load(p, size);
        // qWait keeps the event loop running, so the window can paint before it is grabbed.
        QTest::qWait(700);
        view->window()->grabWindow().save(folder + "/" + name + "_loading_" + suffix + ".png");
        release();
        ASSERT_TRUE(loaded());
        QTest::qWait(700);
        view->window()->grabWindow().save(folder + "/" + name + "_" + suffix + ".png");
        if (p.kind == ActivityViewState::Reactions) {
          // The holder still has the demo messages, so the empty page needs a new one. Without
          // hold the answer comes at once.
          drop();
          h.messages->hold = false;
          h.messages->answer = [](const MessagesRequestEntity&) { return page({}, true, true); };
          load(p, size);
          ASSERT_TRUE(loaded());
          QTest::qWait(100);
          view->window()->grabWindow().save(folder + "/" + name + "_empty_" + suffix + ".png");
        }
      }
    }
  }
}

// One test for each language and theme, so each combination passes, fails or is skipped by itself.
TEST_F(ActivityViewTest, ScreenshotsEnglishLight) { shoot(AppLocale::en, false); }
TEST_F(ActivityViewTest, ScreenshotsEnglishDark) { shoot(AppLocale::en, true); }
TEST_F(ActivityViewTest, ScreenshotsRussianLight) { shoot(AppLocale::ru, false); }
TEST_F(ActivityViewTest, ScreenshotsRussianDark) { shoot(AppLocale::ru, true); }
