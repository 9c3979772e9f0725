/*
 * Runs one direct, group or self conversation at a time: replies and polled events become changed
 * copies of the state, and publish turns each emitted copy into narrower signals for the views.
 * getInitialData has to come first, because it sets memberIds, which page requests, event filters
 * and default recipients all read. It also begins a new generation, and the loaders of people
 * compare theirs after each wait, so a late reply for an earlier conversation is dropped. Paging,
 * catch-up and sending run in the shared mixin, with this class supplying the requests and the
 * state.
 */
#include "features/chat/chat_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace {

}  // namespace

// Four of the pointers move into the mixin and five into this class, so every parameter but parent
// is empty in the body; use the fields there. getUsers_, used further down, comes from the mixin.
ChatCubit::ChatCubit(std::shared_ptr<MultiPollingService> polling, std::shared_ptr<GetMessagesUseCase> getMessages,
                     std::shared_ptr<SendMessageUseCase> sendMessage,
                     std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags,
                     std::shared_ptr<GetUserByIdUseCase> getUserById,
                     std::shared_ptr<GetUserPresenceUseCase> getUserPresence,
                     std::shared_ptr<UploadFileUseCase> uploadFile, std::shared_ptr<UpdateMessageUseCase> updateMessage,
                     std::shared_ptr<GetUsersUseCase> getUsers, QObject* parent)
    : Cubit<ChatState>(ChatState{}, parent),
      ChatCubitMixin(std::move(uploadFile), std::move(updateMessage), std::move(getUsers), std::move(updateFlags)),
      polling_(std::move(polling)),
      getMessages_(std::move(getMessages)),
      sendMessage_(std::move(sendMessage)),
      getUserById_(std::move(getUserById)),
      getUserPresence_(std::move(getUserPresence)),
      uploads_(this) {
  typingTimer_.setSingleShot(true);
  typingTimer_.setInterval(kTypingExpiryMs);
  connect(&typingTimer_, &QTimer::timeout, this, [this] {
    ChatState::Changes c;
    // The outer optional says that the field changes, the inner one to what. Assigning a plain
    // nullopt would empty the outer one, and copyWith would then keep the old typingId.
    c.typingId.emplace(std::nullopt);
    emitState(state().copyWith(c));
  });
  // Emits made through the mixin end in emitState too, so this one connection covers them as well.
  connect(this, &CubitBase::stateChanged, this, &ChatCubit::publish);
  if (polling_) {
    MultiPollingService* p = polling_.get();
    // The handles are kept so that close can cut off live events while the cubit itself still
    // exists.
    subscriptions_ = {
        connect(p, &MultiPollingService::typingEventsStream, this, &ChatCubit::onTypingEvent),
        connect(p, &MultiPollingService::messageEventsStream, this, &ChatCubit::onMessageEvent),
        connect(p, &MultiPollingService::messageFlagsEventsStream, this,
                [this](auto e) { onMessageFlagsEvents(std::move(e)); }),
        connect(p, &MultiPollingService::reactionEventsStream, this, [this](auto e) { onReactionEvents(std::move(e)); }),
        connect(p, &MultiPollingService::deleteMessageEventsStream, this,
                [this](auto e) { onDeleteMessageEvents(std::move(e)); }),
        connect(p, &MultiPollingService::updateMessageEventsStream, this,
                [this](auto e) { onUpdateMessageEvents(std::move(e)); }),
        connect(p, &MultiPollingService::realmUserEventsStream, this, &ChatCubit::onRealmUserEvent),
        connect(p, &MultiPollingService::queueRenewedStream, this,
                [this](qint64 organizationId) {
                  onQueueRenewedCommon(organizationId, getMessages_);
                  // A renewed queue of another organization does not concern these people; with no
                  // known organization nothing is reloaded.
                  const auto own = conversationOrganization();
                  if (own && *own == organizationId) spawn(reloadPeople(), "ChatCubit::reloadPeople");
                }),
    };
  }
}

ChatCubit::~ChatCubit() = default;

void ChatCubit::close() {
  // The list is emptied before the loop, so a second close finds nothing to disconnect. The timer
  // stops before the base closes, so no expiry emits afterwards.
  for (const auto& c : std::exchange(subscriptions_, {})) disconnect(c);
  typingTimer_.stop();
  Cubit<ChatState>::close();
}

void ChatCubit::setTypingExpiry(int milliseconds) { typingTimer_.setInterval(milliseconds); }

