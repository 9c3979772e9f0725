// The chat list: folding, sorting, live events and the list model.

#include "../../services/real_time/real_time_harness.h"
#include "../notifications/notification_fakes.h"

#include "core/config/app_constants.h"
#include "data/messages/dto/message_dto.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace real_time_testing;

namespace {

// deliver() stamps this organization on an event unless a test passes another. The fixture selects
// it before it builds the cubit, so the two agree.
constexpr qint64 kChatListOrganization = 3;
constexpr qint64 kMe = 1;

// One type serves as both sender and recipient, so a direct chat's people and the author of its
// messages share ids and names.
struct Person {
  qint64 id;
  QString name;
};
const Person me{kMe, QStringLiteral("Me")};
const Person bob{2, QStringLiteral("Bob")};
const Person eve{4, QStringLiteral("Eve")};

// Builds the JSON fields that both kinds of message share. `time` is an offset in seconds from a
// fixed start, so small numbers are enough to order messages, and it is independent of the id.
// base(10, 100, bob, 1, true) gives timestamp 1700000001, content "<p>m10</p>" and no flags; with
// `unread` false the flags hold "read". A test makes a message the user's own through the sender,
// not through is_me_message.
QJsonObject base(qint64 id, qint64 recipientId, const Person& sender, qint64 time, bool unread) {
  return QJsonObject{{"id", id},
                     {"is_me_message", false},
                     {"content", QStringLiteral("<p>m%1</p>").arg(id)},
                     {"sender_id", sender.id},
                     {"sender_full_name", sender.name},
                     {"avatar_url", QStringLiteral("https://a/%1.png").arg(sender.id)},
                     {"timestamp", 1700000000 + time},
                     {"reactions", QJsonArray()},
                     {"flags", unread ? QJsonArray() : QJsonArray{"read"}},
                     {"recipient_id", recipientId}};
}

// Goes through the DTO parser instead of filling the entity by hand, so the tests fold what a
// parsed server message gives. The recipient id decides the chat and the stream id the channel.
// Without a name, stream 7 is called "channel 7", a title that a later test expects.
MessageEntity channelMessage(qint64 id, qint64 recipientId, qint64 streamId, const QString& topic, const Person& sender,
                             qint64 time, bool unread = true, QString name = {}) {
  QJsonObject json = base(id, recipientId, sender, time, unread);
  json.insert("display_recipient", name.isEmpty() ? QStringLiteral("channel %1").arg(streamId) : name);
  json.insert("type", "stream");
  json.insert("stream_id", streamId);
  json.insert("subject", topic);
  return MessageDto::fromJson(JsonReader(json)).toEntity();
}

// The direct counterpart of channelMessage: display_recipient is an array of people here, not a
// string. `people` must include the user, and its order is the one in which a group's title lists
// the names.
MessageEntity directMessage(qint64 id, qint64 recipientId, const QList<Person>& people, const Person& sender,
                            qint64 time, bool unread = true) {
  QJsonObject json = base(id, recipientId, sender, time, unread);
  QJsonArray recipients;
  for (const auto& p : people) {
    recipients.append(QJsonObject{{"id", p.id}, {"email", QStringLiteral("%1@x").arg(p.id)}, {"full_name", p.name}});
  }
  json.insert("display_recipient", recipients);
  json.insert("type", "private");
  json.insert("subject", "");
  return MessageDto::fromJson(JsonReader(json)).toEntity();
}

// Keeps the order and any repeats, so comparing the result also catches a chat listed twice.
QStringList listedTitles(const QList<ChatEntity>& chats) {
  QStringList out;
  for (const auto& chat : chats) out.append(chat.displayTitle);
  return out;
}

// The pointer aims into the given state's own list, so look the chat up again after an event
// instead of keeping an old result. Gives null when the chat is not listed.
const ChatEntity* findChat(const MessengerState& state, qint64 chatId) {
  for (const auto& chat : state.chats) {
    if (chat.chatId == chatId) return &chat;
  }
  return nullptr;
}

// processEvents() handles what is pending and does not wait for more. Three rounds let work that
// one round posts run in the next.
void spin() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The history as pages: the newest page, then each older one asked for from the oldest id
// before it; `beforePage` runs as an older page is asked for (its number from 1).
class PagedHistory : public MessagesRepositoryImpl {
 public:
  // The base gets null for its three dependencies, so a test may use only what goes through the
  // overridden getMessages.
  explicit PagedHistory(QList<QList<MessageEntity>> pages)
      : MessagesRepositoryImpl(nullptr, nullptr, nullptr), pages_(std::move(pages)) {}
  // Serves pages by the order of the calls and ignores which id an older request starts from. With
  // three pages, the newest anchor gives index 0 and the next two requests give 1 and 2. Asking
  // for the newest again returns page 0 without moving the counter.
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override {
    // A request without an anchor counts as one for an older page.
    const bool newest = request.anchor && request.anchor->type() == MessageAnchor::AnchorType::newest;
    const qsizetype index = newest ? 0 : ++asked_;
    // Runs before the answer is built, while the caller still waits for the page. A message
    // delivered from here therefore lands between two pages.
    if (!newest && beforePage) beforePage(int(index));
    MessagesResponseEntity answer;
    answer.organizationId = kChatListOrganization;
    if (index < pages_.size()) answer.messages = pages_[index];
    // With three pages, index 2 is the first to report the oldest message, as 2 + 1 >= 3. An index
    // past the end gives an empty page that reports it too, so a loop that loads until then stops.
    answer.foundOldest = index + 1 >= pages_.size();
    co_return answer;
  }
  std::function<void(int)> beforePage;

