// The home screen offscreen: layouts, the app bar, the right pane, search,
// pin ordering, the create-chat menu and my activity, over the real container
// with a chat list fed by live message events.

#include "core/config/app_constants.h"
#include "startup/dependencies/configure_dependencies.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "core/qml/tavrel_qml.h"
#include "data/messages/dto/message_dto.h"
#include "features/app/app_holders.h"
#include "features/info_panel/info_panel_cubit.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/authentication/auth_cubit.h"
#include "domain/korvane/repositories/folder_repository.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "features/messenger/messenger_cubit.h"
#include "features/messenger/messenger_view_state.h"
#include "features/my_activity/my_activity_state.h"
#include "features/profile/profile_cubit.h"
#include "i18n/locale_settings.h"
#include "navigation/app_router.h"
#include "navigation/navigation_qml.h"
#include "services/real_time/multi_polling_service.h"
#include "support/app_holders_settle.h"
#include "support/await.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "support/recording_open_chat.h"
#include "support/test_core_module.h"
#include "support/view_shots.h"

#include <QDir>
#include <QWindow>

#include <cmath>

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;
using testing_support::RecordingOpenChat;

namespace {

// The organization the tests select. Events sent by the tests are stamped with it.
constexpr qint64 kMessengerViewOrganization = 1;
// The id of the user who runs the app. directMessage() lists it as the second member of each
// conversation.
constexpr qint64 kSelf = 9;

// A profile whose user the test sets.
class TestProfileCubit : public ProfileCubit {
 public:
  // Built without use cases, so the user changes only when a test calls setUser.
  TestProfileCubit() : ProfileCubit(nullptr, nullptr, nullptr, nullptr) {}
  void setUser(qint64 userId) {
    UserEntity user;
    user.userId = userId;
    user.fullName = QStringLiteral("Iago");
    emitState(state().copyWith(user));
  }
};

// Sign-in as the test sets it, after the start-up check found no organization.
class TestAuthCubit : public AuthCubit {
 public:
  // Of all its dependencies only the list of organizations is passed on, which the start-up check
  // reads. The rest are null, so tests should go no further than the setters below.
  explicit TestAuthCubit(std::shared_ptr<GetAllOrganizationsUseCase> organizations)
      : AuthCubit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, std::move(organizations), nullptr) {}
  // Changes one flag on a copy of the current state, so the result of the start-up check and the
  // other flags stay as they were.
  void setAuthorized(bool authorized) {
    AuthState next = state();
    next.isAuthorized = authorized;
    emitState(std::move(next));
  }
  void setKeyringLocked(bool locked) {
    AuthState next = state();
    next.keyringLocked = locked;
    emitState(std::move(next));
  }
};

// Makes a message the way the app does, from JSON through the DTO. The channel id is the chat id
// plus 100, so chat 20 belongs to channel 120, and the time grows with the id, so a higher id is a
// newer message. It is flagged as read and adds nothing to the unread counts by itself.
MessageEntity channelMessage(qint64 id, qint64 chatId, const QString& channel, const QString& topic) {
  return MessageDto::fromJson(
             JsonReader(QJsonObject{{"id", id}, {"is_me_message", false}, {"content", "<p>hello</p>"},
                                    {"sender_id", 5}, {"sender_full_name", "Desdemona"},
                                    {"display_recipient", channel}, {"type", "stream"}, {"stream_id", chatId + 100},
                                    {"subject", topic}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                                    {"recipient_id", chatId}, {"flags", QJsonArray{"read"}}}))
      .toEntity();
}

// A message from the other person in a conversation of two. Both members are listed, since the
// chat's user ids are taken from display_recipient: with otherId 5 they are 5 and 9.
MessageEntity directMessage(qint64 id, qint64 chatId, qint64 otherId) {
  return MessageDto::fromJson(
             JsonReader(QJsonObject{
                 {"id", id}, {"is_me_message", false}, {"content", "<p>hi</p>"}, {"sender_id", otherId},
                 {"sender_full_name", "Othello"},
                 {"display_recipient", QJsonArray{QJsonObject{{"id", otherId}, {"full_name", "Othello"},
                                                              {"email", "othello@tavrel.test"}},
                                                  QJsonObject{{"id", kSelf}, {"full_name", "Iago"},
                                                              {"email", "iago@tavrel.test"}}}},
                 {"type", "private"}, {"subject", ""}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                 {"recipient_id", chatId}, {"flags", QJsonArray{"read"}}}))
      .toEntity();
}

