// The conversation screens over fake holders: the title's cases, the body's
// states, the whole channel, topic and channel switches, Shift+N, Escape,
// dropped files, and pictures in both themes, widths and languages.

#include "core/config/theme/theme.h"
#include "core/network/http_exception.h"
#include "core/dependency_injection/container.h"
#include "core/utils/freed_memory.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_view_state.h"
#include "features/chat/chat_view_state.h"
#include "features/messages/chat_context_menu_overlay.h"
#include "features/messages/messages_select_cubit.h"
#include "features/profile/profile_cubit.h"
#include "i18n/locale_settings.h"
#include "navigation/navigation_qml.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include "../forward_message/forward_fakes.h"
#include "conversation_fakes.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace conversation_testing;
using forward_testing::SettableMessenger;
using testing_support::QmlView;

namespace {

// Upload requests wait until the test ends; the test looks at what was started.
class HeldUploads : public FakeMessagesRepository {
 public:
  // Filled before the refusal is looked at, so refused uploads are listed too.
  QList<UploadFileRequestEntity> uploads;
  // One gate serves all uploads, unlike the page requests, which have one each.
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  // The server's refusal of every upload, when set.
  std::optional<HttpException> refusal;
  QCoro::Task<UploadFileResponseEntity> uploadFile(UploadFileRequestEntity request, std::shared_ptr<CancelToken>,
                                                   ProgressCallback) override {
    uploads.append(request);
    if (refusal) throw *refusal;
    // A copy in the coroutine's frame keeps the gate alive for the whole wait, whatever happens to
    // the member.
    const std::shared_ptr<Gate> held = gate;
    co_await held->wait();
    co_return UploadFileResponseEntity{};
  }
};

// Opens the cubit's own emitState to tests, so a state can be put in without the requests that
// would lead to it. Constructors are inherited, so it is built just like Base.
template <class Base>
class Settable : public Base {
 public:
  using Base::Base;
  template <class S>
  void set(S next) {
    // The base depends on a template parameter, so emitState is found only through this->.
    this->emitState(std::move(next));
  }
};

class SettableProfile : public ProfileCubit {
 public:
  // Has no use cases behind it: the profile is whatever set() puts in.
  SettableProfile() : ProfileCubit(nullptr, nullptr, nullptr, nullptr) {}
  void set(ProfileState next) { emitState(std::move(next)); }
};

DmUserEntity dmUser(qint64 id, const QString& name) {
  DmUserEntity u;
  // Assigns just the UserEntity part, which fills id, email and the bot flag from user(), and
  // leaves the fields DmUserEntity adds at their defaults. The name is replaced afterwards.
  static_cast<UserEntity&>(u) = user(id);
  u.fullName = name;
  return u;
}

// Puts holders over fake repositories into the process-wide container and loads a real page on top
// of them. A test sets its answers and states, calls open(), waits with settled() and then looks
// items up by object name. The holders belong to the fixture and not to the view, so they keep
// their state when a test drops one page and opens another.
class ConversationViews : public ::testing::Test {
 protected:
  void SetUp() override {
    registerNavigationQmlTypes();
    // The container and AppHolders are shared by the whole process, so both are emptied before
    // this test's holders go in.
    Container::instance().reset();
    AppHolders::instance()->reset();
    // Must come before any use case is made: they take the repository as it is then, and uploads
    // would otherwise reach the base class, whose uploadFile throws.
    fakes.messages = uploadsRepo;
    // Built by hand because Holders::chat() returns a plain ChatCubit without set(). The arguments
    // follow the same order as there.
    chat = std::shared_ptr<Settable<ChatCubit>>(new Settable<ChatCubit>(
        fakes.polling, std::make_shared<GetMessagesUseCase>(fakes.messages),
        std::make_shared<SendMessageUseCase>(fakes.messages), std::make_shared<UpdateMessagesFlagsUseCase>(fakes.messages),
        std::make_shared<GetUserByIdUseCase>(fakes.users), std::make_shared<GetUserPresenceUseCase>(fakes.users),
        std::make_shared<UploadFileUseCase>(fakes.messages), std::make_shared<UpdateMessageUseCase>(fakes.messages),
        std::make_shared<GetUsersUseCase>(fakes.users)));
    channel = std::shared_ptr<ChannelChatCubit>(fakes.channel().release());
    // Makes user 1 oneself, which the sender ids and the "oneself" title case count on.
    profile->set(ProfileState{user(1)});
    auto& c = Container::instance();
    // Registered as ChatCubit, not as the Settable around it, so a lookup by the cubit's own type
    // finds it. The messenger and the profile are cast for the same reason.
    c.registerSingleton<ChatCubit>(std::static_pointer_cast<ChatCubit>(chat));
    c.registerSingleton<ChannelChatCubit>(channel);
    c.registerSingleton<MessagesSelectCubit>(select);
    c.registerSingleton<MessengerCubit>(std::static_pointer_cast<MessengerCubit>(messenger));
    c.registerSingleton<ProfileCubit>(std::static_pointer_cast<ProfileCubit>(profile));
  }
  void TearDown() override {
    // The page goes first, so answers let go below have no items left to change.
    view.reset();
    fakes.users->release();
    for (auto& g : fakes.messages->gates) g->open = true;
    uploadsRepo->gate->open = true;
    // The held answers go on before the holders go.
    EXPECT_TRUE(testing_support::waitUntil([&] {
      // Sums the coroutines still polling at the upload gate and at each page and user gate.
      // Opening a gate is not enough, since a waiter notices it only at its next 2 ms turn, and it
      // still uses the repositories and cubits then.
      int held = uploadsRepo->gate->waiting;
      for (const auto& g : fakes.messages->gates) held += g->waiting;
      for (const auto& g : fakes.users->gates) held += g->waiting;
      return held == 0;
    }));
    EXPECT_TRUE(testing_support::drainEvents());
    // Locale and theme are global as well, and tests here change them, so both go back to English
    // and light.
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
    AppHolders::instance()->reset();
    Container::instance().reset();
  }

