// The people pickers' hot paths over 10,000 users: counting unread direct
// messages among 1,500 and sorting, and one search keystroke with the rows the
// picker's list model then inserts and removes.

#include "core/config/app_constants.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/repositories/users_repository.h"
#include "domain/users/usecases/users_use_cases.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/direct_messages/user_list_model.h"

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

namespace {

// Times two paths of the direct-message picker over the same generated people and messages. The
// first benchmark calls the cubit's static unread mapping and sorting directly on prepared lists.
// The second loads a DirectMessagesCubit through its use cases from in-memory repositories, then
// searches and applies each filtered list to a UserListModel. Those repositories answer without
// suspending, so no server or event loop takes part.
constexpr int kUsers = 10000;
constexpr int kMessages = 1500;

const QStringList kFirst = {"Anna", "Boris", "Dmitri", "Elena", "Fyodor", "Galina", "Ivan", "Katya", "Lev", "Marina"};
const QStringList kLast = {"Ivanova", "Petrov", "Sidorov", "Karenina", "Volkov", "Orlova", "Zaytsev", "Belova"};

QList<UserEntity> makeUsers() {
  QList<UserEntity> users;
  for (int i = 0; i < kUsers; ++i) {
    UserEntity u;
    u.userId = i + 1;
    // The name pairs repeat every 80 users and the number keeps them distinct: 25 gives "Galina
    // Sidorov25" with id 26.
    u.fullName = kFirst[i % kFirst.size()] + QLatin1Char(' ') + kLast[(i / 10) % kLast.size()] + QString::number(i);
    u.email = QStringLiteral("user%1@example.org").arg(i + 1);
    users.append(u);
  }
  return users;
}

QList<MessageEntity> makeMessages() {
  // The fixed seed gives the same senders and read flags on each run, so results can be compared.
  std::mt19937 random(5);
  QList<MessageEntity> out;
  for (int i = 0; i < kMessages; ++i) {
    MessageEntity m;
    m.id = i + 1;
    // Falls between 1 and 10,000, the exact range of the generated user ids, so each sender is
    // found among the users. A sender may have several messages.
    m.senderId = 1 + qint64(random() % kUsers);
    m.type = MessageType::private_;
    m.displayRecipient = DirectMessageRecipients{{RecipientEntity{1, {}, {}}, RecipientEntity{m.senderId, {}, {}}}};
    // About a third are marked read, which leaves roughly 1,000 of the 1,500 to count as unread.
    if (random() % 3 == 0) m.flags = QStringList{"read"};
    out.append(m);
  }
  return out;
}

// Answers the user and presence queries from memory; the other overrides exist because the
// interface demands them, and throw.
class PreparedUsers : public UsersRepository {
 public:
  QList<UserEntity> users = makeUsers();
  QCoro::Task<QList<UserEntity>> getUsers(UsersRequestEntity) override { co_return QList<UserEntity>(users); }
  QCoro::Task<PresencesResponseEntity> getAllPresences() override {
    PresencesResponseEntity r;
    // Every third user gets a presence, 3,334 in all, keyed by email. Even indexes are offline and
    // odd ones active: 0 offline, 3 active, 6 offline. The rest have no entry.
    for (int i = 0; i < kUsers; i += 3) {
      PresenceEntity p;
      p.aggregated = PresenceDetailEntity{i % 2 ? PresenceStatus::active : PresenceStatus::offline, 1700000000};
      r.presences.insert(users[i].email, p);
    }
    co_return r;
  }
  // This override and the others that throw are plain functions, not coroutines, so the exception
  // leaves the call itself and not a later co_await.
  QCoro::Task<UserEntity> getUserById(qint64) override { throw unused(); }
  QCoro::Task<UserEntity> getOwnUser() override { throw unused(); }
  QCoro::Task<UserStatusEntity> getUserStatus(UserStatusRequestEntity) override { throw unused(); }
  QCoro::Task<> updateMyStatus(UpdateMyStatusRequestEntity) override { throw unused(); }
  QCoro::Task<UserPresenceResponseEntity> getUserPresence(UserPresenceRequestEntity) override { throw unused(); }
  QCoro::Task<UpdatePresenceResponseEntity> updatePresence(UpdatePresenceRequestEntity) override { throw unused(); }
  QCoro::Task<QList<SubscriptionEntity>> getSubscribedChannels(bool) override { throw unused(); }
  QCoro::Task<UpdateSubscriptionResponseEntity> updateSubscriptionSettings(UpdateSubscriptionRequestEntity) override {
    throw unused();
  }
  QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelEntity) override { throw unused(); }
  QCoro::Task<ChannelByIdResponseEntity> getChannelById(ChannelByIdRequestEntity) override { throw unused(); }
  QCoro::Task<ChannelMembersResponseEntity> getChannelMembers(ChannelMembersRequestEntity) override {
    throw unused();
  }
  QCoro::Task<QList<TopicEntity>> getChannelTopics(qint64) override { throw unused(); }