// The common changes fill only the base part of ChatState::Changes; the four chat fields stay
// absent and so keep their values.
ChatState ChatCubit::copyWithCommon(const CommonChanges& changes) const { return state().copyWith({changes.toChanges()}); }

OrderedIdSet ChatCubit::getChannelMembers() const { return state().memberIds.value_or(OrderedIdSet()); }

// --- opening and the first page

QString ChatCubit::conversationKey(QList<qint64> userIds, qint64 myUserId) {
  // The same chat whether or not the own id is listed; with it alone, the self chat.
  QList<qint64> others = userIds;
  others.removeAll(myUserId);
  if (others.isEmpty()) others.append(myUserId);
  // std::unique drops only neighbouring duplicates, so the sort must come first; it also makes the
  // key independent of order. With own id 7, the lists {9, 2, 7} and {2, 9, 9} both give "dm/2,9",
  // and {7} gives "dm/7".
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  QStringList parts;
  for (qint64 id : others) parts.append(QString::number(id));
  return QStringLiteral("dm/") + parts.join(QLatin1Char(','));
}

// Resets the state, looks up the people by one of three routes, then loads the page. A failed
// lookup is only logged and the page still loads; a failed page reaches the caller. The list is
// taken by value because the coroutine outlives the call.
QCoro::Task<> ChatCubit::getInitialData(std::optional<qint64> messageId, qint64 myUserId, QList<qint64> userIds) {
  // The cubit can be destroyed while this coroutine is suspended; the pointer then turns null.
  QPointer<ChatCubit> self(this);
  const quint64 gen = beginConversation(conversationKey(userIds, myUserId));
  // A timer left over from the previous chat would otherwise end a typing notice of the new one
  // too early.
  typingTimer_.stop();
  {
    ChatState::Changes c{openedComposer()};
    c.messages = QList<MessageEntity>{};
    c.isLoadingMore = false;
    c.isFoundOldestMessage = false;
    c.isFoundNewestMessage = false;
    c.messagesError.emplace(std::nullopt);
    // Set before the first wait, so events arriving while the people load are already matched
    // against the new conversation.
    c.memberIds = OrderedIdSet::fromList(userIds);
    c.typingId.emplace(std::nullopt);
    c.userEntity.emplace(std::nullopt);
    c.groupUsers.emplace(std::nullopt);
    emitState(state().copyWith(c));
  }
  // self is tested first because generation() reads the object. Run this after every co_await
  // before touching a member.
  const auto current = [&] { return self && gen == generation(); };

  if (userIds.size() == 2) {
    // For {3, 7} with own id 3 this picks 7. If both entries are the own id, the loop finds no
    // other and the first entry stands.
    qint64 otherId = userIds.first();
    for (qint64 id : userIds) {
      if (id != myUserId) {
        otherId = id;
        break;
      }
    }
    try {
      // The local copy keeps the use case alive during the wait, even if the cubit goes away.
      auto useCase = getUserById_;
      auto task = useCase->call(otherId);
      const UserEntity user = co_await std::move(task);
      if (!current()) co_return;
      DmUserEntity dm = user.toDmUser();
      if (!user.isBot) {
        try {
          auto presenceUseCase = getUserPresence_;
          auto presenceTask = presenceUseCase->call(otherId);
          const UserPresenceResponseEntity presence = co_await std::move(presenceTask);
          if (!current()) co_return;
          // Without an aggregated entry the user keeps the presence fields that toDmUser gave.
          if (presence.presence.aggregated) {
            dm.presenceStatus = presence.presence.aggregated->status;
            dm.presenceTimestamp = presence.presence.aggregated->timestamp;
          }
        } catch (const std::exception& e) {
          // Shown without presence.
          qDebug() << "presence failed:" << e.what();
        }
        // A failed presence request also resumes after a wait, and its catch block lands here
        // unchecked.
        if (!current()) co_return;
      }
      ChatState::Changes c;
      // Emitted once, after the presence reply, so the name and the presence appear together.
      c.userEntity.emplace(dm);
      emitState(state().copyWith(c));
    } catch (const std::exception& e) {
      qDebug() << "user failed:" << e.what();
    }
  } else if (userIds.size() == 1 && userIds.first() == myUserId) {
    try {
      auto useCase = getUserById_;
      auto task = useCase->call(myUserId);
      const UserEntity user = co_await std::move(task);
      if (!current()) co_return;
      ChatState::Changes c;
      c.userEntity.emplace(user.toDmUser());
      emitState(state().copyWith(c));
    } catch (const std::exception& e) {
      qDebug() << "own user failed:" << e.what();
    }
  } else {
    try {
      // Each member once, the own user included.
      QList<qint64> ids;
      // The group route also takes a single id that is not the own one: {3} with own id 7 asks for
      // {3, 7}.
      for (qint64 id : userIds) {
        if (!ids.contains(id)) ids.append(id);
      }
      if (!ids.contains(myUserId)) ids.append(myUserId);
      auto useCase = getUsers_;
      UsersRequestEntity request{ids};
      auto task = useCase->call(std::move(request));
      const QList<UserEntity> users = co_await std::move(task);
      if (!current()) co_return;
      QList<DmUserEntity> group;
      // A user repeated in the reply is listed once, at the first position.
      QSet<qint64> seen;
      for (const UserEntity& user : users) {
        if (!seen.contains(user.userId)) group.append(user.toDmUser());
        seen.insert(user.userId);
      }
      ChatState::Changes c;
      c.groupUsers.emplace(std::move(group));
      emitState(state().copyWith(c));
    } catch (const std::exception& e) {
      qDebug() << "group users failed:" << e.what();
    }
  }
  // The catch blocks above fall through to here without a check, so a failure that arrives after a
  // switch is stopped at this point.
  if (!current()) co_return;
  auto page = getMessages(myUserId, messageId);
  co_await std::move(page);
}

