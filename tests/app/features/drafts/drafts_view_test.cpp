// The drafts page on screen: cards with their kind, recipients and topic,
// a pending card, Open and the edit dialog; pictures in both themes, widths
// and languages when TAVREL_SCREENSHOT_DIR is set.

#include "core/config/app_constants.h"
#include "core/config/theme/theme.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/drafts_view_state.h"
#include "i18n/locale_settings.h"
#include "navigation/navigation_qml.h"
#include "support/qml_view.h"
#include "support/recording_open_chat.h"

#include "../forward_message/forward_fakes.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;

namespace {

// Emits any list and pending mark directly, with no use cases behind it. The list is filed under
// the selected organization, so the fixture has to choose that one first.
class PendingDrafts : public DraftsCubit {
 public:
  PendingDrafts() : DraftsCubit(nullptr, nullptr, nullptr, nullptr) {}
  void set(QList<DraftEntity> drafts, std::optional<qint64> pending) {
    DraftsState::Changes c;
    c.drafts = std::move(drafts);
    c.pendingDraftId = pending;
    c.organizationId = AppConstants::selectedOrganizationId;
    emitState(state().copyWith(c));
  }
};

DraftEntity draft(qint64 id, DraftType type, QList<qint64> to, const QString& topic, const QString& content) {
  DraftEntity d;
  d.id = id;
  d.type = type;
  d.to = std::move(to);
  d.topic = topic;
  d.content = content;
  return d;
}

// Draft ids 1 to 3 land on cards 0 to 2. The first has blanks around its topic, the second no
// topic, and the third no recipients and a topic of blanks only.
QList<DraftEntity> demoDrafts() {
  return {draft(1, DraftType::stream, {1002}, "  release plans  ",
                "Let's move the release to Thursday: the installer still needs signing, and the notes are half done."),
          draft(2, DraftType::private_, {9}, "", "Thanks, I'll look at it tonight"),
          draft(3, DraftType::private_, {}, "   ", "A note to nobody in particular")};
}

// Shows the real drafts page in a window, fed by a settable drafts holder and messenger, with a
// recorder in place of the code that opens chats.
class DraftsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerNavigationQmlTypes();
    savedOrganization = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = 1;
    MessengerState s;
    s.chats = {forward_testing::chat(2, "design", ChatType::channel), forward_testing::chat(9, "Desdemona")};
    // Gives the channel an unread message, whose id Open is expected to pass on.
    s.chats[0].unreadMessages.insert(77);
    messenger->set(s);
  }
  void TearDown() override {
    // There is no view when a test was skipped before loading.
    if (view) view->window()->close();
    // Language and theme are process-wide singletons that the screenshot test changes, so they are
    // reset after each test.
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
    AppConstants::selectedOrganizationId = savedOrganization;
  }

  // Writes a small host document that puts DraftsView in a window with its cubit bound. The
  // function returns void because the ASSERT macros need that.
  void load(QSize size = {1280, 800}) {
    const QString path = dir.filePath("Host.qml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nDraftsView { draftsCubit: hostDrafts }\n");
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // Has to come before load(), since the host document reads hostDrafts while it is being
    // created.
    view->context()->setContextProperty("hostDrafts", &drafts);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // The page makes its own view state, so the messenger and the chat opener can be handed over
    // only once it is loaded.
    auto* state = view->root()->property("viewState").value<DraftsViewState*>();
    ASSERT_NE(state, nullptr);
    state->setHolders(&drafts, messenger.get(), nullptr);
    state->setOpenChat(opener);
  }

  // Searches depth first through visual children, because items made by a view or repeater need
  // not be QObject children of it. A null scope gives null, so a missing card yields no item
  // instead of a crash here.
  static QQuickItem* findItem(QQuickItem* scope, const QString& name) {
    if (!scope) return nullptr;
    for (QQuickItem* child : scope->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  // Each card repeats the same object names, so a card index narrows the search to that card; -1
  // searches the whole page.
  QQuickItem* item(const QString& name, int card = -1) {
    QQuickItem* scope = view->root();
    if (card >= 0) scope = findItem(view->root(), QStringLiteral("draftCard_%1").arg(card));
    return findItem(scope, name);
  }
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    // The mouse event goes to the window, so the item's centre is mapped to scene coordinates
    // first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  // A popup is a QObject but not an item, so it is found through the object tree and not with
  // findItem.
  QObject* dialog() { return view->root()->findChild<QObject*>("editDraftDialog"); }
  // Items of the open popup (they live in the window's overlay, not under the view).
  QQuickItem* popupItem(const QString& name) {
    // The search starts at the parent of the content item, so items that sit beside the content in
    // the popup are found too.
    auto* content = dialog()->property("contentItem").value<QQuickItem*>();
    QQuickItem* popup = content ? content->parentItem() : nullptr;
    return findItem(popup, name);
  }

  std::optional<qint64> savedOrganization;
  QTemporaryDir dir;
  PendingDrafts drafts;
  std::shared_ptr<forward_testing::SettableMessenger> messenger = std::make_shared<forward_testing::SettableMessenger>();
  std::shared_ptr<testing_support::RecordingOpenChat> opener = std::make_shared<testing_support::RecordingOpenChat>();
  // Declared last and so destroyed first: the page holds plain pointers to the drafts and
  // messenger above.
  std::unique_ptr<QmlView> view;
};

}  // namespace

