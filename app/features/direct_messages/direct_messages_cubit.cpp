/*
 * Loads the organization's people, adds unread direct messages and presence, and keeps the list
 * sorted and searchable while live events change it. getUsers publishes the bare list first, then
 * fetches messages and presences side by side; either may fail without losing the people. Event
 * handlers edit a copy of the list and hand it to publishSorted, which reorders it together with
 * the cached lower-case search keys and reapplies the search. A generation counter and the
 * organization id make outdated loads stop after each wait.
 */
#include "features/direct_messages/direct_messages_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/widgets/snack_bars.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// A lower rank sorts earlier. The return after the switch ranks a value outside the enum as
// offline.
int presenceRank(PresenceStatus status) {
  switch (status) {
    case PresenceStatus::active:
      return 0;
    case PresenceStatus::idle:
      return 1;
    case PresenceStatus::offline:
      return 2;
  }
  return 2;
}

// The set pointer is null until messages were mapped; that counts as zero.
qsizetype unreadCount(const DmUserEntity& user) { return user.unreadMessages ? user.unreadMessages->size() : 0; }

// Positions of `users` in display order.
std::vector<qsizetype> sortedOrder(const QList<DmUserEntity>& users) {
  // Sorts positions instead of users, so publishSorted can apply the same order to the search
  // keys.
  std::vector<qsizetype> order(size_t(users.size()));
  std::iota(order.begin(), order.end(), qsizetype(0));
  std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
    const DmUserEntity& a = users[x];
    const DmUserEntity& b = users[y];
    const qsizetype ua = unreadCount(a);
    const qsizetype ub = unreadCount(b);
    // Unread count decides first, then presence, then name: an offline person with 2 unread
    // messages comes before an active one with 1, and at equal counts active comes before idle.
    if (ua != ub) return ua > ub;
    const int pa = presenceRank(a.presenceStatus);
    const int pb = presenceRank(b.presenceStatus);
    if (pa != pb) return pa < pb;
    return a.fullName < b.fullName;  // code unit by code unit
  });
  return order;
}

// The newest direct messages; none when the request fails.
QCoro::Task<std::optional<QList<MessageEntity>>> loadDirectMessages(std::shared_ptr<GetMessagesUseCase> useCase) {
  try {
    MessagesRequestEntity request;
    // Starts at the newest message and looks backwards only, so unread messages older than the
    // examined number are not counted.
    request.anchor = MessageAnchor::newest();
    request.narrow = QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("dm")}};
    request.numBefore = DirectMessagesCubit::kDirectMessagesToExamine;
    request.numAfter = 0;
    request.applyMarkdown = true;
    request.clientGravatar = false;
    request.includeAnchor = true;
    auto task = useCase->call(std::move(request));
    MessagesResponseEntity answer = co_await std::move(task);
    co_return std::move(answer.messages);
  } catch (const std::exception& e) {
    // The failure ends here: the caller gets none and goes on without new unread marks.
    qDebug() << "direct messages failed:" << e.what();
  }
  co_return std::nullopt;
}

// Like the message load, a failure becomes none, so the people keep the presence they have.
QCoro::Task<std::optional<QMap<QString, PresenceEntity>>> loadPresences(std::shared_ptr<GetAllPresencesUseCase> useCase) {
  try {
    auto task = useCase->call();
    PresencesResponseEntity answer = co_await std::move(task);
    co_return std::move(answer.presences);
  } catch (const std::exception& e) {
    qDebug() << "presences failed:" << e.what();
  }
  co_return std::nullopt;
}

}  // namespace

DirectMessagesCubit::DirectMessagesCubit(std::shared_ptr<GetAllPresencesUseCase> getAllPresences,
                                         std::shared_ptr<GetUsersUseCase> getUsers,
                                         std::shared_ptr<GetMessagesUseCase> getMessages, QObject* parent)
    : Cubit(DirectMessagesState{}, parent),
      getAllPresences_(std::move(getAllPresences)),
      getUsers_(std::move(getUsers)),
      getMessages_(std::move(getMessages)) {}

// Raising the generation makes a load that is still waiting stop at its next check.
void DirectMessagesCubit::close() {
  ++generation_;
  Cubit::close();
}

// Asked after each wait. It fails when the cubit was closed, a newer load began, or another
// organization was selected since the load started.
bool DirectMessagesCubit::current(quint64 generation) const {
  return !isClosed() && generation == generation_ && AppConstants::selectedOrganizationId == organizationId_;
}

void DirectMessagesCubit::retry() { spawn(getUsers(), "DirectMessagesCubit::getUsers"); }