// Refreshes the people already shown without opening a new generation, so messages, paging and the
// composer are untouched. On failure the old people stay.
QCoro::Task<> ChatCubit::reloadPeople() {
  QPointer<ChatCubit> self(this);
  const quint64 gen = generation();
  QList<qint64> ids;
  if (state().userEntity) ids.append(state().userEntity->userId);
  if (state().groupUsers) {
    for (const auto& user : *state().groupUsers) ids.append(user.userId);
  }
  if (ids.isEmpty() || !getUsers_) co_return;
  try {
    auto useCase = getUsers_;
    UsersRequestEntity request{ids};
    auto task = useCase->call(std::move(request));
    const QList<UserEntity> loaded = co_await std::move(task);
    if (!self || gen != generation()) co_return;
    // The pointers lead into loaded, which must stay unchanged until the emit below is done.
    QHash<qint64, const UserEntity*> byId;
    for (const auto& user : loaded) byId.insert(user.userId, &user);
    // Names, avatars and deactivation; presence and unread marks stay.
    const auto refresh = [&](DmUserEntity& user) {
      const UserEntity* now = byId.value(user.userId);
      if (!now) return;
      const auto status = user.status;
      // Assigning through the base reference replaces only the UserEntity part; what DmUserEntity
      // adds survives. The status is saved beforehand and put back when the reply brings none.
      static_cast<UserEntity&>(user) = *now;
      if (!user.status) user.status = status;
    };
    emitState(state().copyWith(peopleChanged(refresh)));
  } catch (const std::exception& e) {
    qDebug() << "people of the conversation failed:" << e.what();
  }
}

void ChatCubit::onRealmUserEvent(std::shared_ptr<const RealmUserEventEntity> event) {
  if (!event) return;
  // The common handling sees every non-null event; the filter below guards only this
  // conversation's people.
  onRealmUserCommon(*event);
  if (!isOwnOrganization(*event) || !event->changesUser()) return;
  bool changed = false;
  const auto apply = [&](DmUserEntity& user) {
    if (user.userId != event->userId) return;
    event->applyTo(user);
    changed = true;
  };
  // Must run before changed is read, since apply sets the flag while peopleChanged walks the
  // copies. An event about someone else emits nothing.
  const ChatState::Changes c = peopleChanged(apply);
  if (changed) emitState(state().copyWith(c));
}

// Works on copies and emits nothing itself. A part missing from the state is left absent in the
// result, so copyWith keeps it missing.
ChatState::Changes ChatCubit::peopleChanged(const std::function<void(DmUserEntity&)>& change) const {
  ChatState::Changes c;
  if (state().userEntity) {
    DmUserEntity user = *state().userEntity;
    change(user);
    c.userEntity.emplace(std::move(user));
  }
  if (state().groupUsers) {
    QList<DmUserEntity> group = *state().groupUsers;
    for (auto& user : group) change(user);
    c.groupUsers.emplace(std::move(group));
  }
  return c;
}