TEST_F(DraftsViewTest, AnEmptyListSaysSo) {
  load();
  EXPECT_TRUE(item("draftsEmpty")->isVisible());
  // Set after loading, so the page must follow a state change and not just its initial value.
  drafts.set(demoDrafts(), std::nullopt);
  EXPECT_FALSE(item("draftsEmpty")->isVisible());
}

TEST_F(DraftsViewTest, CardsShowWhatADraftIsForAndLockThePendingOne) {
  // Pending id 2 is the second draft, which is card 1.
  drafts.set(demoDrafts(), 2);
  load();
  // Waits for the last card, so that the checks below find all three.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("draftContent", 2) != nullptr; }));
  EXPECT_EQ(item("draftTopic", 0)->property("text").toString(), "release plans");
  EXPECT_TRUE(item("draftTopic", 0)->isVisible());
  EXPECT_FALSE(item("draftTopic", 2)->isVisible());  // blanks only
  // Recipients by name: the channel, the person; a draft to nobody says so.
  EXPECT_EQ(item("draftRecipients", 0)->property("text").toString(), "design");
  EXPECT_EQ(item("draftRecipients", 1)->property("text").toString(), "Desdemona");
  EXPECT_EQ(item("draftRecipients", 2)->property("text").toString(), "-");
  EXPECT_EQ(item("draftKind", 0)->property("text").toString(), "Channels");
  EXPECT_EQ(item("draftKind", 1)->property("text").toString(), "Direct messages");
  // A pending draft locks Edit and Delete, while Open stays usable; the other cards keep all their
  // buttons.
  EXPECT_FALSE(item("draftEdit", 1)->isEnabled());
  EXPECT_FALSE(item("draftDelete", 1)->isEnabled());
  EXPECT_TRUE(item("draftOpen", 1)->isEnabled());
  EXPECT_TRUE(item("draftEdit", 0)->isEnabled());
  EXPECT_TRUE(item("draftDelete", 2)->isEnabled());
  EXPECT_EQ(item("draftOpen", 0)->property("toolTip").toString(), "Open");

  // The pending mark moves without rebuilding the cards.
  QQuickItem* first = item("draftEdit", 0);
  drafts.set(demoDrafts(), std::nullopt);
  EXPECT_TRUE(item("draftEdit", 1)->isEnabled());
  // Comparing pointers shows that card 0 still has the very same item, not an equal new one.
  EXPECT_EQ(item("draftEdit", 0), first);
}