  // Loads the page `screen` ("Chat" or "ChannelChat") with these properties.
  void open(const QString& screen, const QString& properties, QSize size = {1280, 800}) {
    // Each call writes the same file anew. The ASSERT macros need a function returning void, so
    // the results are left in view and page. A test that opens a second page resets view first;
    // otherwise the new page would be loaded while the old one still lives on the same holders.
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The page fills a host rectangle, with a margin of 4 only when wider than 768, and the snack
    // bars lie over it. Both texts go into one arg() call, so a percent sign with a digit inside
    // the properties is not taken for a place to fill.
    file.write(QStringLiteral("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.style.scaffoldBackground\n"
                              "  property alias page: page\n  %1 { id: page; objectName: \"page\"; anchors.fill: parent; "
                              "anchors.margins: width > 768 ? 4 : 0; %2 }\n"
                              "  SnackBarHost { anchors.fill: parent; z: 10 }\n}\n")
                   .arg(screen, properties)
                   .toUtf8());
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    // Key presses and visibility checks need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    page = view->find<QQuickItem>(QStringLiteral("page"));
    ASSERT_NE(page, nullptr);
  }

  // Finds items through QObject parents and takes the first visible one. A null result means
  // either hidden or not there at all. A hidden parent makes an item count as hidden too.
  QQuickItem* shown(const QString& name) {
    for (QQuickItem* item : view->root()->findChildren<QQuickItem*>(name)) {
      if (item->isVisible()) return item;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    QQuickItem* item = shown(name);
    // The marker text keeps a hidden item apart from a visible one whose text is empty.
    return item ? item->property("text").toString() : QStringLiteral("<hidden>");
  }
  // Belongs to the current page, so it has to be asked for again after each open().
  ChatViewState* chatState() { return page->property("viewState").value<ChatViewState*>(); }
  ChannelChatViewState* channelState() { return page->property("viewState").value<ChannelChatViewState*>(); }
  bool settled(ConversationViewState* s) {
    // An error or an empty body counts as settled too; a test that needs one certain state must
    // check for it afterwards. Gives up after 10 seconds.
    return QTest::qWaitFor([s] { return s->bodyState() != ConversationViewState::Waiting; }, 10000);
  }

  // Members are destroyed from the last to the first, so the holders go before fakes, which then
  // restores the selected organization.
  QTemporaryDir dir;
  Holders fakes;
  std::shared_ptr<HeldUploads> uploadsRepo = std::make_shared<HeldUploads>();
  std::shared_ptr<Settable<ChatCubit>> chat;
  std::shared_ptr<ChannelChatCubit> channel;
  std::shared_ptr<MessagesSelectCubit> select = std::make_shared<MessagesSelectCubit>();
  std::shared_ptr<SettableMessenger> messenger = std::make_shared<SettableMessenger>();
  std::shared_ptr<SettableProfile> profile = std::make_shared<SettableProfile>();
  std::unique_ptr<QmlView> view;
  // Owned by view, so it is valid only until view is reset; open() points it at the new page.
  QQuickItem* page = nullptr;
};

// Chat 2 and channel 7 are the ids the tests give the page, which is how the page finds this
// entry. It is named "design" here while the users repository says "channel7", so a test can tell
// which of the two a title came from.
ChatEntity channelEntry(std::optional<QList<TopicEntity>> topics) {
  ChatEntity c = forward_testing::chat(2, QStringLiteral("design"), ChatType::channel);
  c.channelId = 7;
  c.topics = std::move(topics);
  return c;
}

TopicEntity topic(const QString& name, bool unread, bool muted = false) {
  TopicEntity t = TopicEntity::newTopic(name);
  // One unread id is enough to make the topic unread; the number itself has no meaning.
  if (unread) t.unreadMessages.insert(100);
  if (muted) t.visibilityPolicy = TopicVisibilityPolicy::muted;
  return t;
}

}  // namespace

// Puts one state after another into the same open page and reads the title's two lines after each,
// so a case also shows that nothing of the one before it stays.
TEST_F(ConversationViews, TheChatTitleShowsLoadingGroupAndDirectCasesInTheirOrder) {
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 40; userIds: [1, 2]"));
  ASSERT_TRUE(settled(chatState()));
  const QDateTime now = QDateTime::currentDateTime();
  // Pins the page's clock to the moment the timestamps are counted from. Otherwise a slow run
  // could push a case over a limit of its wording.
  chatState()->setClock([now] { return now; });

  struct Case {
    const char* name;
    std::function<void(ChatState&)> change;
    const char* title;     // "" while loading
    const char* subtitle;  // "<hidden>" when the line is not shown
  };
  // The returned function copies its captures, because the parameters are gone by the time a case
  // is run.
  const auto direct = [](qint64 id, PresenceStatus status, qint64 timestamp, bool bot = false) {
    return [=](ChatState& s) {
      DmUserEntity u = dmUser(id, QStringLiteral("Anna"));
      u.presenceStatus = status;
      u.presenceTimestamp = timestamp;
      u.isBot = bot;
      s.userEntity = u;
    };
  };
  // Timestamps are in seconds. For "hours ago" the distance is 3 * 3600 + 60 = 10860 seconds, one
  // minute past three hours, so the count is 3 and not at its edge.
  const qint64 secs = now.toSecsSinceEpoch();
  const std::vector<Case> cases = {
      {"loading", [](ChatState&) {}, "", "Online"},
      {"online", direct(2, PresenceStatus::active, secs), "Anna", "Online"},
      {"just now", direct(2, PresenceStatus::idle, secs - 20), "Anna", "was online just now"},
      {"hours ago", direct(2, PresenceStatus::offline, secs - 3 * 3600 - 60), "Anna", "was online 3 hours ago"},
      {"unknown presence", direct(2, PresenceStatus::idle, 0), "Anna", "<hidden>"},
      {"oneself", direct(1, PresenceStatus::active, secs), "Anna", "<hidden>"},
      {"bot", direct(2, PresenceStatus::idle, 0, true), "Anna", "Bot"},
      {"typing beats bot", [&](ChatState& s) {
         direct(2, PresenceStatus::active, secs, true)(s);
         s.typingId = 2;
       }, "Anna", "Typing"},
      {"group of three", [](ChatState& s) {
         s.groupUsers = QList<DmUserEntity>{dmUser(1, "Me"), dmUser(2, "Anna"), dmUser(3, "Boris")};
       }, "Me, Anna, Boris", "3 members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatState s = chat->state();
    // Clears the three fields the cases set; the rest of the state stays as the load left it.
    s.userEntity.reset();
    s.groupUsers.reset();
    s.typingId.reset();
    c.change(s);
    chat->set(s);
    QCoreApplication::processEvents();
    // An empty title stands for loading: the placeholder must show and the name must not, and the
    // other way round for the other cases.
    if (QString::fromLatin1(c.title).isEmpty()) {
      EXPECT_NE(shown(QStringLiteral("chatTitleLoading")), nullptr);
      EXPECT_EQ(shown(QStringLiteral("chatTitleName")), nullptr);
    } else {
      EXPECT_EQ(shown(QStringLiteral("chatTitleLoading")), nullptr);
      EXPECT_EQ(text(QStringLiteral("chatTitleName")), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(text(QStringLiteral("chatTitleSubtitle")), QString::fromUtf8(c.subtitle));
  }
}

TEST_F(ConversationViews, TheChatBodyFollowsItsLoad) {
  // Set before the page opens, since the first request takes its gate from it at once.
  fakes.messages->hold = true;
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 40; userIds: [1, 2]; messageId: 11"), {420, 800});
  // Waiting: the skeleton, with the composer under it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.messages->pageRequests.isEmpty(); }, 10000));
  EXPECT_NE(shown(QStringLiteral("chatBodySkeleton")), nullptr);
  EXPECT_NE(shown(QStringLiteral("conversationComposer")), nullptr);
  // messageId 11 has to become the anchor, so the page is loaded around that message.
  EXPECT_EQ(fakes.messages->pageRequests.first().anchor, MessageAnchor::customId(11));
  // An empty page.
  for (auto& g : fakes.messages->gates) g->open = true;
  ASSERT_TRUE(settled(chatState()));
  // The default answer has no messages, so the skeleton gives way to the empty text.
  EXPECT_EQ(text(QStringLiteral("chatBodyEmpty")), QStringLiteral("No messages here yet..."));
  // The list.
  ChatState s = chat->state();
  // The message is put into the state directly, so the list appears without another request.
  s.messages = {directMessage(11, {1, 2})};
  chat->set(s);
  QCoreApplication::processEvents();
  EXPECT_NE(shown(QStringLiteral("messagesList")), nullptr);
  EXPECT_EQ(shown(QStringLiteral("chatBodyEmpty")), nullptr);

  // A failed first page: only "Error", no composer.
  fakes.messages->hold = false;
  fakes.messages->answer = [](const MessagesRequestEntity&) -> MessagesResponseEntity {
    throw std::runtime_error("boom");
  };
  view.reset();
  // The same cubit now serves chat 41. It still held a message a moment ago, so this also shows
  // that the error is not hidden behind the old list.
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 41; userIds: [1, 3]"), {420, 800});
  ASSERT_TRUE(settled(chatState()));
  EXPECT_EQ(text(QStringLiteral("chatBodyError")), QStringLiteral("Error"));
  EXPECT_EQ(shown(QStringLiteral("conversationComposer")), nullptr);
}

TEST_F(ConversationViews, AWholeChannelHasTheBannerAndThreeMenuRows) {
  MessengerState m;
  // The topic is unread and muted. Being muted is what turns the row checked below into "Unmute
  // topic".
  m.chats = {channelEntry(QList<TopicEntity>{topic("plans", true, true)})};
  messenger->set(m);
  open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7"));
  ASSERT_TRUE(settled(channelState()));
  // No topicName is given, which makes this the whole channel: a banner takes the composer's
  // place.
  EXPECT_NE(shown(QStringLiteral("inputBanner")), nullptr);
  EXPECT_EQ(shown(QStringLiteral("conversationComposer")), nullptr);
  ASSERT_NE(shown(QStringLiteral("channelAppBarTitle")), nullptr);
  // The chat list calls this channel "design", so "channel7" can only come from the answer to the
  // channel request.
  EXPECT_EQ(shown(QStringLiteral("channelAppBarTitle"))->property("channelName").toString(), QStringLiteral("channel7"));

  // The menu's rows by their labels; the mute row only for a topic the chat list has.
  const auto menuRows = [&] {
    QStringList labels;
    // An absent overlay or menu gives an empty list rather than a failure, so this can be polled
    // until the rows are there.
    QObject* host = ChatContextMenuOverlay::instance()->current();
    if (!host) return labels;
    QObject* menu = host->findChild<QObject*>(QStringLiteral("channelChatContextMenu"));
    if (!menu) return labels;
    for (QQuickItem* row : menu->findChildren<QQuickItem*>(QRegularExpression(QStringLiteral("^menu")))) {
      if (row->isVisible()) labels.append(row->property("label").toString());
    }
    return labels;
  };
  // A QML function takes its arguments as QVariant, so the point is wrapped once as the value and
  // named QVariant as the type; a bare QPointF would not match the method.
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "openContextMenu", Q_ARG(QVariant, QVariant(QPointF(40, 40)))));
  ASSERT_NE(ChatContextMenuOverlay::instance()->current(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menuRows().isEmpty(); }, 10000));
  EXPECT_EQ(menuRows(), (QStringList{"Add to folder", "Read all messages", "Create topic"}));
  ChatContextMenuOverlay::instance()->close();

  // A muted topic offers "Unmute topic" and has a composer.
  view.reset();
  open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7; topicName: \"plans\""));
  QMetaObject::invokeMethod(page, "openContextMenu", Q_ARG(QVariant, QVariant(QPointF(40, 40))));
  // Waits for the full count, because the row for muting is the fourth that a known topic adds to
  // the three above.
  ASSERT_TRUE(QTest::qWaitFor([&] { return menuRows().size() == 4; }, 10000));
  EXPECT_EQ(menuRows().at(1), QStringLiteral("Unmute topic"));
  ChatContextMenuOverlay::instance()->close();
  EXPECT_NE(shown(QStringLiteral("conversationComposer")), nullptr);

  // No chat of this channel in the chat list: no menu.
  messenger->set(MessengerState{});
  QMetaObject::invokeMethod(page, "openContextMenu", Q_ARG(QVariant, QVariant(QPointF(40, 40))));
  // That something does not appear cannot be waited for, so the pending events are run first and
  // only then is the overlay checked.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(ChatContextMenuOverlay::instance()->current(), nullptr);
}