 private:
  QList<QList<MessageEntity>> pages_;
  // Counts the older pages asked for. It is raised before use, so the first older page is number 1
  // and page 0 stays the newest.
  qsizetype asked_ = 0;
};

// Runs a real cubit on the harness's service, with a fake profile and null for the other
// dependencies. Tests drive it through service signals or direct calls and then read its state.
class MessengerChatListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = AppConstants::selectedOrganizationId;
    // Must come before the cubit is built: it takes its organization from this setting at
    // construction.
    AppConstants::selectedOrganizationId = kChatListOrganization;
    service = harness.service();
    profile = std::make_shared<notification_testing::FakeProfileCubit>();
    UserEntity user;
    user.userId = kMe;
    user.fullName = me.name;
    // The user is set before the cubit is built, so the self user is known when the first message
    // arrives. Titles of direct chats depend on it.
    profile->setUser(user);
    cubit = std::make_shared<MessengerCubit>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, service, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, profile, nullptr, nullptr,
                                             nullptr);
  }
  void TearDown() override {
    // Closing first stops the cubit from taking further events before the global setting goes back
    // to its old value.
    cubit->close();
    AppConstants::selectedOrganizationId = saved;
  }

  // Picks the service signal from the event's type at compile time. Four types must match exactly;
  // subscription events match through their base class, so an update event gets through as well. A
  // type with no matching branch compiles but emits nothing, so a new kind of event needs its own
  // line here.
  template <class T>
  void deliver(std::shared_ptr<T> event, qint64 organizationId = kChatListOrganization) {
    // Overwrites whatever organization the event carried, so the argument alone decides whether
    // the cubit should take it.
    event->organizationId = organizationId;
    if constexpr (std::is_same_v<T, MessageEventEntity>) Q_EMIT service->messageEventsStream(event);
    if constexpr (std::is_same_v<T, UpdateMessageFlagsEventEntity>) Q_EMIT service->messageFlagsEventsStream(event);
    if constexpr (std::is_same_v<T, DeleteMessageEventEntity>) Q_EMIT service->deleteMessageEventsStream(event);
    if constexpr (std::is_same_v<T, UpdateMessageEventEntity>) Q_EMIT service->updateMessageEventsStream(event);
    if constexpr (std::is_base_of_v<SubscriptionEventEntity, T>) Q_EMIT service->subscriptionEventsStream(event);
  }
  // The event carries flags of its own beside the message's, so they are copied over to keep both
  // in step. A message without flags gives an empty list, which means unread.
  void deliverMessage(const MessageEntity& m, qint64 organizationId = kChatListOrganization) {
    deliver(std::make_shared<MessageEventEntity>(m.id, EventType::message, m, m.flags.value_or(QStringList())),
            organizationId);
  }
  void mute(qint64 streamId) {
    deliver(std::make_shared<SubscriptionUpdateEventEntity>(1, EventType::subscription, streamId,
                                                            SubscriptionProperty::isMuted,
                                                            SubscriptionValue(BoolSubscriptionValue{true})));
  }

  // Optional, so that having no organization selected can be restored too.
  std::optional<qint64> saved;
  // Members are destroyed in reverse order: the cubit goes before the profile and the service, and
  // the harness that made the service goes last.
  Harness harness;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<notification_testing::FakeProfileCubit> profile;
  std::shared_ptr<MessengerCubit> cubit;
};

