/*
 * Answers the requests of conversation holders from memory, so a test decides what comes back and
 * when. A request is first recorded, where the repository keeps a list for it, then waits at a
 * Gate of its own, and only after that is its answer built or its failure thrown. Holders ties the
 * parts together: both repositories, a polling service and the selected organization are shared by
 * the cubits it builds. Set hold before the request is made, since a gate takes it over once, on
 * creation. Held coroutines still use their repository, so open the gates and let them finish
 * before it is destroyed.
 */
#pragma once

// Repositories whose answers a test writes, and may hold back until it lets
// them go, for the conversation holders; and the holders built over them.

#include "core/config/app_constants.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/repositories/messages_repository.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/repositories/users_repository.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "services/real_time/multi_polling_service.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace conversation_testing {

// Holds an answer until opened.
struct Gate {
  bool open = false;
  // Answers still held here.
  mutable int waiting = 0;
  // Polls every 2 ms instead of being woken, so opening a gate takes effect only while the event
  // loop runs. With open already true the loop is skipped and nothing is suspended. The coroutine
  // reads this Gate on each turn, so its caller must keep it alive; the repositories hold a
  // shared_ptr in their own frame.
  QCoro::Task<> wait() const {
    ++waiting;
    while (!open) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    // Falls only once the gate was seen open, so a count of zero tells a teardown that no
    // coroutine is polling here any more.
    --waiting;
  }
};

// Sender 2 by default stands for the other side, as the tests use user 1 as oneself. The content
// carries the id, so directMessage(11, {1, 2}) reads "<p>m11</p>".
inline MessageEntity directMessage(qint64 id, QList<qint64> recipients, qint64 sender = 2) {
  MessageEntity m;
  m.id = id;
  m.senderId = sender;
  m.type = MessageType::private_;
  DirectMessageRecipients direct;
  for (qint64 r : recipients) direct.recipients.append(RecipientEntity{r, QString(), QString()});
  m.displayRecipient = direct;
  m.content = QStringLiteral("<p>m%1</p>").arg(id);
  return m;
}

inline MessageEntity channelMessage(qint64 id, const QString& channel, const QString& topic, qint64 sender = 2) {
  MessageEntity m;
  m.id = id;
  m.senderId = sender;
  m.type = MessageType::stream;
  m.displayRecipient = StreamDisplayRecipient{channel};
  m.subject = topic;
  m.content = QStringLiteral("<p>m%1</p>").arg(id);
  return m;
}

// With both flags true the page claims to reach both ends of the conversation, which leaves the
// holder no reason to ask for more.
inline MessagesResponseEntity page(QList<MessageEntity> messages, bool oldest, bool newest) {
  MessagesResponseEntity r;
  r.messages = std::move(messages);
  r.foundOldest = oldest;
  r.foundNewest = newest;
  return r;
}