// Keeps one page instance and changes its properties, as opposed to opening it anew, so whatever
// the page fails to clear on a switch would show here.
TEST_F(ConversationViews, OneChannelViewFollowsATopicSwitchAndAChannelSwitch) {
  fakes.messages->answer = [](const MessagesRequestEntity& r) -> MessagesResponseEntity {
    // Only requests narrowed to channel 8 get a page; channel 7 fails whatever the topic.
    const MessageNarrowEntity channel8{NarrowOperator::channel, qint64(8)};
    if (r.narrow && r.narrow->contains(channel8)) {
      // The namespace is needed: inside the fixture, page alone is the member holding the page
      // item.
      return conversation_testing::page({channelMessage(5, "channel8", "x")}, true, true);
    }
    throw std::runtime_error("no page");
  };
  open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7; topicName: \"a\""));
  ASSERT_TRUE(settled(channelState()));
  EXPECT_EQ(text(QStringLiteral("channelBodyError")), QStringLiteral("Some error..."));

  // Another topic of the same channel: the composer empties, the new topic's page loads.
  auto* controller = page->property("messageController").value<QObject*>();
  controller->setProperty("text", QStringLiteral("half a thought"));
  // Counted before the switch, so a larger number proves a request made for the new topic.
  const int before = int(fakes.messages->pageRequests.size());
  page->setProperty("topicName", QStringLiteral("b"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.messages->pageRequests.size() > before; }, 10000));
  EXPECT_EQ(controller->property("text").toString(), QString());
  EXPECT_EQ(channel->topicName(), QStringLiteral("b"));

  // Another channel: its page works, and the earlier failure no longer shows.
  controller->setProperty("text", QStringLiteral("dropped"));
  page->setProperty("channelId", 8);
  // Waits for the list itself and not with settled(), which would accept the error still left from
  // channel 7.
  ASSERT_TRUE(QTest::qWaitFor([&] { return channelState()->bodyState() == ConversationViewState::List; }, 10000));
  EXPECT_EQ(controller->property("text").toString(), QString());
  EXPECT_EQ(channel->channelId(), 8);
}