QCoro::Task<> DirectMessagesCubit::getUsers() {
  // Raised at the start, so an earlier getUsers still waiting finds itself outdated and does not
  // overwrite this one.
  const quint64 generation = ++generation_;
  // The event handlers compare against this too; until the first load sets it they ignore every
  // event.
  organizationId_ = AppConstants::selectedOrganizationId;
  // Must be tested before any member is read after a wait, as the cubit may be gone by then.
  QPointer<DirectMessagesCubit> self(this);
  {
    DirectMessagesState next = state();
    // The earlier list stays in the state during a reload, and also if the reload fails.
    next.isUsersPending = true;
    next.usersError.reset();
    emitState(std::move(next));
  }

  QList<DmUserEntity> users;
  try {
    auto useCase = getUsers_;
    UsersRequestEntity request;
    auto task = useCase->call(std::move(request));
    const QList<UserEntity> loaded = co_await std::move(task);
    users.reserve(loaded.size());
    for (const UserEntity& user : loaded) users.append(user.toDmUser());
  } catch (const std::exception& e) {
    qDebug() << "users failed:" << e.what();
    if (!self || !self->current(generation)) co_return;
    DirectMessagesState next = self->state();
    next.isUsersPending = false;
    next.usersError = errorSnackBarText(std::current_exception());
    self->emitState(std::move(next));
    co_return;
  }
  if (!self || !self->current(generation)) co_return;
  // The keys run parallel to the users: entry i belongs to user i. They are rebuilt before
  // matching below reads them.
  lowerNames_.clear();
  lowerEmails_.clear();
  lowerNames_.reserve(users.size());
  lowerEmails_.reserve(users.size());
  for (const DmUserEntity& user : users) {
    lowerNames_.append(user.fullName.toLower());
    lowerEmails_.append(user.email.toLower());
  }
  {
    // People appear before their unread marks and presence arrive. The pending flag is not touched
    // here; publishSorted clears it.
    DirectMessagesState next = state();
    next.users = users;
    // What the user typed while the load ran still holds.
    next.filteredUsers = needle_.isEmpty() ? users : matching(users, needle_);
    emitState(std::move(next));
  }

  // Both at once.
  auto messagesTask = loadDirectMessages(getMessages_);
  auto presencesTask = loadPresences(getAllPresences_);
  const std::optional<QList<MessageEntity>> messages = co_await std::move(messagesTask);
  if (!self || !self->current(generation)) co_return;
  if (messages) {
    DirectMessagesState next = state();
    next.allMessages = *messages;
    // Taken from the current state, not from the local list, so events handled during the wait are
    // kept. The order does not change, so the search keys still line up.
    next.users = mapUnreadToUsers(*messages, next.users);
    emitState(std::move(next));
  }
  const std::optional<QMap<QString, PresenceEntity>> presences = co_await std::move(presencesTask);
  if (!self || !self->current(generation)) co_return;
  // Read again after the second wait for the same reason.
  QList<DmUserEntity> withPresence = state().users;
  if (presences) applyPresences(*presences, withPresence);
  // Runs even when both requests failed; otherwise the list would stay unsorted and pending.
  publishSorted(std::move(withPresence));
}

// Groups unread messages by sender, counting only direct conversations with exactly two
// recipients. Unread messages 11 and 12 from user 7 give that user {11, 12}; group conversations
// add nothing.
QList<DmUserEntity> DirectMessagesCubit::mapUnreadToUsers(const QList<MessageEntity>& messages,
                                                          QList<DmUserEntity> users) {
  QHash<qint64, OrderedIdSet> unread;
  for (const MessageEntity& message : messages) {
    if (!message.isUnread() || message.type != MessageType::private_) continue;
    if (!message.displayRecipient.isDirect() || message.displayRecipient.recipients().size() != 2) continue;
    unread[message.senderId].insert(message.id);
  }
  for (DmUserEntity& user : users) {
    // Every user gets a new set, empty if nothing is unread, so marks from an earlier load do not
    // linger.
    user.unreadMessages = std::make_shared<OrderedIdSet>(unread.value(user.userId));
  }
  return users;
}