class FakeMessagesRepository : public MessagesRepository {
 public:
  // Answers each page request; a held request waits for its gate.
  std::function<MessagesResponseEntity(const MessagesRequestEntity&)> answer = [](const MessagesRequestEntity&) {
    return page({}, true, true);
  };
  // Looked at when a request arrives. Changing it later neither frees nor holds a request that
  // already has its gate.
  bool hold = false;
  QList<MessagesRequestEntity> pageRequests;
  QList<std::shared_ptr<Gate>> gates;
  QList<SendMessageRequestEntity> sent;
  QList<UpdateMessagesFlagsRequestEntity> flagRequests;
  // Called after the message was put in sent, so a test makes sending fail by throwing from it and
  // can still see what was tried.
  std::function<void()> sendFailure;

  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override {
    // Recorded before the wait, so a test can look at a request while its answer is still held.
    pageRequests.append(request);
    auto gate = std::make_shared<Gate>();
    gate->open = !hold;
    gates.append(gate);
    co_await gate->wait();
    // The answer is worked out after the gate opens: a test may replace it while the request is
    // held, and an exception thrown in it reaches whoever awaits the page.
    co_return answer(request);
  }
  QCoro::Task<> sendMessage(SendMessageRequestEntity request) override {
    sent.append(request);
    if (sendFailure) sendFailure();
    co_return;
  }
  QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestEntity request) override {
    flagRequests.append(request);
    co_return;
  }
  // There is no co_await or co_return in these bodies, so they are plain functions: the exception
  // leaves the call itself, not a later await of the task.
  QCoro::Task<SingleMessageResponseEntity> getMessageById(SingleMessageRequestEntity) override { throw unused(); }
  QCoro::Task<UpdateMessageResponseEntity> updateMessage(UpdateMessageRequestEntity) override { throw unused(); }
  QCoro::Task<DeleteMessageResponseEntity> deleteMessage(DeleteMessageRequestEntity) override { throw unused(); }
  QCoro::Task<UpdateMessagesFlagsNarrowResponseEntity> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestEntity) override {
    throw unused();
  }
  QCoro::Task<EmojiReactionResponseEntity> addEmojiReaction(EmojiReactionRequestEntity) override { throw unused(); }
  QCoro::Task<EmojiReactionResponseEntity> removeEmojiReaction(EmojiReactionRequestEntity) override { throw unused(); }
  QCoro::Task<QList<UserEntity>> getMessageReaders(qint64) override { throw unused(); }
  QCoro::Task<UploadFileResponseEntity> uploadFile(UploadFileRequestEntity, std::shared_ptr<CancelToken>,
                                                   ProgressCallback) override {
    throw unused();
  }

 private:
  static std::logic_error unused() { return std::logic_error("not used here"); }
};

inline UserEntity user(qint64 id, bool bot = false) {
  UserEntity u;
  u.userId = id;
  u.fullName = QStringLiteral("User %1").arg(id);
  u.email = QStringLiteral("u%1@test").arg(id);
  u.isBot = bot;
  return u;
}

class FakeUsersRepository : public UsersRepository {
 public:
  bool hold = false;
  QList<std::shared_ptr<Gate>> gates;
  // Read after the gate opens, so it can still be switched while a presence request is held.
  bool refusePresence = false;
  QList<QList<qint64>> usersAsked;
  QList<qint64> presenceAsked;
  QList<qint64> subscribers{1, 2, 3, 4};

  QCoro::Task<QList<UserEntity>> getUsers(UsersRequestEntity request) override {
    // A request without ids is recorded as an empty list and gets an empty list back.
    usersAsked.append(request.userIds.value_or(QList<qint64>()));
    co_await held();
    QList<UserEntity> out;
    for (qint64 id : request.userIds.value_or(QList<qint64>())) out.append(user(id));
    co_return out;
  }
  QCoro::Task<UserEntity> getUserById(qint64 userId) override {
    co_await held();
    // Id 99 is the one user this call reports as a bot.
    co_return user(userId, userId == 99);
  }
  QCoro::Task<UserPresenceResponseEntity> getUserPresence(UserPresenceRequestEntity request) override {
    presenceAsked.append(request.userId);
    co_await held();
    if (refusePresence) throw std::runtime_error("No presence data for this user");
    UserPresenceResponseEntity r;
    r.presence.aggregated = PresenceDetailEntity{PresenceStatus::active, 1700000000};
    co_return r;
  }
  QCoro::Task<ChannelByIdResponseEntity> getChannelById(ChannelByIdRequestEntity request) override {
    co_await held();
    // Channel 404 is the failing one, and it fails only after its gate has opened. Any other id
    // gets a name made from it: 7 gives "channel7".
    if (request.channelId == 404) throw std::runtime_error("Invalid channel ID");
    ChannelByIdResponseEntity r;
    r.stream = StreamEntity{request.channelId, QStringLiteral("channel%1").arg(request.channelId), 4};
    co_return r;
  }
  QCoro::Task<ChannelMembersResponseEntity> getChannelMembers(ChannelMembersRequestEntity) override {
    co_await held();
    ChannelMembersResponseEntity r;
    r.subscribers = subscribers;
    co_return r;
  }
  QCoro::Task<UserEntity> getOwnUser() override { throw unused(); }
  QCoro::Task<UserStatusEntity> getUserStatus(UserStatusRequestEntity) override { throw unused(); }
  QCoro::Task<> updateMyStatus(UpdateMyStatusRequestEntity) override { throw unused(); }
  QCoro::Task<PresencesResponseEntity> getAllPresences() override { throw unused(); }
  QCoro::Task<UpdatePresenceResponseEntity> updatePresence(UpdatePresenceRequestEntity) override { throw unused(); }
  QCoro::Task<QList<SubscriptionEntity>> getSubscribedChannels(bool) override { throw unused(); }
  QCoro::Task<UpdateSubscriptionResponseEntity> updateSubscriptionSettings(UpdateSubscriptionRequestEntity) override {
    throw unused();
  }
  QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelEntity) override { throw unused(); }
  QCoro::Task<QList<TopicEntity>> getChannelTopics(qint64) override { throw unused(); }

  // Lets every held answer go.
  void release() {
    // Opens just the gates made so far. While hold stays true, a request made afterwards waits
    // again.
    for (auto& g : gates) g->open = true;
  }

 private:
  // One gate for each call, kept both in the list, for the test to open, and in this frame, so it
  // lasts as long as the wait.
  QCoro::Task<> held() {
    auto gate = std::make_shared<Gate>();
    gate->open = !hold;
    gates.append(gate);
    co_await gate->wait();
  }
  static std::logic_error unused() { return std::logic_error("not used here"); }
};