TEST_F(ConversationViews, ShiftNOpensTheNextUnreadTopicAndEscapeStepsBack) {
  MessengerState m;
  // "a" and "c" are unread and "b" is not, so a step from "c" has to go past the end and must not
  // land on "b".
  m.chats = {channelEntry(QList<TopicEntity>{topic("a", true), topic("b", false), topic("c", true)})};
  m.selectedChat = m.chats.first();
  messenger->set(m);
  open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7; topicName: \"c\""));
  ASSERT_TRUE(settled(channelState()));

  // While the composer has the focus, Shift+N is typing.
  auto* field = view->root()->findChild<QObject*>(QStringLiteral("messageInput"))->property("field").value<QQuickItem*>();
  // With the focus in the field the key has to reach the text, so no topic may be chosen.
  field->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_N, Qt::ShiftModifier);
  EXPECT_FALSE(messenger->state().selectedTopic.has_value());

  QMetaObject::invokeMethod(page, "releaseComposerFocus");
  // Control added to the shortcut makes it a different one, so it must do nothing even with the
  // composer out of focus.
  QTest::keyClick(view->window(), Qt::Key_N, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(messenger->state().selectedTopic.has_value());
  // From the last unread topic it wraps to the first.
  QTest::keyClick(view->window(), Qt::Key_N, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messenger->state().selectedTopic.has_value(); }, 10000));
  EXPECT_EQ(*messenger->state().selectedTopic, QStringLiteral("a"));

  // Nothing unread: nothing opens.
  m.chats = {channelEntry(QList<TopicEntity>{topic("a", false)})};
  m.selectedTopic.reset();
  // The topic in m is empty, so this also clears the "a" chosen above, and the check below can
  // only see a new choice.
  messenger->set(m);
  QTest::keyClick(view->window(), Qt::Key_N, Qt::ShiftModifier);
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_FALSE(messenger->state().selectedTopic.has_value());

  // Escape: first select mode ends with the choice dropped, then the chat closes.
  select->setSelectMode(true, channelMessage(1, "design", "a"));
  QTest::keyClick(view->window(), Qt::Key_Escape);
  EXPECT_FALSE(select->isSelectMode());
  EXPECT_EQ(select->selectedCount(), 0);
  EXPECT_TRUE(messenger->state().selectedChat.has_value());
  QTest::keyClick(view->window(), Qt::Key_Escape);
  EXPECT_FALSE(messenger->state().selectedChat.has_value());
}