// Shows the real home screen over the real container, with the chat list, profile, sign-in and
// chat opener replaced by ones the test controls. SetUp ends signed in, but the screen itself is
// built by open(), so a test can still change the state before the first load.
class MessengerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOrganization_ = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = kMessengerViewOrganization;
    // The container keeps its data in a temporary folder, which is removed with the fixture.
    await(configureDependencies(Container::instance(),
                                std::make_shared<testing_support::TestCoreModule>(folder_.path())));
    Container& c = Container::instance();
    // Set once more after the container is configured, so the tests start from this organization
    // whatever configuring did to the global.
    AppConstants::selectedOrganizationId = kMessengerViewOrganization;
    polling_ = c.get<MultiPollingService>();
    // The list is built only from the events the test sends.
    messenger_ = std::make_shared<MessengerCubit>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, polling_,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr);
    // The old registration is removed first and the new one put in before any view exists, because
    // the screen takes its objects from the container when it is built.
    c.unregister<MessengerCubit>();
    c.registerSingleton<MessengerCubit>(messenger_);
    profile_ = std::make_shared<TestProfileCubit>();
    c.unregister<ProfileCubit>();
    c.registerSingleton<ProfileCubit>(profile_);
    // Needs the container to be configured already, as it takes the use case from there.
    auth_ = std::make_shared<TestAuthCubit>(c.get<GetAllOrganizationsUseCase>());
    c.unregister<AuthCubit>();
    c.registerSingleton<AuthCubit>(auth_);
    AppHolders::instance()->authCubit();  // its first read runs the start-up check
    // The start-up check has to end before the test signs in; if it ended later, its result could
    // replace the state set on the next line.
    ASSERT_TRUE(waitUntil([&] { return !auth_->state().isPending; }, 10s));
    auth_->setAuthorized(true);
    // Records the chats the screen asks to open, so tests can check the request without a
    // conversation page being pushed.
    opener_ = std::make_shared<RecordingOpenChat>();
    c.unregister<OpenChatMixin>();
    c.registerSingleton<OpenChatMixin>(opener_);
    // The QML files use these types, so they must be registered before a view is loaded.
    registerNavigationQmlTypes();
  }
  // Takes things down from the outside in: pending work settles, then the view goes while the
  // objects it is bound to still exist, then the cubit, the holders and the container. The global
  // organization is restored last.
  void TearDown() override {
    testing_support::settleAppHolders();
    view_.reset();
    messenger_->close();
    AppHolders::instance()->reset();
    Container::instance().reset();
    AppConstants::selectedOrganizationId = savedOrganization_;
  }

  // Loads the screen at the given width and returns once the first load is ready and a frame has
  // been drawn, so that sizes and mouse positions can be relied on. A failed ASSERT in here ends
  // only this helper, not the test that called it. Must not be used signed out, as ready would
  // never come.
  void open(int width) {
    view_ = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/messenger/view/Messenger.qml")),
                                      QSize(width, 800));
    ASSERT_TRUE(view_->load()) << view_->errors().toStdString();
    state_ = view_->root()->property("viewState").value<MessengerViewState*>();
    ASSERT_NE(state_, nullptr);
    ASSERT_TRUE(waitUntil([&] { return state_->ready(); }, 10s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->window()));
    ASSERT_TRUE(testing_support::waitForFrame(view_->window()));
  }
  void resize(int width) {
    view_->window()->resize(width, 800);
    // The window takes its size on a later turn of the event loop; its rows are placed after that.
    ASSERT_TRUE(waitUntil([&] { return view_->root()->width() == width; }, 10s)) << view_->root()->width();
    ASSERT_TRUE(testing_support::waitForFrame(view_->window()));
  }
  // Sends a message as a live event. The organization has to be set on the event itself, and the
  // event loop is run once so that the list and the view catch up before the caller checks them.
  void deliver(const MessageEntity& message) {
    auto event = std::make_shared<MessageEventEntity>(message.id, EventType::message, message, QStringList());
    event->organizationId = kMessengerViewOrganization;
    Q_EMIT polling_->messageEventsStream(event);
    QCoreApplication::processEvents();
  }
  QQuickItem* item(const char* name) { return view_->find<QQuickItem>(QString::fromLatin1(name)); }
  // Tells whether an item can really be seen. In Qt Quick an item with zero opacity still counts
  // as visible, so the item and all its parents are checked for opacity as well. An item that is
  // not found counts as not shown.
  bool shown(const char* name) {
    QQuickItem* i = item(name);
    if (!i || !i->isVisible()) return false;
    for (QQuickItem* p = i; p; p = p->parentItem()) {
      if (!p->isVisible() || p->opacity() == 0) return false;
    }
    return true;
  }

  QTemporaryDir folder_;
  std::optional<qint64> savedOrganization_;
  std::shared_ptr<MultiPollingService> polling_;
  std::shared_ptr<MessengerCubit> messenger_;
  std::shared_ptr<TestProfileCubit> profile_;
  std::shared_ptr<TestAuthCubit> auth_;
  std::shared_ptr<RecordingOpenChat> opener_;
  std::unique_ptr<QmlView> view_;
  // Taken from the view's root object and not owned here: it is null until the view has been
  // loaded, and must not be used once view_ is reset.
  MessengerViewState* state_ = nullptr;
};

}  // namespace