 private:
  static std::logic_error unused() { return std::logic_error("not used"); }
};

class PreparedMessages : public MessagesRepositoryImpl {
 public:
  // The base gets null for all three dependencies, so only the overridden getMessages is meant to
  // be called on this object.
  PreparedMessages() : MessagesRepositoryImpl(nullptr, nullptr, nullptr) {}
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity) override {
    MessagesResponseEntity r;
    r.messages = messages;
    co_return r;
  }
  QList<MessageEntity> messages = makeMessages();
};

void BM_UnreadAndSort10000UsersWith1500DirectMessages(benchmark::State& state) {
  QList<DmUserEntity> users;
  for (const UserEntity& u : makeUsers()) users.append(u.toDmUser());
  // The same presence pattern as in PreparedUsers, set directly because no repository is involved
  // here.
  for (int i = 0; i < kUsers; i += 3) users[i].presenceStatus = i % 2 ? PresenceStatus::active : PresenceStatus::offline;
  const QList<MessageEntity> messages = makeMessages();
  for (auto _ : state) {
    // Mapping and sorting are timed together, as one refresh of the list.
    QList<DmUserEntity> sorted = DirectMessagesCubit::sortUsers(DirectMessagesCubit::mapUnreadToUsers(messages, users));
    benchmark::DoNotOptimize(sorted);
  }
}
BENCHMARK(BM_UnreadAndSort10000UsersWith1500DirectMessages)->Unit(benchmark::kMillisecond);

// One keystroke: the search over 10,000 users and the picker model's row changes,
// alternating between narrowing ("an" to "ann") and widening again.
void BM_SearchKeystrokeOver10000UsersWithRowChanges(benchmark::State& state) {
  AppConstants::selectedOrganizationId = 1;
  auto people = std::make_shared<PreparedUsers>();
  auto messages = std::make_shared<PreparedMessages>();
  DirectMessagesCubit cubit(std::make_shared<GetAllPresencesUseCase>(people), std::make_shared<GetUsersUseCase>(people),
                            std::make_shared<GetMessagesUseCase>(messages));
  auto load = cubit.getUsers();  // the prepared answers complete at once
  // Checked straight after the call, with no event loop in between, which works only while the
  // repositories complete at once. An empty or partial list would make the searches look fast.
  if (cubit.state().users.size() != kUsers) state.SkipWithError("the users were not loaded");
  UserListModel model;
  // The model starts with the rows for "an", so the first timed search, "ann", already removes
  // rows instead of filling an empty model.
  cubit.searchUsers(QStringLiteral("an"));
  model.apply(cubit.state().filteredUsers);
  bool longer = true;
  for (auto _ : state) {
    // The two queries keep different rows: "Ivan" contains "an" but not "ann", while "Anna"
    // contains both. Each switch therefore gives the model rows to remove or to put back.
    cubit.searchUsers(longer ? QStringLiteral("ann") : QStringLiteral("an"));
    model.apply(cubit.state().filteredUsers);
    longer = !longer;
  }
}
BENCHMARK(BM_SearchKeystrokeOver10000UsersWithRowChanges)->Unit(benchmark::kMillisecond);

}  // namespace