TEST_F(ConversationViews, DroppedPicturesAndADocumentStartAnImageUploadAndAFileUpload) {
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 40; userIds: [1, 2]"));
  ASSERT_TRUE(settled(chatState()));
  QList<QUrl> urls;
  // The upper-case ending checks that letter case does not matter. All three files hold the same
  // four bytes, which are no picture, so the kind has to come from the name.
  for (const char* name : {"one.png", "two.PNG", "notes.pdf"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    urls.append(QUrl::fromLocalFile(f.fileName()));
  }
  chatState()->drop(page, urls);
  // The uploads wait at their gate and cannot finish, so all three entries are still in the state
  // when counted. The second wait checks that each one also reached the repository.
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->state().uploadedFiles.size() == 3; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return uploadsRepo->uploads.size() == 3; }, 10000));
  // The conditional below yields the counter itself, so one statement adds to either of the two.
  int images = 0;
  int files = 0;
  for (const UploadFile& f : chat->state().uploadedFiles) {
    (uploadBase(f).type == UploadFileType::image ? images : files) += 1;
  }
  EXPECT_EQ(images, 2);
  EXPECT_EQ(files, 1);
}

// A refused upload is said once: the conversation's own notice with the file's
// name over the server's reason, and no second red bar over it.
TEST_F(ConversationViews, ARefusedUploadIsSaidOnce) {
  // The reason is inside the JSON body, and the notice is expected to show just its msg text,
  // without the status 413.
  uploadsRepo->refusal = HttpException(HttpException::Kind::badResponse, "", 413, R"({"msg":"File is too large"})");
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 40; userIds: [1, 2]"));
  ASSERT_TRUE(settled(chatState()));
  QFile f(dir.filePath(QStringLiteral("big.pdf")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("data");
  // Closing writes the buffered bytes to disk before the upload reads the file.
  f.close();
  // Looked up with findChild, because shown() passes over hidden items and both notices are still
  // hidden here.
  auto* own = view->root()->findChild<QQuickItem*>(QStringLiteral("uploadErrorSnackBar"));
  auto* general = view->root()->findChild<QQuickItem*>(QStringLiteral("snackBar"));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(general, nullptr);
  chatState()->drop(page, {QUrl::fromLocalFile(f.fileName())});
  ASSERT_TRUE(QTest::qWaitFor([&] { return own->property("shown").toBool(); }, 10000));
  EXPECT_EQ(own->property("message").toString(), "File is too large");
  EXPECT_EQ(own->property("fileName").toString(), "big.pdf");
  // Gives a second notice the time to come up; checked at once, its absence would prove nothing.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_FALSE(general->property("shown").toBool()) << general->property("text").toString().toStdString();
}

// Checks nothing about the pictures; it writes them to the folder named by the variable. Each call
// of shoot makes two themes by two widths by two languages, 8 files, and the five calls together
// make 40.
TEST_F(ConversationViews, Screenshots) {
  if (qEnvironmentVariableIsEmpty("TAVREL_SCREENSHOT_DIR")) GTEST_SKIP() << "pictures only on request";
  MessengerState m;
  m.chats = {channelEntry(QList<TopicEntity>{topic("plans", true)})};
  messenger->set(m);
  // A short conversation: the other side's messages and one of our own.
  fakes.messages->answer = [](const MessagesRequestEntity& r) {
    QList<MessageEntity> messages;
    // The first part of the narrow tells which page is asking, so one answer serves both screens.
    const bool channel = r.narrow && !r.narrow->isEmpty() &&
                         r.narrow->first().operator_ == NarrowOperator::channel;
    const QStringList texts = {"Morning! Are the plans for the launch ready?", "Almost, one table is left.",
                               "Great, send them over when they are done.", "Will do before lunch."};
    for (int i = 0; i < texts.size(); ++i) {
      MessageEntity msg = channel ? channelMessage(20 + i, "channel7", "plans", i == 3 ? 1 : 2)
                                  : directMessage(20 + i, {1, 2}, i == 3 ? 1 : 2);
      msg.content = QStringLiteral("<p>%1</p>").arg(texts[i]);
      msg.senderFullName = i == 3 ? QStringLiteral("Me") : QStringLiteral("Anna Petrova");
      // Five minutes apart: the first of the four is 1200 seconds old, the last 300.
      msg.timestamp = QDateTime::currentSecsSinceEpoch() - (4 - i) * 300;
      // All are read, so no unread marker gets into the pictures.
      msg.flags = QStringList{QStringLiteral("read")};
      messages.append(msg);
    }
    return conversation_testing::page(messages, true, true);
  };
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  QDir().mkpath(folder);
  const auto shoot = [&](const QString& name) {
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (int width : {1280, 420}) {
        for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
          LocaleSettings::instance().setLocale(locale);
          view->window()->resize(width, 800);
          testing_support::waitForTheme();
          // Leaves time for the new width and language to be laid out and painted before the
          // window is grabbed. A file is named like Chat_dark_420_ru.png.
          QTest::qWait(250);
          view->window()->grabWindow().save(QStringLiteral("%1/%2_%3_%4_%5.png")
                                                .arg(folder, name, dark ? "dark" : "light")
                                                .arg(width)
                                                .arg(locale == AppLocale::ru ? "ru" : "en"));
        }
      }
    }
  };
  for (const QString& screen : {QStringLiteral("Chat"), QStringLiteral("ChannelChat")}) {
    view.reset();
    open(screen, screen == QStringLiteral("Chat") ? QStringLiteral("chatId: 40; userIds: [1, 2]")
                                                   : QStringLiteral("chatId: 2; channelId: 7; topicName: \"plans\""));
    QTest::qWait(300);
    if (screen == QStringLiteral("Chat")) {
      // The users repository would call the other side "User 2", so a full name and an active
      // presence are put in for the picture.
      ChatState s = chat->state();
      DmUserEntity anna = dmUser(2, QStringLiteral("Anna Petrova"));
      anna.presenceStatus = PresenceStatus::active;
      s.userEntity = anna;
      chat->set(s);
    }
    shoot(screen);
    if (screen == QStringLiteral("Chat")) {
      // Falls back to a made-up message if the page has not brought any, so select mode always has
      // a choice to show.
      select->setSelectMode(true, chat->state().messages.isEmpty() ? directMessage(20, {1, 2})
                                                                   : chat->state().messages.first());
      shoot(QStringLiteral("ChatSelect"));
      // The select holder outlives the page, so its choice is dropped before the next screen is
      // opened.
      select->clearForwardMessages();
    }
  }
  // The whole channel, with the banner, and the skeleton while the page waits.
  view.reset();
  open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7"));
  QTest::qWait(300);
  shoot(QStringLiteral("WholeChannel"));
  view.reset();
  // The page's request now stays held, so the skeleton lasts through all 8 pictures. TearDown lets
  // the request go.
  fakes.messages->hold = true;
  open(QStringLiteral("Chat"), QStringLiteral("chatId: 40; userIds: [1, 2]"));
  shoot(QStringLiteral("ChatLoading"));
}