TEST(MessengerViewRules, AppBarTitleAndLeadingIcon) {
  struct Title {
    bool connecting, wide;
    int folder;
    bool topicsOpen;
    const char* kind;
  };
  // The rows give the order of precedence. Connecting wins over all else. On a wide window a
  // chosen folder gives the title, here folder 1; folder 0 gives the general one. On a narrow
  // window the open topics decide, even with folder 3 chosen.
  for (const Title& c : std::initializer_list<Title>{{true, true, 2, false, "connecting"},
                                                     {true, false, 0, true, "connecting"},
                                                     {false, true, 1, false, "folder"},
                                                     {false, true, 0, true, "chatsAndChannels"},
                                                     {false, false, 3, true, "chat"},
                                                     {false, false, 0, false, "messenger"}}) {
    EXPECT_EQ(MessengerViewState::appBarTitleKind(c.connecting, c.wide, c.folder, c.topicsOpen), c.kind) << c.kind;
  }
  struct Leading {
    bool open;
    qreal progress;
    bool back;
    qreal turn;
  };
  // With the topics open, the back icon is kept up to and including a progress of 0.25 and is gone
  // at 0.26. The turn follows the progress but is held between 0 and 0.5, so 0.9 gives 0.5 and -1
  // gives 0. With the topics closed the progress has no effect.
  for (const Leading& c : std::initializer_list<Leading>{{true, 0, true, 0},
                                                         {true, 0.25, true, 0.25},
                                                         {true, 0.26, false, 0.26},
                                                         {true, 0.5, false, 0.5},
                                                         {true, 0.9, false, 0.5},
                                                         {true, -1, true, 0},
                                                         {false, 0.1, false, 0}}) {
    EXPECT_EQ(MessengerViewState::leadingShowsBack(c.open, c.progress), c.back) << c.progress;
    EXPECT_DOUBLE_EQ(MessengerViewState::leadingTurnFor(c.open, c.progress), c.turn) << c.progress;
  }
}

TEST(MessengerViewRules, CreateChatMenuPlacement) {
  struct Case {
    QPointF tap;
    qreal w, h;
    qreal left;
    bool down;
    qreal edge;  // top when down, bottom otherwise
  };
  // The menu opens upwards when there is too little room below the tap, and then its bottom edge
  // is given as the distance from the window's bottom: 800 - 700 = 100. Near the right edge the
  // left side is held at the width minus 268, so 1300 gives 1032. For a width of 200 that would be
  // -68, so the left margin of 8 is used.
  for (const Case& c : std::initializer_list<Case>{
           {{100, 700}, 1300, 800, 100, false, 100},  // 100 px above the bottom: upwards
           {{100, 500}, 1300, 800, 100, true, 500},   // 300 px above: downwards
           {{1295, 100}, 1300, 800, 1300 - 268, true, 100},  // 5 px from the right edge
           {{2, 100}, 1300, 800, 8, true, 100},
           {{150, 100}, 200, 800, 8, true, 100},  // narrower than 276: the left margin wins
       }) {
    const auto p = MessengerViewState::createChatMenuPlacement(c.tap, c.w, c.h);
    EXPECT_DOUBLE_EQ(p.left, c.left) << c.tap.x() << "," << c.tap.y();
    EXPECT_EQ(p.opensDown, c.down);
    // Only the edge that matters for the direction is compared: top when the menu opens down,
    // bottom when it opens up.
    EXPECT_DOUBLE_EQ(c.down ? p.top : p.bottom, c.edge);
  }
}

TEST_F(MessengerViewTest, NothingLoadsUntilSignedIn) {
  // The shell builds the home under the sign-in form.
  auth_->setAuthorized(false);
  // Built by hand instead of with open(), which waits for the first load and would time out here.
  view_ = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/messenger/view/Messenger.qml")),
                                    QSize(1300, 800));
  ASSERT_TRUE(view_->load()) << view_->errors().toStdString();
  state_ = view_->root()->property("viewState").value<MessengerViewState*>();
  ASSERT_NE(state_, nullptr);
  // Gives a load started by mistake the chance to show itself; without this the next checks would
  // pass too early.
  ASSERT_TRUE(testing_support::drainEvents());
  // A load begun would show as connecting until it is ready.
  EXPECT_FALSE(state_->showsConnecting()) << "the first load began signed out";
  EXPECT_FALSE(state_->ready()) << "the first load ran signed out";
  EXPECT_TRUE(shown("messengerProgress"));

  auth_->setAuthorized(true);
  ASSERT_TRUE(waitUntil([&] { return state_->ready(); }, 10s)) << "the sign-in did not start the first load";
  EXPECT_FALSE(shown("messengerProgress"));
}