// Passing this as the context ends each connection when the cubit is destroyed, so the lambdas do
// not run on a dead object.
void DirectMessagesCubit::followPresence(const std::shared_ptr<MultiPollingService>& service) {
  if (!service) return;
  connect(service.get(), &MultiPollingService::presenceEventsStream, this,
          [this](const std::shared_ptr<const PresenceEventEntity>& event) {
            if (event) onPresence(*event);
          });
  connect(service.get(), &MultiPollingService::realmUserEventsStream, this,
          [this](const std::shared_ptr<const RealmUserEventEntity>& event) {
            if (event) onRealmUser(*event);
          });
  connect(service.get(), &MultiPollingService::userStatusEventsStream, this,
          [this](const std::shared_ptr<const UserStatusEventEntity>& event) {
            if (event) onUserStatus(*event);
          });
  connect(service.get(), &MultiPollingService::queueRenewedStream, this, [this](qint64 organizationId) {
    // Acts only for the loaded organization and only once there are people to refresh; before
    // that, getUsers brings them.
    if (isClosed() || !organizationId_ || organizationId != *organizationId_ || state().users.isEmpty()) return;
    spawn(reloadUsersQuietly(), "DirectMessagesCubit::reloadUsersQuietly");
  });
}

QCoro::Task<> DirectMessagesCubit::reloadUsersQuietly() {
  // Reads the generation without raising it: a getUsers that starts meanwhile outdates this
  // reload, but this reload does not cancel a getUsers.
  const quint64 generation = generation_;
  QPointer<DirectMessagesCubit> self(this);
  try {
    auto useCase = getUsers_;
    UsersRequestEntity request;
    auto task = useCase->call(std::move(request));
    const QList<UserEntity> loaded = co_await std::move(task);
    if (!self || !self->current(generation)) co_return;
    // The pointers lead into the current state's list. They hold because nothing is awaited or
    // emitted before publishSorted at the end.
    QHash<qint64, const DmUserEntity*> held;
    for (const DmUserEntity& user : state().users) held.insert(user.userId, &user);
    // Names, avatars, deactivation and new people; presence and unread marks stay.
    QList<DmUserEntity> users;
    users.reserve(loaded.size());
    for (const UserEntity& user : loaded) {
      if (const DmUserEntity* known = held.value(user.userId)) {
        DmUserEntity refreshed = *known;
        // Overwrites just the UserEntity part of the copy, which leaves the fields DmUserEntity
        // adds as they were.
        static_cast<UserEntity&>(refreshed) = user;
        // The user list carries no statuses.
        if (!refreshed.status) refreshed.status = known->status;
        users.append(std::move(refreshed));
      } else {
        users.append(user.toDmUser());
      }
    }
    // The new list may have the old length but another order. The keys are matched by length
    // alone, so they are dropped to force publishSorted to rebuild them.
    lowerNames_.clear();
    lowerEmails_.clear();
    publishSorted(std::move(users));
  } catch (const std::exception& e) {
    // The list already shown stays, and no error reaches the state.
    qDebug() << "users after a lost queue failed:" << e.what();
  }
}

void DirectMessagesCubit::onRealmUser(const RealmUserEventEntity& event) {
  if (isClosed() || !organizationId_ || event.organizationId != *organizationId_) return;
  if (!event.changesUser()) return;
  QList<DmUserEntity> users = state().users;
  // Tells whether the keys can be indexed like the users; if not, publishSorted computes them anew
  // anyway.
  const bool keysMatch = lowerNames_.size() == users.size();
  bool changed = false;
  for (qsizetype i = 0; i < users.size(); ++i) {
    DmUserEntity& user = users[i];
    if (user.userId != event.userId) continue;
    event.applyTo(user);
    // The search key follows the name.
    if (event.fullName && keysMatch) lowerNames_[i] = user.fullName.toLower();
    changed = true;
  }
  // Someone who joined the organization (once the list is loaded; a load brings them anyway).
  if (!changed && event.user && !state().isUsersPending && !users.isEmpty()) {
    // The list is now longer than the key lists, which makes publishSorted rebuild all keys.
    users.append(event.user->toDmUser());
    changed = true;
  }
  if (changed) publishSorted(std::move(users));
}

void DirectMessagesCubit::onUserStatus(const UserStatusEventEntity& event) {
  if (isClosed() || !organizationId_ || event.organizationId != *organizationId_) return;
  QList<DmUserEntity> users = state().users;
  bool changed = false;
  for (DmUserEntity& user : users) {
    if (user.userId != event.userId) continue;
    // Starts from the held status because an event may carry only some fields: an empty text
    // without emoji fields clears the text and keeps the emoji.
    UserStatusEntity status = user.status.value_or(UserStatusEntity{});
    // An empty text or emoji clears it.
    if (event.statusText) status.statusText = event.statusText->isEmpty() ? std::nullopt : event.statusText;
    if (event.emojiName) status.emojiName = event.emojiName->isEmpty() ? std::nullopt : event.emojiName;
    if (event.emojiCode) status.emojiCode = event.emojiCode->isEmpty() ? std::nullopt : event.emojiCode;
    user.status = status;
    changed = true;
  }
  if (changed) publishSorted(std::move(users));
}