// A topic opens at its first unread message with the unread marker just above it, whole above
// the composer, also when a kept draft makes the composer taller while the page opens.
TEST_F(ConversationViews, ATopicOpensWithItsUnreadMarkerAndFirstUnreadWholeAboveTheComposer) {
  // The page has 30 messages, numbered 0 to 29, with ids from 20. A firstUnread of 26 therefore
  // leaves the four ids 46 to 49 unread, and 29 leaves only the newest, 49.
  const struct {
    const char* name;
    int width;
    int firstUnread;
    bool draft;
    const char* topic;
  } cases[] = {{"wide", 1280, 26, false, "plans"},
               {"wide, a draft of many lines", 1280, 26, true, "plans"},
               {"wide, a draft, a long topic", 1280, 26, true,
                "A rather long topic name about the launch plans and the tables for the next quarter"},
               {"narrow, a draft of many lines", 420, 26, true, "plans"},
               {"narrow, the newest alone unread, a draft", 420, 29, true, "plans"}};
  LocaleSettings::instance().setLocale(AppLocale::ru);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessengerState m;
    const QString topicName = QString::fromUtf8(c.topic);
    ChatEntity chatEntry = channelEntry(QList<TopicEntity>{topic(topicName, true)});
    // The chat's unread ids are the same messages that the answer below sends without the "read"
    // flag, so the list and the page agree on where the unread part begins.
    for (int i = c.firstUnread; i < 30; ++i) chatEntry.unreadMessages.insert(20 + i);
    m.chats = {chatEntry};
    m.selectedChat = chatEntry;
    messenger->set(m);
    fakes.messages->answer = [&](const MessagesRequestEntity&) {
      QList<MessageEntity> messages;
      for (int i = 0; i < 30; ++i) {
        // Every fifth message is one's own, the last of them number 25, so all the unread ones
        // come from the other side.
        MessageEntity msg = channelMessage(20 + i, "channel7", topicName, i % 5 == 0 ? 1 : 2);
        // Every third text is longer and wraps on the narrow window, so rows differ in height and
        // a place worked out from an even row height would be off.
        msg.content = i % 3 == 0 ? QStringLiteral("<p>Message %1, a longer one that wraps on a narrow window.</p>").arg(i)
                                 : QStringLiteral("<p>Message %1</p>").arg(i);
        msg.timestamp = QDateTime::currentSecsSinceEpoch() - (30 - i) * 300;
        if (i < c.firstUnread) msg.flags = QStringList{QStringLiteral("read")};
        messages.append(msg);
      }
      return conversation_testing::page(messages, true, true);
    };
    view.reset();
    open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7; topicName: \"%1\"").arg(topicName),
         {c.width, 800});
    if (c.draft) {
      // Set before the page is waited for, so the composer grows to six lines while the list is
      // still finding its place.
      page->property("messageController").value<QObject*>()->setProperty("text", QStringLiteral("1\n2\n3\n4\n5\n6"));
    }
    ASSERT_TRUE(settled(channelState()));
    QQuickItem* listView = nullptr;
    // The condition also stores the item it finds, so the list is at hand once the wait is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (listView = shown(QStringLiteral("messagesListView"))) != nullptr; }, 10000));
    // Rows are delegates without a QObject parent: walk the list's items.
    const qint64 first = 20 + c.firstUnread;
    QQuickItem* marker = nullptr;
    QQuickItem* message = nullptr;
    // Held in a std::function because it calls itself. It follows childItems, the visual tree, and
    // leaves out a hidden item with all that is inside it.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
      for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == QLatin1String("unread-messages-marker")) marker = child;
        // The id comes from QML as a number, so it is read as a double and turned back into an
        // integer to compare.
        if (child->objectName() == QLatin1String("messageItem") && qint64(child->property("messageId").toDouble()) == first)
          message = child;
        walk(child);
      }
    };
    // The list opens at the first unread message once its rows and the composer are laid out.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      // Forgotten on each try: the list may have replaced its rows since the last one, and an old
      // pointer could name a deleted item.
      marker = message = nullptr;
      walk(listView);
      // Done when the lower edge of the first unread message is within one pixel of the list's
      // lower edge, which is where the composer begins. Later messages then lie below the visible
      // part.
      return marker && message &&
             std::abs(message->mapToItem(listView, QPointF(0, message->height())).y() - listView->height()) < 1.0;
    }, 10000));
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(message, nullptr);
    // Positions are taken relative to the list, so 0 is its upper edge and its height the lower
    // one.
    const double markerTop = marker->mapToItem(listView, QPointF(0, 0)).y();
    const double messageBottom = message->mapToItem(listView, QPointF(0, message->height())).y();
    // The marker must not be cut off at the top, and on the next line it must end above the
    // message. The last check repeats the wait's condition, so that a failure prints the numbers.
    EXPECT_GE(markerTop, 0);
    EXPECT_LT(markerTop + marker->height(), message->mapToItem(listView, QPointF(0, 0)).y());
    EXPECT_NEAR(messageBottom, listView->height(), 1.0);
  }
}