TEST_F(MessengerViewTest, AServerThatGivesNoAnswerShowsItsReasonAndRetryInsteadOfAnEmptyFolder) {
  // At first the folder is simply empty, which is the state the missing answer must be told apart
  // from.
  open(1280);
  EXPECT_TRUE(shown("folderIsEmpty"));
  EXPECT_FALSE(shown("noAnswerBanner"));
  // The selected organization's registration got no answer in time.
  Q_EMIT polling_->connectionStatusStream(
      ConnectionEntity{kMessengerViewOrganization, ConnectionStatus::connecting, QString(), true, false});
  ASSERT_TRUE(waitUntil([&] { return shown("noAnswerBanner"); }, 10s));
  EXPECT_FALSE(shown("folderIsEmpty"));
  EXPECT_EQ(item("noAnswerText")->property("text").toString(), "The server does not answer");
  EXPECT_EQ(testing_support::saveShots(view_->window(), LocaleSettings::instance(), QStringLiteral("messenger_no_answer"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
  // The pictures were taken at two widths, so the window is set back to the wide one before the
  // test goes on.
  resize(1280);
  // Its chats, once they come, take the reason's place.
  deliver(channelMessage(1, 20, "general", "lunch"));
  EXPECT_TRUE(waitUntil([&] { return !shown("noAnswerBanner"); }, 10s));
}

// Checks the screen on both sides of the width limit, first at 1300 and then at 700, in one
// window, so that the change of layout is tested along with the layouts. The right pane names what
// it shows in its key: "chat:" with the chat id, or "members:" with the user ids.
TEST_F(MessengerViewTest, LayoutsSwitchAt768AndTheRightPaneFollowsTheSelection) {
  open(1300);
  QQuickItem* pane = item("listPane");
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(state_->wide());
  EXPECT_DOUBLE_EQ(pane->width(), 315);
  EXPECT_TRUE(shown("selectAnyChat"));
  EXPECT_TRUE(shown("myActivityDesktopSection"));
  EXPECT_TRUE(shown("folderIsEmpty"));
  EXPECT_EQ(view_->find<QObject>("messengerTitle")->property("text").toString(), "Chats and channels");

  // Chat 20 is a channel and chat 30 a direct chat; the steps below go back and forth between the
  // two kinds.
  deliver(channelMessage(1, 20, "general", "lunch"));
  deliver(directMessage(2, 30, 5));
  EXPECT_FALSE(shown("folderIsEmpty"));

  // A search that matches nothing empties the list.
  state_->onSearchChanged(QStringLiteral("zzz"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("folderIsEmpty"));
  state_->clearSearch();
  EXPECT_FALSE(shown("folderIsEmpty"));

  // Wide: a tap selects; the pane shows the chat's page, keyed by chat id.
  state_->chatTapped(30);
  auto* rightPane = view_->find<QObject>("rightPane");
  ASSERT_TRUE(waitUntil([&] { return rightPane->property("key").toString() == "chat:30"; }, 10s));
  EXPECT_FALSE(shown("selectAnyChat"));
  // The info panel opens beside the direct chat and follows the next chat picked,
  // whose own button then closes it with one press.
  auto* panel = qobject_cast<InfoPanelCubit*>(AppHolders::instance()->infoPanelCubit());
  ASSERT_NE(panel, nullptr);
  state_->toggleDmInfo();
  // The direct chat's panel is open at this point. Picking the channel next must turn it into the
  // channel's panel and keep it open, so that one press closes it.
  EXPECT_EQ(panel->status(), InfoPanelStatus::dmInfo);
  state_->chatTapped(20);
  ASSERT_TRUE(waitUntil([&] { return rightPane->property("key").toString() == "chat:20"; }, 10s));
  EXPECT_EQ(panel->status(), InfoPanelStatus::channelInfo);
  EXPECT_TRUE(state_->infoPanelOpen());
  state_->toggleChannelInfo();
  EXPECT_EQ(panel->status(), InfoPanelStatus::closed);
  auto* page = rightPane->property("item").value<QObject*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->property("screenName").toString(), "ChannelChat");
  // Channel 120 is chat 20 plus the 100 that channelMessage() adds.
  EXPECT_EQ(page->property("channelId").toLongLong(), 120);
  // Another topic of the same channel updates the page instead of replacing it.
  messenger_->selectChat(messenger_->state().selectedChat.value(), QStringLiteral("lunch"));
  QCoreApplication::processEvents();
  EXPECT_EQ(rightPane->property("item").value<QObject*>(), page);
  EXPECT_EQ(page->property("topicName").toString(), "lunch");

  // A conversation opened from a member set, without a chat entry.
  await(messenger_->createEmptyChat(OrderedIdSet{5, 6}));
  ASSERT_TRUE(waitUntil([&] { return rightPane->property("key").toString() == "members:5,6"; }, 10s));
  EXPECT_EQ(rightPane->property("item").value<QObject*>()->property("screenName").toString(), "Chat");
  // Closing a chat picked after it leaves the pane empty: the member set's page does not come back.
  state_->chatTapped(30);
  ASSERT_TRUE(waitUntil([&] { return rightPane->property("key").toString() == "chat:30"; }, 10s));
  // Both the selected chat and the earlier member set have to be forgotten; if the set were kept,
  // the pane would fall back to "members:5,6" here.
  messenger_->unselectChat();
  EXPECT_TRUE(waitUntil([&] { return shown("selectAnyChat"); }, 10s)) << rightPane->property("key").toString().toStdString();
  // Closing the member set's page itself empties the pane too.
  await(messenger_->createEmptyChat(OrderedIdSet{5, 6}));
  ASSERT_TRUE(waitUntil([&] { return rightPane->property("key").toString() == "members:5,6"; }, 10s));
  messenger_->unselectChat();
  EXPECT_TRUE(waitUntil([&] { return shown("selectAnyChat"); }, 10s)) << rightPane->property("key").toString().toStdString();

  // Narrow: the list pane alone, as wide as the window, no right pane.
  resize(700);
  EXPECT_FALSE(state_->wide());
  // The list pane gives up its fixed width of 315 and takes the whole window.
  EXPECT_DOUBLE_EQ(pane->width(), 700);
  EXPECT_FALSE(shown("selectAnyChat"));
  EXPECT_FALSE(shown("myActivityDesktopSection"));
  EXPECT_TRUE(shown("leadingButton"));
  EXPECT_EQ(view_->find<QObject>("messengerTitle")->property("text").toString(), "Messenger");
  // The title has room beside it: it is never cut, in either language.
  for (AppLocale language : {AppLocale::ru, AppLocale::en}) {
    LocaleSettings::instance().setLocale(language);
    ASSERT_TRUE(testing_support::waitForFrame(view_->window()));
    EXPECT_FALSE(view_->find<QObject>("messengerTitle")->property("truncated").toBool());
  }

  // Narrow: a channel opens the topics sheet, a direct chat opens its conversation.
  state_->chatTapped(20);
  EXPECT_TRUE(state_->isTopicsOpen());
  EXPECT_TRUE(state_->leadingIsBack());
  // Handling back returns true when it had a sheet to close. The second call returns false, as
  // there is nothing left to close and the step back belongs to someone else.
  EXPECT_TRUE(state_->handleBack());
  EXPECT_FALSE(state_->isTopicsOpen());
  EXPECT_FALSE(state_->handleBack());
  // A search closes the sheet: it would cover the chats found.
  state_->chatTapped(20);
  ASSERT_TRUE(state_->isTopicsOpen());
  state_->onSearchChanged(QStringLiteral("gen"));
  EXPECT_FALSE(state_->isTopicsOpen());
  state_->clearSearch();
  state_->chatTapped(30);
  // Exactly one request: the taps on channel 20 opened the topics sheet and asked for no
  // conversation.
  ASSERT_EQ(opener_->requests.size(), 1);
  EXPECT_EQ(opener_->requests[0].id, 30);
  EXPECT_EQ(opener_->requests[0].userIds, (QList<qint64>{5, kSelf}));
}

// The narrow topics sheet leaves 70 px of the list in sight and follows a swipe.
TEST_F(MessengerViewTest, TheNarrowTopicsSheetLeavesTheStripInSightAndFollowsTheFinger) {
  open(420);
  deliver(channelMessage(1, 20, "general", "lunch"));
  QQuickItem* sheet = item("topicsSheet");
  ASSERT_NE(sheet, nullptr);
  // Measured in the window's coordinates, so it takes in the sheet's own movement and that of its
  // parents.
  const auto left = [&] { return sheet->mapToScene(QPointF(0, 0)).x(); };
  // The sheet moves with an animation, so its place is waited for, with half a pixel of tolerance.
  const auto settled = [&](qreal x) { return waitUntil([&] { return std::abs(left() - x) < 0.5; }, 10s); };

  state_->chatTapped(20);
  ASSERT_TRUE(state_->isTopicsOpen());
  // The sheet is 350 px wide, so half of it is 175 px: the swipe of 100 below falls short of that
  // and the swipe of 200 goes past it.
  EXPECT_DOUBLE_EQ(sheet->width(), 420 - 70);
  ASSERT_TRUE(settled(70)) << left();
  EXPECT_TRUE(shown("topicsListView"));

  // The sheet moves with the finger; let go before half its width it springs back.
  QWindow* window = view_->window();
  const int y = 300;
  // Drags from x = 150 in ten steps, 16 ms apart. With release false the button is still down on
  // return, so the test can look at the sheet in the middle of the drag and must release it
  // itself.
  const auto swipe = [&](int distance, bool release) {
    QPoint at(150, y);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    for (int step = 1; step <= 10; ++step) {
      at = QPoint(150 + distance * step / 10, y);
      QTest::mouseMove(window, at, 16);
    }
    if (release) QTest::mouseRelease(window, Qt::LeftButton, {}, at);
  };
  swipe(100, false);
  // The sheet follows the pointer only roughly, so 12 px of difference are allowed.
  EXPECT_NEAR(left(), 70 + 100, 12);
  EXPECT_GT(state_->topicsDismissProgress(), 0.2);
  // Released where the drag stopped, 150 + 100 = 250; a release elsewhere would add to the
  // distance.
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, y));
  EXPECT_TRUE(settled(70)) << left();
  EXPECT_TRUE(state_->isTopicsOpen());
  EXPECT_DOUBLE_EQ(state_->topicsDismissProgress(), 0);

  // Past half it closes and slides out from where it was let go.
  swipe(200, true);
  EXPECT_FALSE(state_->isTopicsOpen());
  // Shows that the slide starts near the 200 px where the finger left off, and that the sheet did
  // not first jump back to its place at 70.
  EXPECT_GE(left(), 70 + 150);
  // The sheet counts as closed at once, but its item is hidden only when the slide has ended.
  EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }, 10s));

  // Opened again it starts in place.
  state_->chatTapped(20);
  EXPECT_TRUE(settled(70)) << left();
}