void DirectMessagesCubit::onPresence(const PresenceEventEntity& event) {
  if (isClosed() || !organizationId_ || event.organizationId != *organizationId_) return;
  // The aggregated presence wins; the website's is used only without it, and with neither the
  // event is dropped.
  const auto& detail = event.presence.aggregated ? event.presence.aggregated : event.presence.website;
  if (!detail) return;
  QList<DmUserEntity> users = state().users;
  bool changed = false;
  for (DmUserEntity& user : users) {
    if (user.userId != event.userId) continue;
    // Compared before the assignments below; a repeated event then causes no new sort and no
    // emission.
    changed = user.presenceStatus != detail->status || user.presenceTimestamp != detail->timestamp;
    user.presenceStatus = detail->status;
    user.presenceTimestamp = detail->timestamp;
  }
  if (changed) publishSorted(std::move(users));
}

void DirectMessagesCubit::applyPresences(const QMap<QString, PresenceEntity>& presences, QList<DmUserEntity>& users) {
  // The presence answer is keyed by email, so this index replaces a search through the list for
  // each entry. If two users share an email, the later one gets the presence.
  QHash<QString, qsizetype> byEmail;
  byEmail.reserve(users.size());
  for (qsizetype i = 0; i < users.size(); ++i) byEmail.insert(users[i].email, i);
  for (auto it = presences.cbegin(); it != presences.cend(); ++it) {
    const auto found = byEmail.constFind(it.key());
    // Entries for unknown emails or without an aggregated presence are skipped, and those users
    // keep the values they had.
    if (found == byEmail.cend() || !it.value().aggregated) continue;
    DmUserEntity& user = users[*found];
    user.presenceStatus = it.value().aggregated->status;
    user.presenceTimestamp = it.value().aggregated->timestamp;
  }
}

// Gives a sorted copy and leaves the state and the search keys alone, unlike publishSorted.
QList<DmUserEntity> DirectMessagesCubit::sortUsers(const QList<DmUserEntity>& users) {
  QList<DmUserEntity> sorted;
  sorted.reserve(users.size());
  for (qsizetype i : sortedOrder(users)) sorted.append(users[i]);
  return sorted;
}

// The common last step of loads and events. The users must come in the same order as the cached
// keys, or in a list of another length; a reordered list of equal length needs the keys cleared
// first.
void DirectMessagesCubit::publishSorted(QList<DmUserEntity> users) {
  const std::vector<qsizetype> order = sortedOrder(users);
  const bool keysMatch = lowerNames_.size() == users.size();
  QList<DmUserEntity> sorted;
  QList<QString> names;
  QList<QString> emails;
  sorted.reserve(users.size());
  names.reserve(users.size());
  emails.reserve(users.size());
  for (qsizetype i : order) {
    sorted.append(users[i]);
    // Reuses the key of the same old position, which saves lowering each name and email on every
    // event.
    names.append(keysMatch ? lowerNames_[i] : users[i].fullName.toLower());
    emails.append(keysMatch ? lowerEmails_[i] : users[i].email.toLower());
  }
  // Stored before matching is called below, since it reads these keys by the new positions.
  lowerNames_ = std::move(names);
  lowerEmails_ = std::move(emails);
  DirectMessagesState next = state();
  // Copied here first, because the next step may move sorted away.
  next.users = sorted;
  next.filteredUsers = needle_.isEmpty() ? std::move(sorted) : matching(sorted, needle_);
  next.isUsersPending = false;
  emitState(std::move(next));
}

// Finds the needle anywhere in the name or email and keeps the order of users. The needle must be
// lower-case already, as only the texts are lowered here. Lists that do not line up with the keys
// are lowered on the spot.
QList<DmUserEntity> DirectMessagesCubit::matching(const QList<DmUserEntity>& users, const QString& needle) const {
  const bool keysMatch = lowerNames_.size() == users.size();
  QList<DmUserEntity> found;
  for (qsizetype i = 0; i < users.size(); ++i) {
    const DmUserEntity& user = users[i];
    const bool hit = keysMatch ? lowerNames_[i].contains(needle) || lowerEmails_[i].contains(needle)
                               : user.fullName.toLower().contains(needle) || user.email.toLower().contains(needle);
    if (hit) found.append(user);
  }
  return found;
}

void DirectMessagesCubit::searchUsers(const QString& query) {
  DirectMessagesState next = state();
  // Kept beyond this call, so later loads and events filter by it as well. "Ann" becomes "ann" and
  // finds "Joanna".
  needle_ = query.toLower();
  // Filters the full list, not the last result, so shortening the query brings people back.
  next.filteredUsers = needle_.isEmpty() ? next.users : matching(next.users, needle_);
  emitState(std::move(next));
}