// A long channel or topic name is cut with an ellipsis before the bar's buttons.
TEST_F(ConversationViews, ALongTopicInTheBarStopsBeforeItsButtons) {
  const QString longName = QStringLiteral("A rather long topic name about the launch plans and the tables for the next quarter");
  MessengerState m;
  m.chats = {channelEntry(QList<TopicEntity>{topic(longName, false)})};
  messenger->set(m);
  // One width on each side of 768, where the host drops its margin.
  for (const int width : {420, 800}) {
    SCOPED_TRACE(width);
    view.reset();
    open(QStringLiteral("ChannelChat"), QStringLiteral("chatId: 2; channelId: 7; topicName: \"%1\"").arg(longName),
         {width, 700});
    ASSERT_TRUE(settled(channelState()));
    QQuickItem* call = shown(QStringLiteral("callButton"));
    QQuickItem* title = shown(QStringLiteral("topicTitle"));
    ASSERT_TRUE(call && title);
    // Both edges are taken in scene coordinates, since the title and the button need not have the
    // same parent.
    const double titleRight = title->mapToScene(QPointF(title->width(), 0)).x();
    EXPECT_LE(titleRight, call->mapToScene(QPointF(0, 0)).x());
    // A title squeezed to nothing would also end before the button, so it has to keep a real
    // width.
    EXPECT_GT(title->width(), 100);
  }
}