TEST_F(MessengerViewTest, SearchRowHidesOnScrollDownAndReturnsOnScrollUp) {
  open(1300);
  QQuickItem* row = item("searchRow");
  ASSERT_NE(row, nullptr);
  // The full height is kept to check later that the row comes back to exactly this size.
  const qreal natural = row->height();
  EXPECT_GT(natural, 30);

  // A positive distance means scrolling down and hides the row; a negative one, however small,
  // brings it back.
  state_->onUserScroll(40);
  EXPECT_FALSE(state_->isSearchVisible());
  EXPECT_EQ(row->opacity(), 0);  // invisible at once
  // The row fades out at once but gives up its space gradually, so the height is waited for.
  EXPECT_TRUE(waitUntil([&] { return row->height() == 0; }, 10s));
  state_->onUserScroll(10);  // further down: nothing changes
  EXPECT_FALSE(state_->isSearchVisible());

  state_->onUserScroll(-5);
  EXPECT_TRUE(state_->isSearchVisible());
  EXPECT_TRUE(waitUntil([&] { return row->height() == natural && row->opacity() == 1; }, 10s));

  // Typing shows the clear button in place of the search icon; clearing empties field and filter.
  auto* field = view_->find<QQuickItem>("searchField");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(shown("searchIconEnd"));
  // Key presses reach the field only when the window is active and the field has the focus, so
  // both are asked for and waited for.
  view_->window()->requestActivate();
  field->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 10s));
  QTest::keyClick(view_->window(), Qt::Key_A);
  EXPECT_EQ(state_->searchQuery(), "a");
  EXPECT_TRUE(shown("clearSearch"));
  EXPECT_FALSE(shown("searchIconEnd"));
  state_->clearSearch();
  EXPECT_EQ(field->property("text").toString(), "");
  // No filter at all is different from a filter that found nothing: an empty optional shows the
  // whole list, an empty result the empty folder.
  EXPECT_FALSE(messenger_->state().filteredChats.has_value());
}