MessagesRequestEntity ChatCubit::pageRequest(std::optional<MessageAnchor> anchor, qint64 before, qint64 after,
                                             bool includeAnchor) const {
  MessagesRequestEntity request;
  request.anchor = std::move(anchor);
  // memberIds is dereferenced without a test, so a conversation must be open; getMessages checks
  // this before asking for a page.
  request.narrow = QList<MessageNarrowEntity>{{NarrowOperator::dm, state().memberIds->toList()}};
  request.numBefore = before;
  request.numAfter = after;
  request.applyMarkdown = true;
  request.includeAnchor = includeAnchor;
  return request;
}

// Stores the own id and clears the last error before asking, so a retry starts without the old
// message.
QCoro::Task<> ChatCubit::getMessages(qint64 myUserId, std::optional<qint64> firstMessageId) {
  {
    ChatState::Changes c;
    c.myUserId = myUserId;
    c.messagesError.emplace(std::nullopt);
    emitState(state().copyWith(c));
  }
  if (!state().memberIds) co_return;
  std::optional<FirstPage> page;
  try {
    auto task = firstPageCommon(getMessages_, firstMessageId);
    page = co_await std::move(task);
  } catch (const std::exception& e) {
    // The error goes into the state for the views and is thrown again for whoever awaits the task.
    ChatState::Changes c;
    c.messagesError.emplace(QString::fromUtf8(e.what()));
    emitState(state().copyWith(c));
    throw;
  }
  // No page and no exception means there is nothing to show, and the current list stays.
  if (!page) co_return;
  ChatState::Changes c;
  // The list and both end flags go out in one emit, so no listener sees new messages with old
  // flags.
  c.messages = std::move(page->messages);
  c.isFoundOldestMessage = page->foundOldest;
  c.isFoundNewestMessage = page->foundNewest;
  emitState(state().copyWith(c));
}

QCoro::Task<> ChatCubit::loadNewestPage() {
  // The own id is known only once getMessages has run; before that there is no page to renew.
  if (!state().myUserId) co_return;
  auto task = getMessages(*state().myUserId);
  co_await std::move(task);
}

// --- paging

QCoro::Task<> ChatCubit::loadMorePrevMessages() { return loadPageCommon(getMessages_, true); }
QCoro::Task<> ChatCubit::loadMoreNextMessages() { return loadPageCommon(getMessages_, false); }

namespace {

std::optional<qint64> optionalId(const QVariant& value) {
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  return value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

void ChatCubit::open(const QVariant& messageId, qint64 myUserId, const QVariantList& userIds) {
  QList<qint64> ids;
  // An entry that is not a number becomes 0 here instead of being skipped.
  for (const QVariant& id : userIds) ids.append(id.toLongLong());
  // The lambda captures nothing on purpose: it is gone once open returns, while the coroutine goes
  // on. The task is a parameter and therefore lives in the coroutine's own frame.
  auto run = [](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      // Shown through messagesError.
      qDebug() << "opening the chat failed:" << e.what();
    }
  };
  spawn(run(getInitialData(optionalId(messageId), myUserId, ids)), "ChatCubit::open");
}

void ChatCubit::showNewest() {
  auto run = [](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      qDebug() << "newest page failed:" << e.what();
    }
  };
  spawn(run(getMessages(myUserId())), "ChatCubit::showNewest");
}

void ChatCubit::catchUp() { spawn(getUnreadMessages(), "ChatCubit::getUnreadMessages"); }

void ChatCubit::send(const QString& content) {
  spawnSend(content, sendMessage(content), "ChatCubit::send");
}

void ChatCubit::loadOlder() { spawn(loadMorePrevMessages(), "ChatCubit::loadMorePrevMessages"); }
void ChatCubit::loadNewer() { spawn(loadMoreNextMessages(), "ChatCubit::loadMoreNextMessages"); }

QCoro::Task<> ChatCubit::getUnreadMessages() { return catchUpUnreadCommon(getMessages_, polling_); }