// The release of freed memory: on a worker, one at a time, and asked for when a
// conversation closes.
TEST(FreedMemoryTest, ReleasesRunOnAWorkerAndABurstWhileOneWaitsIsThatOne) {
  // The count runs for the whole process and earlier tests add to it, so only the difference is
  // looked at.
  const int before = freed_memory::releases();
  for (int i = 0; i < 50; ++i) freed_memory::release();
  // Counting waits until the worker is idle; a release still under way could be missed.
  ASSERT_TRUE(QTest::qWaitFor([] { return !freed_memory::releasing(); }, 10000));
  const int done = freed_memory::releases() - before;
  EXPECT_GE(done, 1);
  // The worker takes one release at a time; calls that came while one still waited to start joined it.
  EXPECT_LT(done, 50);
}

TEST(FreedMemoryTest, AClosedConversationHandsWhatItHeldBack) {
  // A release left from an earlier test could finish after the count is read and be taken for this
  // one, so it is waited out first.
  ASSERT_TRUE(QTest::qWaitFor([] { return !freed_memory::releasing(); }, 10000));
  const int before = freed_memory::releases();
  // No page is needed: making and destroying the view state alone has to ask for the release.
  auto conversation = std::make_unique<ChatViewState>();
  conversation.reset();
  // Waits for the higher count and for an idle worker together, so no release is still running
  // when the test ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return freed_memory::releases() > before && !freed_memory::releasing(); }, 10000));
}