// Takes messages in by both routes, opening a chat from a message and live delivery, and expects
// one chat per recipient id whichever route is used.
TEST_F(MessengerChatListTest, FoldsMessagesIntoChats) {
  EXPECT_EQ(cubit->state().selfUser->userId, kMe);
  // A channel the user is not subscribed to gets the placeholder colour.
  cubit->openChatFromMessage(channelMessage(10, 100, 7, "lunch", bob, 1));
  // The chat is found by the recipient id 100; 7 is only the id of its channel.
  const ChatEntity* channel = findChat(cubit->state(), 100);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->colorString, "#CCCCCC");
  EXPECT_FALSE(channel->isMuted);
  EXPECT_EQ(channel->unreadMessages, OrderedIdSet{10});
  EXPECT_EQ(cubit->state().selectedTopic, "lunch");

  // The user's own message titles a direct chat with the other party, without an avatar.
  cubit->openChatFromMessage(directMessage(11, 200, {me, bob}, me, 2, false));
  const ChatEntity* direct = findChat(cubit->state(), 200);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->type, ChatType::direct);
  EXPECT_EQ(direct->displayTitle, "Bob");
  EXPECT_FALSE(direct->avatarUrl);
  EXPECT_TRUE(direct->unreadMessages.isEmpty());

  // The other party's live message brings an unread id.
  deliverMessage(directMessage(12, 200, {me, bob}, bob, 3));
  // Looked up again because the live message may have replaced the list that the old pointer aimed
  // into.
  direct = findChat(cubit->state(), 200);
  EXPECT_EQ(direct->displayTitle, "Bob");
  EXPECT_EQ(direct->unreadMessages, OrderedIdSet{12});
  EXPECT_EQ(direct->lastMessageId, 12);

  // A third person makes it a group. Its title names everyone, the user included, whereas the
  // title of a two-person chat leaves the user out.
  cubit->openChatFromMessage(directMessage(13, 300, {me, bob, eve}, eve, 4));
  EXPECT_EQ(findChat(cubit->state(), 300)->type, ChatType::groupDirect);
  EXPECT_EQ(findChat(cubit->state(), 300)->displayTitle, "Me, Bob, Eve");
}