MessagesRequestEntity ChatCubit::unreadRequest() const {
  // Asks for up to kCatchUpSize messages back from the newest and none after it. The unread filter
  // joins the conversation's filter, so a message has to meet both.
  MessagesRequestEntity request = pageRequest(MessageAnchor::newest(), kCatchUpSize, 0, true);
  request.narrow->append(MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")});
  return request;
}

// --- sending

QCoro::Task<> ChatCubit::sendMessage(QString content, bool withUploads, std::optional<QList<qint64>> to,
                                     std::shared_ptr<SendAttempt> attempt) {
  SendMessageRequestEntity request;
  request.type = SendMessageType::direct;
  // This method is no coroutine, so the recipients are fixed at the call; switching conversations
  // later does not redirect the message. A given list wins even when it is empty.
  request.to = to ? *to : state().memberIds.value_or(OrderedIdSet()).toList();
  request.content = std::move(content);
  return sendCommon(sendMessage_, std::move(request), withUploads, std::move(attempt));
}

void ChatCubit::setIsMessagePending(bool value) { setMessagePendingCommon(value); }

void ChatCubit::clearUploadFileError() { clearUploadFileErrorCommon(); }

void ChatCubit::removeEditingAttachmentAt(int index) {
  // An index from a view may be outdated by now; one out of range is ignored.
  if (index >= 0 && index < state().editingAttachments.size()) removeEditingAttachment(state().editingAttachments[index]);
}

// --- live events

bool ChatCubit::isMemberMultiset(const QList<RecipientEntity>& recipients) const {
  const auto& members = state().memberIds;
  // Unlike the typing check, this one counts the own id, so it must be in memberIds if the
  // recipients include it. Sorting makes {7, 3} equal {3, 7}, while {3, 3} differs despite its
  // equal size.
  if (!members || members->size() != recipients.size()) return false;
  QList<qint64> a = members->toList();
  QList<qint64> b;
  for (const RecipientEntity& r : recipients) b.append(r.userId);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void ChatCubit::onMessageEvent(std::shared_ptr<const MessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const MessageEntity& incoming = event->message;
  if (!incoming.displayRecipient.isDirect()) return;
  if (!isMemberMultiset(incoming.displayRecipient.recipients())) return;
  // The flags arrive beside the message in the event, so they are copied in before it is inserted.
  insertLiveMessage(incoming.copyWith({.flags = event->flags}));
}

void ChatCubit::onTypingEvent(std::shared_ptr<const TypingEventEntity> event) {
  if (!isOwnOrganization(*event) || event->messageType != TypingMessageType::direct) return;
  const auto& members = state().memberIds;
  if (!members) return;
  // The typing's conversation must be this one: the same users, own id aside.
  QSet<qint64> typed(event->recipientIds.cbegin(), event->recipientIds.cend());
  // With own id 7, a notice from 3 gives {3, 7} on both sides whether the view listed {3} or {3,
  // 7}. The sets also hide repeats.
  typed.insert(event->sender.userId);
  QSet<qint64> own(members->begin(), members->end());
  if (state().myUserId) {
    typed.insert(*state().myUserId);
    own.insert(*state().myUserId);
  }
  if (typed != own || event->sender.userId == state().myUserId) return;
  ChatState::Changes c;
  if (event->op == TypingEventOp::start) {
    c.typingId.emplace(event->sender.userId);
    // Starting a running timer begins the wait anew, so each further start event prolongs the
    // notice.
    typingTimer_.start();
  } else {
    // Only the latest typist is remembered: if 3 starts and then 5, a stop from 3 must not remove
    // the notice for 5.
    if (state().typingId != event->sender.userId) return;
    c.typingId.emplace(std::nullopt);
    typingTimer_.stop();
  }
  emitState(state().copyWith(c));
}

// --- what the views read

QVariantList ChatCubit::editingAttachments() const { return editingAttachmentsList(); }

void ChatCubit::publish() {
  const ChatState& s = state();
  // shown_ is updated before any signal, so a slot that emits another state has it compared with
  // this one.
  const ChatState old = std::exchange(shown_, s);
  // Synced ahead of the signals, so their slots find the uploads model up to date.
  uploads_.sync(s.uploadedFiles);
  // Compares the shared storage, not the elements, which stays cheap for long lists; an equal list
  // in separate storage counts as changed.
  if (!s.messages.isSharedWith(old.messages)) Q_EMIT messagesChanged();
  if (composerDiffers(s, old)) Q_EMIT composerChanged();
  if (pagingDiffers(s, old)) Q_EMIT pagingChanged();
  if (s.typingId != old.typingId) Q_EMIT typingChanged();
  // The has_value comparison comes first so that neither user is dereferenced while empty.
  const bool usersSame = s.userEntity.has_value() == old.userEntity.has_value() &&
                         (!s.userEntity || (*s.userEntity == *old.userEntity &&
                                            s.userEntity->presenceStatus == old.userEntity->presenceStatus)) &&
                         s.groupUsers == old.groupUsers;
  if (!usersSame) Q_EMIT usersChanged();
}