TEST_F(MessengerViewTest, SavingWithoutADragEndsPinOrderingWithoutARequest) {
  open(1300);
  // Starts ordering the pins of folder 0. The cubit here has no use cases to save with, so the
  // mode has to end without reaching for one.
  state_->handleOrderPinning(0);
  EXPECT_TRUE(state_->isPinOrdering());
  EXPECT_TRUE(shown("savePinOrder"));
  await(state_->savePinnedChatOrderTask());
  EXPECT_FALSE(state_->isPinOrdering());
  EXPECT_FALSE(state_->isSavingPinOrder());
  EXPECT_FALSE(shown("savePinOrder"));
}

TEST_F(MessengerViewTest, CreateChatMenuOpensAtTheTap) {
  open(1300);
  auto* button = item("createChatWide");
  ASSERT_NE(button, nullptr);
  // Mouse events take window coordinates, so the middle of the button is mapped to the scene. The
  // same point is where the menu is expected.
  const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
  QTest::mousePress(view_->window(), Qt::LeftButton, {}, centre.toPoint());
  QTest::mouseRelease(view_->window(), Qt::LeftButton, {}, centre.toPoint());
  QQuickItem* card = nullptr;
  // The menu is created on demand under the window's content item and not inside the screen, so it
  // is looked for there.
  ASSERT_TRUE(waitUntil([&] { return (card = view_->window()->contentItem()->findChild<QQuickItem*>("overlayCard")) != nullptr; }, 10s));
  // The card is placed once it has been laid out.
  EXPECT_TRUE(waitUntil([&] { return card->x() == std::round(centre.x()) && card->y() == std::round(centre.y()); }, 10s));
  EXPECT_DOUBLE_EQ(card->x(), std::round(centre.x()) );
  // The card is placed on whole pixels, hence the rounding of the tap point.
  EXPECT_DOUBLE_EQ(card->y(), std::round(centre.y()));
  // A press outside closes it.
  QTest::mouseClick(view_->window(), Qt::LeftButton, {}, QPoint(1000, 700));
  EXPECT_TRUE(waitUntil([&] { return view_->window()->contentItem()->findChild<QQuickItem*>("overlayCard") == nullptr; }, 10s));
}

TEST_F(MessengerViewTest, TheMentionCountFollowsLiveMessagesAndReads) {
  open(1200);
  auto* activity = view_->root()->findChild<MyActivityState*>();
  ASSERT_NE(activity, nullptr);
  struct Step {
    qint64 id;
    QStringList flags;
    int mentions;
  };
  // Only a message that is both mentioned and unread counts: 1 does, 2 is already read, 3 has no
  // mention, and 4 makes it two.
  for (const Step& step : std::initializer_list<Step>{{1, {"mentioned"}, 1},
                                                      {2, {"read", "mentioned"}, 1},
                                                      {3, {}, 1},
                                                      {4, {"mentioned"}, 2}}) {
    // The flags are given with the event. The message itself always says "read", so the count can
    // be right only if it is made from the event's flags.
    auto event = std::make_shared<MessageEventEntity>(step.id, EventType::message,
                                                      channelMessage(step.id, 20, "general", "lunch"), step.flags);
    event->organizationId = kMessengerViewOrganization;
    Q_EMIT polling_->messageEventsStream(event);
    QCoreApplication::processEvents();
    EXPECT_EQ(activity->mentionsUnreadCount(), step.mentions) << step.id;
  }
  // Reading a mention counts it out; marking it unread again counts it in.
  for (const auto& [op, mentions] : {std::pair{UpdateMessageFlagsOp::add, 1}, std::pair{UpdateMessageFlagsOp::remove, 2}}) {
    auto read = std::make_shared<UpdateMessageFlagsEventEntity>(9, EventType::updateMessageFlags, op, MessageFlag::read,
                                                                QList<qint64>{4}, false);
    read->organizationId = kMessengerViewOrganization;
    Q_EMIT polling_->messageFlagsEventsStream(read);
    QCoreApplication::processEvents();
    EXPECT_EQ(activity->mentionsUnreadCount(), mentions);
  }
}