// Runs each set of preferences through the same steps and compares the whole list of titles. A
// comparison that runs in a circle is no strict weak ordering, which std::sort requires, so the
// last case also checks that no chat is lost or doubled.
TEST_F(MessengerChatListTest, SortsByPreferencesAndDate) {
  struct Chat {
    QString title;
    MessageEntity message;
    bool muted = false;
  };
  struct Case {
    const char* name;
    bool personalFirst;
    bool unmutedFirst;
    QList<Chat> chats;  // delivered in this order, in one turn
    QStringList expected;
  };
  // `n` serves as message, recipient and stream id at once, so each call makes a chat of its own.
  const auto channel = [](const QString& title, qint64 n, qint64 time, bool unread, bool muted = false) {
    return Chat{title, channelMessage(n, n, n, "t", bob, time, unread, title), muted};
  };
  // The other party is the sender and bears the title as a name, because a direct chat is titled
  // after that person.
  const auto person = [](const QString& title, qint64 n, qint64 time, bool unread) {
    Person other{n, title};
    return Chat{title, directMessage(n, n, {me, other}, other, time, unread)};
  };
  // The preferences weigh only between unread chats. In the second case the unread person at time
  // 1 passes the unread channel at time 2, while the read person at time 0 stays last by date. In
  // the third, unmuted at 1 passes muted at 2, yet the read channel at 3 stays first because it is
  // newest.
  const QList<Case> cases{
      {"dates only", false, false, {channel("unread channel", 21, 1, true), person("read person", 22, 2, false)},
       {"read person", "unread channel"}},
      {"unread personal first",
       true,
       false,
       {person("unread person", 21, 1, true), channel("unread channel", 22, 2, true), person("read person", 23, 0, false)},
       {"unread person", "unread channel", "read person"}},
      {"unread unmuted channels first",
       false,
       true,
       {channel("unmuted", 21, 1, true), channel("muted", 22, 2, true, true), channel("read", 23, 3, false)},
       {"read", "unmuted", "muted"}},
      // Personal beats the channel C, C is newer than the read B, B newer than A: no order fits.
      {"cyclic triple keeps each chat once",
       true,
       false,
       {person("A", 21, 1, true), channel("B", 22, 2, false), channel("C", 23, 3, true)},
       {"B", "A", "C"}},
  };
  for (const auto& c : cases) {
    // The cases reuse the ids 21 to 23, so chats left from the previous case would mix with the
    // new ones.
    cubit->resetState(kChatListOrganization);
    cubit->applyChatSortingPreferences(c.personalFirst, c.unmutedFirst);
    for (const auto& chat : c.chats) deliverMessage(chat.message);
    // Mutes come after the messages, so each event finds its chat already listed. Only channel
    // chats are built as muted, so streamId is set wherever it is read.
    for (const auto& chat : c.chats) {
      if (chat.muted) mute(*chat.message.streamId);
    }
    // All messages came in one turn, so the order is read only after pending work has run.
    spin();
    EXPECT_EQ(listedTitles(cubit->state().chats), c.expected) << c.name;
  }
}