// The two holders over fake repositories, for organization 1.
struct Holders {
  std::shared_ptr<FakeMessagesRepository> messages = std::make_shared<FakeMessagesRepository>();
  std::shared_ptr<FakeUsersRepository> users = std::make_shared<FakeUsersRepository>();
  // Built with no collaborators at all; the events a test wants come through deliver().
  std::shared_ptr<MultiPollingService> polling =
      std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Initialized before the constructor body runs, so it catches the organization that was selected
  // before it becomes 1. The destructor puts that value back, as the setting is global and would
  // otherwise leak into the next test.
  std::optional<qint64> savedOrganization = AppConstants::selectedOrganizationId;

  Holders() { AppConstants::selectedOrganizationId = 1; }
  ~Holders() { AppConstants::selectedOrganizationId = savedOrganization; }

  // The use cases get the repositories as they are at this call, so a test with its own repository
  // must assign it to messages or users first.
  std::unique_ptr<ChatCubit> chat() {
    return std::make_unique<ChatCubit>(
        polling, std::make_shared<GetMessagesUseCase>(messages), std::make_shared<SendMessageUseCase>(messages),
        std::make_shared<UpdateMessagesFlagsUseCase>(messages), std::make_shared<GetUserByIdUseCase>(users),
        std::make_shared<GetUserPresenceUseCase>(users), std::make_shared<UploadFileUseCase>(messages),
        std::make_shared<UpdateMessageUseCase>(messages), std::make_shared<GetUsersUseCase>(users));
  }

  std::unique_ptr<ChannelChatCubit> channel() {
    return std::make_unique<ChannelChatCubit>(
        polling, std::make_shared<GetMessagesUseCase>(messages), std::make_shared<UpdateMessagesFlagsUseCase>(messages),
        std::make_shared<SendMessageUseCase>(messages), std::make_shared<GetChannelByIdUseCase>(users),
        std::make_shared<GetTopicsUseCase>(users), std::make_shared<UploadFileUseCase>(messages),
        std::make_shared<UpdateMessageUseCase>(messages), std::make_shared<GetUsersUseCase>(users),
        std::make_shared<GetChannelMembersUseCase>(users));
  }

  template <class Event>
  std::shared_ptr<Event> stamped(std::shared_ptr<Event> event, qint64 organizationId = 1) {
    // Changes the event in place and hands the same pointer on, so stamping can be written inside
    // an emit.
    event->organizationId = organizationId;
    return event;
  }
  // Emits on the stream directly, with no polling behind it. The default organization matches the
  // one Holders selects; another number makes an event from an organization that is not selected.
  void deliver(const MessageEntity& m, qint64 organizationId = 1, QStringList flags = {}) {
    Q_EMIT polling->messageEventsStream(
        stamped(std::make_shared<MessageEventEntity>(m.id, EventType::message, m, flags), organizationId));
  }
};

}  // namespace conversation_testing