TEST_F(MessengerViewTest, MyActivityOpensBesideTheListAbove1024AndAsPagesBelow) {
  open(1200);
  auto* activity = view_->root()->findChild<MyActivityState*>();
  ASSERT_NE(activity, nullptr);
  QList<QPair<QString, QVariantMap>> pushed;
  // Takes the place of the app's navigation, so pages that would be pushed are collected with
  // their parameters. While the window is wide the list has to stay empty.
  activity->setNavigator([&](const QString& name, const QVariantMap& params) { pushed.append({name, params}); });

  // Counts: mentions unmuted, drafts muted.
  EXPECT_EQ(activity->mentionsUnreadCount(), 0);
  activity->open(MyActivityState::Mentions);
  EXPECT_EQ(messenger_->state().openedSection, OpenedSection::mentions);
  EXPECT_TRUE(waitUntil([&] { return view_->find<QObject>("rightPane")->property("key").toString() == "mentions"; }, 10s));
  activity->open(MyActivityState::Drafts);
  EXPECT_EQ(messenger_->state().openedSection, OpenedSection::drafts);
  EXPECT_TRUE(pushed.isEmpty());

  // Each list's page is loaded in the pane beside the list.
  const std::pair<int, const char*> pages[] = {{MyActivityState::Starred, "starredPage"},
                                               {MyActivityState::Mentions, "mentionsPage"},
                                               {MyActivityState::Reactions, "reactionsPage"},
                                               {MyActivityState::Drafts, "draftsPage"}};
  for (const auto& [entry, page] : pages) {
    activity->open(entry);
    // Only the shown page's entry is marked.
    EXPECT_EQ(activity->shownEntry(), entry);
    // The pane loads its page after the section has changed, so the page is waited for by its
    // object name. The item may be null in between.
    EXPECT_TRUE(waitUntil(
        [&] {
          const auto* pane = view_->find<QObject>("rightPane");
          const auto* item = pane->property("item").value<QObject*>();
          return item && item->objectName() == page;
        },
        2s))
        << page;
  }
  EXPECT_TRUE(pushed.isEmpty());

  // Favorite waits for the user, then opens the self chat beside the list.
  activity->open(MyActivityState::Favorite);
  // Without a known user there is no one to open the chat with, so the first press does nothing,
  // and it is not carried out later either: the test presses again.
  EXPECT_TRUE(opener_->requests.isEmpty());
  profile_->setUser(kSelf);
  activity->open(MyActivityState::Favorite);
  ASSERT_EQ(opener_->requests.size(), 1);
  // No chat entry is known for the user alone, so the request has the id -1 and the conversation
  // is found by its single member.
  EXPECT_EQ(opener_->requests[0].id, -1);
  EXPECT_EQ(opener_->requests[0].userIds, QList<qint64>{kSelf});

  // At 900 the window is under the 1024 limit but still shows the list and the right pane; only my
  // activity changes over to pages of its own.
  resize(900);
  // The entries are opened by number, and the routes checked below give their order: starred,
  // mentions, reactions, drafts.
  for (int entry : {1, 2, 3, 4}) activity->open(entry);
  ASSERT_EQ(pushed.size(), 4);
  EXPECT_EQ(pushed[0].first, "/starred");
  EXPECT_EQ(pushed[1].first, "/mentions");
  EXPECT_EQ(pushed[2].first, "/reactions");
  EXPECT_EQ(pushed[3].first, "/drafts");
  // The desktop block still opens Favorite beside the list; the page's list pushes "/chat".
  activity->open(MyActivityState::Favorite);
  EXPECT_EQ(opener_->requests.size(), 2);
  // From here on the state acts as the list on its own page, where Favorite is pushed as a route
  // like the others and no longer goes to the opener.
  activity->setInList(true);
  activity->open(MyActivityState::Favorite);
  ASSERT_EQ(pushed.size(), 5);
  EXPECT_EQ(pushed[4].first, "/chat");
  EXPECT_EQ(pushed[4].second.value("chatId").toString(), "-1");
  EXPECT_EQ(pushed[4].second.value("userId").toString(), QString::number(kSelf));
}