TEST_F(DraftsViewTest, OpenGoesToTheDraftsConversation) {
  drafts.set(demoDrafts(), std::nullopt);
  load();
  click(item("draftOpen", 0));
  ASSERT_EQ(opener->requests.size(), 1);
  EXPECT_TRUE(opener->requests[0].channel);
  // The request carries the channel's id 1002, not the chat's id 2.
  EXPECT_EQ(opener->requests[0].id, 1002);
  // The topic is passed on with its blanks, although the card shows it trimmed.
  EXPECT_EQ(opener->requests[0].topicName, QString("  release plans  "));
  EXPECT_EQ(opener->requests[0].messageId, 77);
  // Nobody to write to: no chat matches, nothing opens.
  click(item("draftOpen", 2));
  EXPECT_EQ(opener->requests.size(), 1);
}

TEST_F(DraftsViewTest, TheEditDialogClosesWithoutChanges) {
  drafts.set(demoDrafts(), std::nullopt);
  load();
  click(item("draftEdit", 1));
  // "opened" turns true only after the opening transition has ended; a click before that could
  // miss its target.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog()->property("opened").toBool(); }));
  EXPECT_EQ(popupItem("editDraftField")->property("text").toString(), "Thanks, I'll look at it tonight");
  click(popupItem("editDraftClose"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog()->property("visible").toBool(); }));
  EXPECT_EQ(drafts.state().drafts[1].content, "Thanks, I'll look at it tonight");
  EXPECT_FALSE(drafts.pendingDraftId());
}

TEST(DraftsViewStateTest, FindsTheChatOfADraft) {
  auto withUsers = [](qint64 id, QList<qint64> users, ChatType type) {
    ChatEntity c = forward_testing::chat(id, "c", type);
    c.userIds = users;
    return c;
  };
  // Member lists include the own id 8, whereas a draft's recipients leave it out.
  const QList<ChatEntity> chats{withUsers(5, {8, 9}, ChatType::direct), withUsers(6, {8, 9, 10}, ChatType::groupDirect),
                                forward_testing::chat(7, "general", ChatType::channel)};
  struct Case {
    const char* name;
    DraftEntity draft;
    std::optional<qint64> chat;
  };
  // The own id is added before comparing: {9} becomes {8, 9}, which is chat 5, and {10, 9} becomes
  // chat 6's three members. {10} becomes {8, 10}, which no chat has exactly, though chat 6
  // contains both.
  const QList<Case> cases{
      {"one user: the one-to-one chat", draft(1, DraftType::private_, {9}, "", ""), 5},
      {"two users: the group of three", draft(1, DraftType::private_, {10, 9}, "", ""), 6},
      {"no chat with exactly those members", draft(1, DraftType::private_, {10}, "", ""), std::nullopt},
      {"a channel by its id", draft(1, DraftType::stream, {1007}, "t", ""), 7},
      {"a channel no longer listed", draft(1, DraftType::stream, {4}, "t", ""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = DraftsViewState::chatForDraft(chats, c.draft, 8);
    EXPECT_EQ(found ? std::optional<qint64>(found->chatId) : std::nullopt, c.chat);
  }
}

TEST_F(DraftsViewTest, Screenshots) {
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "TAVREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  // Two languages, two themes and two sizes make eight rounds of three pictures each.
  for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        const QString suffix = QStringLiteral("%1_%2_%3").arg(dark ? "dark" : "light", size.width() > 768 ? "wide" : "narrow",
                                                              locale == AppLocale::en ? "en" : "ru");
        // Draft 2 is pending, so the picture shows a locked card while card 0 can still be edited
        // below.
        drafts.set(demoDrafts(), 2);
        if (view) view->window()->close();
        load(size);
        // grabWindow takes whatever is drawn at that moment, so the page gets time to settle
        // before each picture.
        QTest::qWait(400);
        view->window()->grabWindow().save(folder + "/drafts_" + suffix + ".png");
        click(item("draftEdit", 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog()->property("opened").toBool(); }));
        QTest::qWait(300);
        view->window()->grabWindow().save(folder + "/drafts_edit_" + suffix + ".png");
        QMetaObject::invokeMethod(dialog(), "close");
        drafts.set({}, std::nullopt);
        QTest::qWait(200);
        view->window()->grabWindow().save(folder + "/drafts_empty_" + suffix + ".png");
      }
    }
  }
}