// A negative result puts the first argument ahead. A pinned chat comes before an unpinned one, and
// a pin with an index before one without. Two indexes sort upwards, so 0 is ahead of 2. Without
// indexes the later update wins, so 20 is ahead of 10, and a pin with no date falls behind a dated
// one. Equal dates, or two unpinned chats, give 0.
TEST(ComparePinnedMetaTest, OrdersPins) {
  // Fields not given stay unset instead of becoming zero, since index 0 is a real position. The
  // result is optional so that nullopt can stand for an unpinned chat in the same table.
  const auto pin = [](std::optional<qint64> index, std::optional<qint64> updatedSeconds) {
    PinnedChatEntity p;
    p.orderIndex = index;
    if (updatedSeconds) p.updatedAt = QDateTime::fromSecsSinceEpoch(*updatedSeconds);
    return std::optional<PinnedChatEntity>(p);
  };
  struct Case {
    std::optional<PinnedChatEntity> a, b;
    int expected;
  };
  const QList<Case> cases{
      {pin(0, {}), pin(2, {}), -1},       {pin(2, {}), pin(0, {}), 1},         {pin(2, {}), pin({}, 99), -1},
      {pin({}, 5), pin(1, {}), 1},        {pin({}, 20), pin({}, 10), -1},      {pin({}, {}), pin({}, 10), 1},
      {pin({}, 10), pin({}, 10), 0},      {pin(0, {}), std::nullopt, -1},     {std::nullopt, pin(0, {}), 1},
      {std::nullopt, std::nullopt, 0},
  };
  for (qsizetype i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(comparePinnedMeta(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
  }
}

// One running story, so the order of the steps matters: chat 100 from the first part must survive
// until the mute at the end, and the edits and deletions of chat 200 build on the messages
// delivered before them.
TEST_F(MessengerChatListTest, AppliesLiveEvents) {
  // Another organization's message changes nothing.
  deliverMessage(channelMessage(30, 100, 7, "lunch", bob, 1), kChatListOrganization + 1);
  EXPECT_TRUE(cubit->state().chats.isEmpty());
  EXPECT_TRUE(cubit->state().messages.isEmpty());

  // A message known only from an unread load: a read flag still clears its badge.
  cubit->openChatFromMessage(channelMessage(31, 100, 7, "lunch", bob, 1));
  ASSERT_TRUE(cubit->state().messages.isEmpty());
  ASSERT_EQ(cubit->state().unreadMessages.size(), 1);
  deliver(std::make_shared<UpdateMessageFlagsEventEntity>(2, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                          MessageFlag::read, QList<qint64>{31}, false));
  EXPECT_TRUE(findChat(cubit->state(), 100)->unreadMessages.isEmpty());
  EXPECT_TRUE(cubit->state().unreadMessages.isEmpty());
  // The state gives the open chat separately from the list, so its badge has to clear as well.
  EXPECT_TRUE(cubit->state().selectedChat->unreadMessages.isEmpty());

  // Own messages add no unread id; others' do; "read" remove brings them back.
  deliverMessage(directMessage(32, 200, {me, bob}, bob, 2));
  deliverMessage(directMessage(33, 200, {me, bob}, me, 3, false));
  EXPECT_EQ(findChat(cubit->state(), 200)->unreadMessages, OrderedIdSet{32});
  EXPECT_EQ(findChat(cubit->state(), 200)->lastMessageId, 33);
  // The id list is empty and the last argument is true, meaning all messages: 32 is cleared
  // without being named.
  deliver(std::make_shared<UpdateMessageFlagsEventEntity>(3, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                          MessageFlag::read, QList<qint64>{}, true));
  EXPECT_TRUE(findChat(cubit->state(), 200)->unreadMessages.isEmpty());
  // Message 33 is the user's own, yet it joins the unread set beside 32. A flag event goes by the
  // ids it names, not by who sent them.
  deliver(std::make_shared<UpdateMessageFlagsEventEntity>(4, EventType::updateMessageFlags,
                                                          UpdateMessageFlagsOp::remove, MessageFlag::read,
                                                          QList<qint64>{32, 33}, false));
  EXPECT_EQ(findChat(cubit->state(), 200)->unreadMessages, (OrderedIdSet{32, 33}));

  // An edit shows the rendered text; raw text only as text.
  deliver(std::make_shared<UpdateMessageEventEntity>(5, EventType::updateMessage, "**hi**", "<p><b>hi</b></p>", 33));
  EXPECT_EQ(findChat(cubit->state(), 200)->lastMessagePreview, "<p><b>hi</b></p>");
  // The rendered text is empty here, so the preview falls back to the raw text. Since a preview
  // may hold HTML, as just above, the raw text is escaped: "<" becomes "&lt;" and the tag is shown
  // instead of taking effect.
  deliver(std::make_shared<UpdateMessageEventEntity>(6, EventType::updateMessage, "<img src=x onerror=y>", "", 33));
  EXPECT_EQ(findChat(cubit->state(), 200)->lastMessagePreview, "&lt;img src=x onerror=y&gt;");

  // Deleting the last of two moves the preview back; deleting the only one removes the chat.
  deliver(std::make_shared<DeleteMessageEventEntity>(7, EventType::deleteMessage, 33, std::nullopt, std::nullopt));
  EXPECT_EQ(findChat(cubit->state(), 200)->lastMessageId, 32);
  deliver(std::make_shared<DeleteMessageEventEntity>(8, EventType::deleteMessage, 32, std::nullopt, std::nullopt));
  EXPECT_FALSE(findChat(cubit->state(), 200));

  // Muting elsewhere marks the channel's chat; another organization's mute does nothing.
  deliver(std::make_shared<SubscriptionUpdateEventEntity>(9, EventType::subscription, 7, SubscriptionProperty::isMuted,
                                                          SubscriptionValue(BoolSubscriptionValue{true})),
          kChatListOrganization + 1);
  EXPECT_FALSE(findChat(cubit->state(), 100)->isMuted);
  // The event names the channel, 7, and the cubit has to find chat 100 from it.
  mute(7);
  EXPECT_TRUE(findChat(cubit->state(), 100)->isMuted);
}

// A live message that comes between two pages of the history stays behind the pages before
// it; an id that two pages hold is listed twice but counted once; the events that follow
// find the messages of every page.
TEST_F(MessengerChatListTest, HistoryPagesWithALiveMessageBetweenAndAnIdTwice) {
  // The three helpers write to chats 100, 200 and 300. Each call below passes the same number as
  // id and time, so a higher id is also newer.
  const auto a = [](qint64 id, qint64 time) { return channelMessage(id, 100, 7, "t", bob, time); };
  const auto b = [](qint64 id, qint64 time) { return directMessage(id, 200, {me, bob}, bob, time); };
  const auto c = [](qint64 id, qint64 time) { return directMessage(id, 300, {me, eve}, eve, time); };
  auto history = std::make_shared<PagedHistory>(
      QList<QList<MessageEntity>>{{a(101, 101), b(102, 102)}, {c(90, 90), b(95, 95)}, {c(80, 80), c(90, 90)}});
  // The fixture's cubit has no use case for loading messages, so the test builds a second one on
  // the same service and profile. Events delivered below reach both, but only this one is checked.
  auto paged = std::make_shared<MessengerCubit>(nullptr, nullptr, nullptr, nullptr,
                                                std::make_shared<GetMessagesUseCase>(history), nullptr, service,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, profile, nullptr,
                                                nullptr, nullptr);
  // Slips message 103 in after the newest page has been stored and before the first older page is
  // answered.
  history->beforePage = [&](int page) {
    if (page == 1) deliverMessage(a(103, 103));
  };
  const auto ids = [&] {
    QList<qint64> out;
    for (const auto& message : paged->state().messages) out.append(message.id);
    return out;
  };
  const auto chat = [&](qint64 id) { return findChat(paged->state(), id); };

  // The newest page has to be loaded first; the second call then asks for older pages until one
  // reports the oldest message.
  testing_support::await(paged->getInitialMessages());
  testing_support::await(paged->lazyLoadAllMessages());
  // The list follows arrival, not date: 101 and 102 from the newest page, the live 103, then 90
  // and 95, then 80 and the second 90.
  EXPECT_EQ(ids(), (QList<qint64>{101, 102, 103, 90, 95, 80, 90}));
  EXPECT_TRUE(paged->state().foundOldestMessage);
  EXPECT_EQ(listedTitles(paged->state().chats), (QStringList{"channel 7", "Bob", "Eve"}));
  EXPECT_EQ(chat(100)->lastMessageId, 103);
  // Id 90 arrived twice but is in the set once, so the badge shows 2, not 3.
  EXPECT_EQ(chat(300)->unreadMessages, (OrderedIdSet{90, 80}));
  QList<qint64> unread;
  for (const auto& message : paged->state().unreadMessages) unread.append(message.id);
  // Sorted because only the content matters here: seven listed messages give six unread ids.
  std::sort(unread.begin(), unread.end());
  EXPECT_EQ(unread, (QList<qint64>{80, 90, 95, 101, 102, 103}));

  // Events on messages of each page.
  deliver(std::make_shared<UpdateMessageEventEntity>(1, EventType::updateMessage, "x", "<p>edited</p>", 90));
  EXPECT_EQ(chat(300)->lastMessagePreview, "<p>edited</p>");
  // One event touches two chats: 80 belongs to chat 300 and 95 to chat 200, and each keeps its
  // other unread id.
  deliver(std::make_shared<UpdateMessageFlagsEventEntity>(2, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                          MessageFlag::read, QList<qint64>{80, 95}, false));
  EXPECT_EQ(chat(300)->unreadMessages, OrderedIdSet{90});
  EXPECT_EQ(chat(200)->unreadMessages, OrderedIdSet{102});
  deliver(std::make_shared<DeleteMessageEventEntity>(3, EventType::deleteMessage, 103, std::nullopt, std::nullopt));
  EXPECT_EQ(chat(100)->lastMessageId, 101);
  // Both copies of 90 must go. If one stayed, it would show in the list below and chat 300 would
  // not fall back to 80.
  deliver(std::make_shared<DeleteMessageEventEntity>(4, EventType::deleteMessage, 90, std::nullopt, std::nullopt));
  EXPECT_EQ(ids(), (QList<qint64>{101, 102, 95, 80}));
  EXPECT_EQ(chat(300)->lastMessageId, 80);
  // Arrives after the deletions have shifted the list, so the edit that follows shows that a
  // message is still found at its new place.
  deliverMessage(b(104, 104));
  EXPECT_EQ(ids(), (QList<qint64>{101, 102, 95, 80, 104}));
  deliver(std::make_shared<UpdateMessageEventEntity>(5, EventType::updateMessage, "y", "<p>late</p>", 104));
  EXPECT_EQ(chat(200)->lastMessagePreview, "<p>late</p>");
  // TearDown closes only the fixture's cubit, so this one is closed here.
  paged->close();
}

TEST_F(MessengerChatListTest, ALiveMessageMovesOneRow) {
  // Chats 501 to 505 get messages at times 1 to 5, all sent by the user and read, so no row starts
  // with a badge.
  for (qint64 i = 1; i <= 5; ++i) deliverMessage(directMessage(40 + i, 500 + i, {me, Person{10 + i, "P"}}, me, i, false));
  // Lets the list settle before the model is built, so that the spies below count only what the
  // later message causes.
  spin();
  ChatListModel model(cubit);
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.rows().first().chatId, 505);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  // Chat 502 stands in the fourth row, behind 505, 504 and 503. Time 9 makes it the newest, so it
  // moves to the top.
  deliverMessage(directMessage(50, 502, {me, Person{12, "P"}}, Person{12, "P"}, 9));
  spin();
  // One move and one data change are the whole update. A model reset would end with the same rows
  // but would make a view drop its selection.
  EXPECT_EQ(moved.size(), 1);
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(inserted.size() + removed.size() + reset.size(), 0);
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.rows().first().chatId, 502);
  EXPECT_EQ(model.data(model.index(0), ChatListModel::UnreadCountRole).toInt(), 1);

  // A search narrows the rows by removals only.
  cubit->searchChats("  ZZZ ");
  spin();
  EXPECT_EQ(model.rowCount(), 0);
  // The spy has been counting since before the live message, so zero covers both the move and the
  // search.
  EXPECT_EQ(reset.size(), 0);
}