// "All" and one folder of the user's, for the pictures' badges.
class ShotFolders : public FolderRepository {
 public:
  // Gives two folders, one of the system type "all" and one made by the user, for any organization
  // asked.
  QCoro::Task<QList<FolderEntity>> getFolders(qint64) override {
    QList<FolderEntity> folders;
    for (const auto& [uuid, type] : {std::pair{"all", FolderSystemType::all}, {"work", FolderSystemType::created}}) {
      FolderEntity folder;
      folder.uuid = QString::fromLatin1(uuid);
      folder.title = QStringLiteral("Work");
      folder.backgroundColor = QColor(0xFF2563EB);
      folder.systemType = type;
      folders.append(folder);
    }
    co_return folders;
  }
  // Taking the pictures never creates or changes a folder; a call would throw and show up as a
  // failure.
  QCoro::Task<FolderEntity> addFolder(CreateFolderEntity) override { throw std::runtime_error("unused"); }
  QCoro::Task<FolderEntity> updateFolder(UpdateFolderEntity) override { throw std::runtime_error("unused"); }
  QCoro::Task<> deleteFolder(DeleteFolderEntity) override { co_return; }
};

TEST_F(MessengerViewTest, Screenshots) {
  // Makes no checks of its own and writes files, so it runs only when a target folder is named in
  // the environment.
  if (qEnvironmentVariable("TAVREL_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
  // A holder with folders, so the badges show.
  messenger_->close();
  // Replaces the cubit from SetUp before the view is opened, since the view takes it from the
  // container. It is stored in messenger_ again, so deliver() feeds this one and TearDown closes
  // it.
  messenger_ = std::make_shared<MessengerCubit>(nullptr, std::make_shared<GetFoldersUseCase>(std::make_shared<ShotFolders>()),
                                                nullptr, nullptr, nullptr, nullptr, polling_, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Container::instance().unregister<MessengerCubit>();
  Container::instance().registerSingleton<MessengerCubit>(messenger_);
  open(1280);
  profile_->setUser(kSelf);
  LocaleSettings& locale = LocaleSettings::instance();
  const QString dir = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  // Saving a picture into a folder that does not exist would fail without notice, as the result of
  // save() is not checked.
  QDir().mkpath(dir);
  // The keyring could not be read at start: no chats, the banner with its button.
  auth_->setKeyringLocked(true);
  for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
    locale.setLocale(language);
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      testing_support::waitForTheme();
      for (int width : {1280, 420}) {
        resize(width);
        // A fixed pause lets animations finish, so the pictures do not show half-moved items.
        QTest::qWait(300);
        view_->window()->grabWindow().save(QStringLiteral("%1/messenger_keyring_%2_%3_%4.png")
                                               .arg(dir, dark ? "dark" : "light", QString::number(width),
                                                    language == AppLocale::ru ? "ru" : "en"));
      }
    }
  }
  // Unlocked again before the messages are sent, so the second round of pictures shows chats and
  // no banner.
  auth_->setKeyringLocked(false);
  resize(1280);
  deliver(channelMessage(1, 20, "general", "lunch"));
  deliver(directMessage(2, 30, 5));
  for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
    locale.setLocale(language);
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      testing_support::waitForTheme();
      for (int width : {1280, 420}) {
        resize(width);
        QTest::qWait(300);
        view_->window()->grabWindow().save(QStringLiteral("%1/messenger_%2_%3_%4.png")
                                               .arg(dir, dark ? "dark" : "light", QString::number(width),
                                                    language == AppLocale::ru ? "ru" : "en"));
      }
      // Narrow, with a search typed: the badges stay those of the folders.
      item("searchField")->setProperty("text", QStringLiteral("gen"));
      state_->onSearchChanged(QStringLiteral("gen"));
      QTest::qWait(300);
      view_->window()->grabWindow().save(QStringLiteral("%1/messenger_%2_420_search_%3.png")
                                             .arg(dir, dark ? "dark" : "light", language == AppLocale::ru ? "ru" : "en"));
      // The filter is taken off before the next picture, which sets a search of its own.
      state_->clearSearch();
      // Wide again, with my activity unfolded and a search typed.
      resize(1280);
      // The section exists only in the wide layout, so it is unfolded after the resize. It is
      // folded again below, so that each language and theme starts from the same screen.
      item("myActivityDesktopSection")->setProperty("isExpanded", true);
      item("searchField")->setProperty("text", QStringLiteral("o"));
      state_->onSearchChanged(QStringLiteral("o"));
      QTest::qWait(300);
      view_->window()->grabWindow().save(QStringLiteral("%1/messenger_%2_1280_open_%3.png")
                                             .arg(dir, dark ? "dark" : "light", language == AppLocale::ru ? "ru" : "en"));
      item("myActivityDesktopSection")->setProperty("isExpanded", false);
      state_->clearSearch();
      // The starred list beside the chat list.
      auto* activity = view_->root()->findChild<MyActivityState*>();
      activity->open(MyActivityState::Starred);
      QTest::qWait(600);
      view_->window()->grabWindow().save(QStringLiteral("%1/messenger_%2_1280_starred_%3.png")
                                             .arg(dir, dark ? "dark" : "light", language == AppLocale::ru ? "ru" : "en"));
      // Leaves the starred list, which would otherwise still fill the right pane in the next
      // theme's or language's pictures.
      messenger_->openSection(OpenedSection::chat);
    }
  }
  // The locale is shared by the whole process, and other tests compare English texts.
  locale.setLocale(AppLocale::en);
}