// Chats compare their topics by name; the row still takes each topic's changes
// (the chat list's topics read their counts, previews and mute marks from it).
TEST(ChatListModelTopics, ATopicsChangeReachesTheRow) {
  // There is no cubit behind this model; the test fills it through apply() alone.
  ChatListModel model(nullptr);
  ChatEntity chat;
  chat.chatId = 1;
  chat.type = ChatType::channel;
  chat.channelId = 7;
  chat.displayTitle = QStringLiteral("design");
  chat.topics = QList<TopicEntity>{TopicEntity::newTopic(QStringLiteral("icon set"))};
  model.apply({chat});
  // Each entry changes one field and leaves the topic's name alone, so a comparison by name would
  // see no difference.
  const std::vector<std::pair<const char*, std::function<void(TopicEntity&)>>> changes{
      {"muted", [](TopicEntity& t) { t.visibilityPolicy = TopicVisibilityPolicy::muted; }},
      {"unread", [](TopicEntity& t) { t.unreadMessages = OrderedIdSet{5}; }},
      {"preview", [](TopicEntity& t) { t.lastMessagePreview = QStringLiteral("<p>new</p>"); }},
      {"sender", [](TopicEntity& t) { t.lastMessageSenderName = QStringLiteral("Bob"); }},
      {"newest", [](TopicEntity& t) { t.maxId = 9; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Starts from the row as the previous round left it, so the changes add up and each round
    // differs from the row by one field.
    ChatEntity next = model.rows().first();
    // QList shares its data until it is written to. The non-const access detaches the copy, so the
    // model's row keeps its old value until apply().
    change((*next.topics)[0]);
    // A new spy for each round, so the count covers this one apply() only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.apply({next});
    EXPECT_EQ(changed.size(), 1);
    const TopicEntity& shown = model.rows().first().topics->first();
    const TopicEntity& wanted = next.topics->first();
    // The signal alone does not prove that the row took the new topic, so the stored fields are
    // compared as well.
    EXPECT_TRUE(shown.visibilityPolicy == wanted.visibilityPolicy && shown.unreadMessages == wanted.unreadMessages &&
                shown.lastMessagePreview == wanted.lastMessagePreview &&
                shown.lastMessageSenderName == wanted.lastMessageSenderName && shown.maxId == wanted.maxId);
  }
}

}  // namespace
