#include "features/messenger/messenger_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/profile/profile_cubit.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QString kRead = QStringLiteral("read");
const QString kStarred = QStringLiteral("starred");
constexpr int kLazyPageLimit = 5;
constexpr int kFoldersPollingIntervalMs = 60 * 1000;

// Merge sort over positions: stable, and it keeps every item exactly once
// whatever the order relation, also one that is not transitive. Runs that are
// already in order are not merged again, so a nearly sorted list costs little.
template <class Before>
void mergeSort(std::vector<int>& items, Before before) {
  const size_t n = items.size();
  if (n < 2) return;
  std::vector<int> buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo + width < n; lo += 2 * width) {
      const size_t mid = lo + width;
      const size_t hi = std::min(lo + 2 * width, n);
      if (!before(items[mid], items[mid - 1])) continue;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
      std::copy(buffer.begin() + qsizetype(lo), buffer.begin() + qsizetype(hi), items.begin() + qsizetype(lo));
    }
  }
}

// Chat dates are held in UTC: a local-time date converts through the C library's
// time zone code on every comparison and every epoch read, and the sort reads
// thousands of them per event. The list model hands them out in local time.
QDateTime chatDate(const MessageEntity& message) { return QDateTime::fromSecsSinceEpoch(message.timestamp, Qt::UTC); }

bool isOneToOne(const MessageEntity& message) {
  return message.type == MessageType::private_ && message.displayRecipient.isDirect() &&
         message.displayRecipient.recipients().size() <= 2;
}

// ChatEntity::updateLastMessage, applied in place.
void foldInto(ChatEntity& chat, const MessageEntity& message, bool isMyMessage, bool force = false) {
  if (!isMyMessage) {
    chat.displayTitle = message.displayTitle();
    if (isOneToOne(message) && message.avatarUrl) chat.avatarUrl = message.avatarUrl;
    if (message.isUnread()) chat.unreadMessages.insert(message.id);
  }
  const qint64 lastSeconds = chat.lastMessageDate.isValid() ? chat.lastMessageDate.toSecsSinceEpoch() : 0;
  const bool isNewer = !chat.lastMessageDate.isValid() || message.timestamp > lastSeconds ||
                       (message.timestamp == lastSeconds && message.id > chat.lastMessageId);
  if (isNewer || force) {
    chat.lastMessageId = message.id;
    chat.lastMessagePreview = message.content;
    chat.lastMessageDate = chatDate(message);
    chat.lastMessageSenderName = message.senderFullName;
  }
}

ChatEntity newChat(const MessageEntity& message, bool isMyMessage) {
  ChatEntity chat = ChatEntity::createChatFromMessage(message, isMyMessage);
  if (isMyMessage) chat.avatarUrl.reset();
  chat.lastMessageDate = chatDate(message);
  return chat;
}

void applySubscription(ChatEntity& chat, const QHash<qint64, const SubscriptionEntity*>& subscriptions) {
  if (chat.type != ChatType::channel) return;
  const SubscriptionEntity* subscription = chat.channelId ? subscriptions.value(*chat.channelId) : nullptr;
  if (subscription) {
    chat.isMuted = subscription->isMuted;
    chat.colorString = subscription->color;
  } else {
    static const SubscriptionEntity placeholder = SubscriptionEntity::fake();
    chat.isMuted = placeholder.isMuted;
    chat.colorString = placeholder.color;
  }
}

qsizetype topicIndex(const std::optional<QList<TopicEntity>>& topics, const QString& name) {
  if (!topics) return -1;
  for (qsizetype i = 0; i < topics->size(); ++i) {
    if (topics->at(i).topicName == name) return i;
  }
  return -1;
}

void changeFlag(MessageEntity& message, const QString& name, bool add) {
  QStringList flags = message.flags.value_or(QStringList());
  if (add) {
    if (!flags.contains(name)) flags.append(name);
  } else {
    flags.removeOne(name);
  }
  message.flags = std::move(flags);
}

template <class T, class Key>
qsizetype lookup(QHash<qint64, qsizetype>& positions, const void*& data, qsizetype& size, const QList<T>& list,
                 qint64 id, Key key) {
  if (data != list.constData() || size != list.size()) {
    positions.clear();
    positions.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
      const qint64 id = key(list[i]);
      if (!positions.contains(id)) positions.insert(id, i);
    }
    data = list.constData();
    size = list.size();
  }
  const auto it = positions.constFind(id);
  return it == positions.cend() ? -1 : *it;
}

MessagesRequestEntity pageRequest(MessageAnchor anchor, qint64 numBefore, qint64 numAfter, bool includeAnchor,
                                  std::optional<QList<MessageNarrowEntity>> narrow = std::nullopt) {
  MessagesRequestEntity request;
  request.anchor = anchor;
  request.narrow = std::move(narrow);
  request.numBefore = numBefore;
  request.numAfter = numAfter;
  request.applyMarkdown = true;
  request.includeAnchor = includeAnchor;
  return request;
}

}  // namespace

int comparePinnedMeta(const std::optional<PinnedChatEntity>& a, const std::optional<PinnedChatEntity>& b) {
  if (a && !b) return -1;
  if (!a && b) return 1;
  if (!a && !b) return 0;
  if (a->orderIndex && b->orderIndex && *a->orderIndex != *b->orderIndex) {
    return *a->orderIndex < *b->orderIndex ? -1 : 1;
  }
  if (a->orderIndex && !b->orderIndex) return -1;
  if (!a->orderIndex && b->orderIndex) return 1;
  static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
  const QDateTime aTime = a->updatedAt.value_or(epoch);
  const QDateTime bTime = b->updatedAt.value_or(epoch);
  if (aTime == bTime) return 0;
  return aTime > bTime ? -1 : 1;
}

MessengerCubit::MessengerCubit(std::shared_ptr<AddFolderUseCase> addFolder, std::shared_ptr<GetFoldersUseCase> getFolders,
                               std::shared_ptr<UpdateFolderUseCase> updateFolder,
                               std::shared_ptr<DeleteFolderUseCase> deleteFolder,
                               std::shared_ptr<GetMessagesUseCase> getMessages,
                               std::shared_ptr<GetTopicsUseCase> getTopics,
                               std::shared_ptr<MultiPollingService> multiPollingService,
                               std::shared_ptr<PinChatUseCase> pinChat, std::shared_ptr<UnpinChatUseCase> unpinChat,
                               std::shared_ptr<GetPinnedChatsUseCase> getPinnedChats,
                               std::shared_ptr<SetFoldersForChatUseCase> setFoldersForChat,
                               std::shared_ptr<GetFolderIdsForChatUseCase> getFolderIdsForChat,
                               std::shared_ptr<UpdatePinnedChatOrderUseCase> updatePinnedChatOrder,
                               std::shared_ptr<ProfileCubit> profileCubit,
                               std::shared_ptr<GetSubscribedChannelsUseCase> getSubscribedChannels,
                               std::shared_ptr<GetAllFoldersItemsUseCase> getAllFoldersItems,
                               std::shared_ptr<UpdateMessagesFlagsNarrowUseCase> updateMessagesFlagsNarrow,
                               QObject* parent)
    : Cubit<MessengerState>(MessengerState::initial(), parent),
      addFolder_(std::move(addFolder)),
      getFolders_(std::move(getFolders)),
      updateFolder_(std::move(updateFolder)),
      deleteFolder_(std::move(deleteFolder)),
      getMessages_(std::move(getMessages)),
      getTopics_(std::move(getTopics)),
      multiPollingService_(std::move(multiPollingService)),
      pinChat_(std::move(pinChat)),
      unpinChat_(std::move(unpinChat)),
      getPinnedChats_(std::move(getPinnedChats)),
      setFoldersForChat_(std::move(setFoldersForChat)),
      getFolderIdsForChat_(std::move(getFolderIdsForChat)),
      updatePinnedChatOrder_(std::move(updatePinnedChatOrder)),
      profileCubit_(std::move(profileCubit)),
      getSubscribedChannels_(std::move(getSubscribedChannels)),
      getAllFoldersItems_(std::move(getAllFoldersItems)),
      updateMessagesFlagsNarrow_(std::move(updateMessagesFlagsNarrow)),
      selectedOrganizationId_(AppConstants::selectedOrganizationId.value_or(-1)) {
  if (multiPollingService_) {
    auto* service = multiPollingService_.get();
    messagesEventsSubscription_ = connect(service, &MultiPollingService::messageEventsStream, this,
                                          [this](std::shared_ptr<const MessageEventEntity> event) { onMessageEvents(event); });
    messageFlagsEventsSubscription_ = connect(service, &MultiPollingService::messageFlagsEventsStream, this,
                                              [this](std::shared_ptr<const UpdateMessageFlagsEventEntity> event) { onMessageFlagsEvents(event); });
  }
  if (profileCubit_) {
    profileStateSubscription_ = connect(profileCubit_.get(), &CubitBase::stateChanged, this,
                                        [this] { onProfileStateChanged(profileCubit_->state()); });
    onProfileStateChanged(profileCubit_->state());
  }
  if (multiPollingService_) {
    auto* service = multiPollingService_.get();
    subscriptionEventsSubscription_ =
        connect(service, &MultiPollingService::subscriptionEventsStream, this,
                [this](std::shared_ptr<const SubscriptionEventEntity> event) {
                  spawn(onSubscriptionEvents(std::move(event)), "MessengerCubit subscription event");
                });
    deleteMessageEventsSubscription_ = connect(service, &MultiPollingService::deleteMessageEventsStream, this,
                                               [this](std::shared_ptr<const DeleteMessageEventEntity> event) { onDeleteEvents(event); });
    updateMessageEventsSubscription_ = connect(service, &MultiPollingService::updateMessageEventsStream, this,
                                               [this](std::shared_ptr<const UpdateMessageEventEntity> event) { onUpdateMessageEvents(event); });
    userTopicEventsSubscription_ = connect(service, &MultiPollingService::userTopicEventsStream, this,
                                           [this](std::shared_ptr<const UserTopicEventEntity> event) { onUserTopicEvents(event); });
  }
}

MessengerCubit::~MessengerCubit() = default;

// ---- organization and user ----

void MessengerCubit::resetState(qint64 organizationId) {
  chatSearchQuery_.clear();
  selectedOrganizationId_ = organizationId;
  ++generation_;
  // A folder load of the old organization stores nothing; the new one may start at once.
  isLoadingFolders_ = false;
  invalidateIndexes();
  emitState(MessengerState::initial());
  if (profileCubit_) onProfileStateChanged(profileCubit_->state());
}

void MessengerCubit::syncSelectedOrganization(qint64 organizationId) {
  if (organizationId != selectedOrganizationId_) resetState(organizationId);
}

void MessengerCubit::getUser() {
  if (state().selfUser || !profileCubit_) return;
  const auto user = profileCubit_->state().user;
  mutateState([&](MessengerState& s) { s.selfUser = user; });
}

void MessengerCubit::onProfileStateChanged(const ProfileState& profile) {
  if (!profile.user) return;
  if (state().selfUser && state().selfUser->userId == profile.user->userId) return;
  mutateState([&](MessengerState& s) { s.selfUser = profile.user; });
}

void MessengerCubit::close() {
  if (foldersPollingTimer_) foldersPollingTimer_->stop();
  disconnect(messagesEventsSubscription_);
  disconnect(messageFlagsEventsSubscription_);
  disconnect(profileStateSubscription_);
  disconnect(subscriptionEventsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  disconnect(updateMessageEventsSubscription_);
  disconnect(userTopicEventsSubscription_);
  Cubit<MessengerState>::close();
}

// ---- indexes ----

qsizetype MessengerCubit::chatIndex(const MessengerState& s, qint64 chatId) {
  const bool stale = chatIndex_.data != s.chats.constData() || chatIndex_.size != s.chats.size();
  const qsizetype found = lookup(chatIndex_.positions, chatIndex_.data, chatIndex_.size, s.chats, chatId,
                                 [](const ChatEntity& chat) { return chat.chatId; });
  if (stale) {
    channelPositions_.clear();
    for (qsizetype i = 0; i < s.chats.size(); ++i) {
      const auto channelId = s.chats[i].channelId;
      if (channelId && !channelPositions_.contains(*channelId)) channelPositions_.insert(*channelId, i);
    }
  }
  return found;
}

qsizetype MessengerCubit::channelChatIndex(const MessengerState& s, qint64 channelId) {
  chatIndex(s, 0);
  return channelPositions_.value(channelId, -1);
}

qsizetype MessengerCubit::messageIndex(const MessengerState& s, qint64 messageId) {
  return lookup(messageIndex_.positions, messageIndex_.data, messageIndex_.size, s.messages, messageId,
                [](const MessageEntity& message) { return message.id; });
}

qsizetype MessengerCubit::unreadIndex(const MessengerState& s, qint64 messageId) {
  return lookup(unreadIndex_.positions, unreadIndex_.data, unreadIndex_.size, s.unreadMessages, messageId,
                [](const MessageEntity& message) { return message.id; });
}

void MessengerCubit::appendChat(MessengerState& s, ChatEntity chat) {
  chatIndex(s, chat.chatId);  // fresh before the append
  const qint64 chatId = chat.chatId;
  const auto channelId = chat.channelId;
  s.chats.append(std::move(chat));
  const qsizetype position = s.chats.size() - 1;
  if (!chatIndex_.positions.contains(chatId)) chatIndex_.positions.insert(chatId, position);
  if (channelId && !channelPositions_.contains(*channelId)) channelPositions_.insert(*channelId, position);
  chatIndex_.data = s.chats.constData();
  chatIndex_.size = s.chats.size();
}

void MessengerCubit::appendMessage(MessengerState& s, MessageEntity message) {
  messageIndex(s, message.id);
  const qint64 id = message.id;
  s.messages.append(std::move(message));
  if (!messageIndex_.positions.contains(id)) messageIndex_.positions.insert(id, s.messages.size() - 1);
  messageIndex_.data = s.messages.constData();
  messageIndex_.size = s.messages.size();
}

void MessengerCubit::addUnread(MessengerState& s, const MessageEntity& message) {
  if (unreadIndex(s, message.id) >= 0) return;
  s.unreadMessages.append(message);
  unreadIndex_.positions.insert(message.id, s.unreadMessages.size() - 1);
  unreadIndex_.data = s.unreadMessages.constData();
  unreadIndex_.size = s.unreadMessages.size();
}

void MessengerCubit::invalidateIndexes() {
  chatIndex_.invalidate();
  messageIndex_.invalidate();
  unreadIndex_.invalidate();
}

// ---- building, sorting, filtering ----

bool MessengerCubit::isMyMessage(const MessengerState& s, const MessageEntity& message) const {
  return s.selfUser && s.selfUser->userId == message.senderId;
}

void MessengerCubit::foldMessages(MessengerState& s, const QList<MessageEntity>& messages) {
  QHash<qint64, const SubscriptionEntity*> subscriptions;
  subscriptions.reserve(s.subscribedChannels.size());
  for (const auto& subscription : s.subscribedChannels) {
    if (!subscriptions.contains(subscription.streamId)) subscriptions.insert(subscription.streamId, &subscription);
  }
  for (qsizetype i = messages.size() - 1; i >= 0; --i) {
    const MessageEntity& message = messages[i];
    const bool mine = isMyMessage(s, message);
    if (message.isUnread()) addUnread(s, message);
    const qsizetype index = chatIndex(s, message.recipientId);
    if (index >= 0) {
      ChatEntity& chat = s.chats[index];
      applySubscription(chat, subscriptions);
      foldInto(chat, message, mine);
    } else {
      ChatEntity chat = newChat(message, mine);
      applySubscription(chat, subscriptions);
      appendChat(s, std::move(chat));
    }
  }
}

void MessengerCubit::sortChatsIn(MessengerState& s) {
  s.chats.detach();
  QHash<qint64, PinnedChatEntity> pins;
  for (const auto& pin : s.pinnedChats) pins.insert(pin.chatId, pin);

  struct Key {
    qint64 date;
    bool unread;
    bool personal;
    bool channel;
    bool muted;
  };
  const qsizetype n = s.chats.size();
  std::vector<Key> keys(static_cast<size_t>(n));
  std::vector<int> pinned;
  std::vector<int> rest;
  rest.reserve(size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    const ChatEntity& chat = std::as_const(s.chats)[i];
    const bool isPinned = pins.contains(chat.chatId);
    if (chat.isPinned != isPinned) s.chats[i].isPinned = isPinned;
    keys[size_t(i)] = Key{chat.lastMessageDate.isValid() ? chat.lastMessageDate.toMSecsSinceEpoch() : 0,
                          !chat.unreadMessages.isEmpty(), chat.type != ChatType::channel,
                          chat.type == ChatType::channel, chat.isMuted};
    (isPinned ? pinned : rest).push_back(int(i));
  }
  mergeSort(pinned, [&](int a, int b) {
    const int order = comparePinnedMeta(pins.value(s.chats[a].chatId), pins.value(s.chats[b].chatId));
    if (order != 0) return order < 0;
    return keys[size_t(a)].date > keys[size_t(b)].date;
  });
  const bool personalFirst = prioritizePersonalUnread_;
  const bool unmutedFirst = prioritizeUnmutedUnreadChannels_;
  mergeSort(rest, [&](int ia, int ib) {
    const Key& a = keys[size_t(ia)];
    const Key& b = keys[size_t(ib)];
    if (personalFirst && a.unread && b.unread && a.personal != b.personal) return a.personal;
    if (unmutedFirst && a.unread && b.unread && a.channel && b.channel && a.muted != b.muted) return !a.muted;
    return a.date > b.date;
  });
  std::vector<int> order = std::move(pinned);
  order.insert(order.end(), rest.begin(), rest.end());

  // Moves only the chats whose place changes, following the permutation's cycles.
  const bool indexFresh = chatIndex_.data == s.chats.constData() && chatIndex_.size == n;
  std::vector<bool> placed(size_t(n), false);
  std::vector<qsizetype> changed;
  for (qsizetype start = 0; start < n; ++start) {
    if (placed[size_t(start)] || order[size_t(start)] == start) continue;
    ChatEntity held = std::move(s.chats[start]);
    qsizetype k = start;
    while (true) {
      changed.push_back(k);
      placed[size_t(k)] = true;
      const qsizetype source = order[size_t(k)];
      if (source == start) {
        s.chats[k] = std::move(held);
        break;
      }
      s.chats[k] = std::move(s.chats[source]);
      k = source;
    }
  }
  if (changed.empty()) return;
  if (!indexFresh || changed.size() > size_t(n) / 2) {
    chatIndex_.invalidate();
    return;
  }
  // Only the moved chats get new positions; a live message moves few.
  for (qsizetype k : changed) {
    const ChatEntity& chat = std::as_const(s.chats)[k];
    chatIndex_.positions.insert(chat.chatId, k);
    if (chat.channelId) channelPositions_.insert(*chat.channelId, k);
  }
}

void MessengerCubit::sortChats() {
  mutateState([&](MessengerState& s) {
    sortChatsIn(s);
    applySearchFilterIn(s);
  });
}

void MessengerCubit::scheduleSort() {
  if (sortScheduled_) return;
  sortScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        sortScheduled_ = false;
        sortChats();
      },
      Qt::QueuedConnection);
}

QList<ChatEntity> MessengerCubit::chatsForCurrentFolder(const MessengerState& s) {
  if (!s.filteredChatIds) return s.chats;
  QList<ChatEntity> chats;
  for (const auto& chat : s.chats) {
    if (s.filteredChatIds->contains(chat.chatId)) chats.append(chat);
  }
  return chats;
}

void MessengerCubit::applySearchFilterIn(MessengerState& s) {
  const QString query = chatSearchQuery_.trimmed().toLower();
  if (!query.isEmpty()) {
    QList<ChatEntity> found;
    for (const auto& chat : chatsForCurrentFolder(s)) {
      if (chat.displayTitle.toLower().contains(query)) found.append(chat);
    }
    s.filteredChats = std::move(found);
  } else {
    s.filteredChats.reset();
  }
}

void MessengerCubit::applySearchFilter() {
  if (chatSearchQuery_.trimmed().isEmpty() && !state().filteredChats) return;
  mutateState([&](MessengerState& s) { applySearchFilterIn(s); });
}

void MessengerCubit::filterChatsByFolder() {
  mutateState([&](MessengerState& s) {
    if (!s.folders.isEmpty() && s.selectedFolderIndex > 0 && s.selectedFolderIndex < s.folders.size()) {
      s.filteredChatIds = s.folders[s.selectedFolderIndex].folderItems;
    } else {
      s.filteredChatIds.reset();
    }
  });
  applySearchFilter();
}

QList<FolderEntity> MessengerCubit::recalculateUnreadMessagesForFolders(const QList<ChatEntity>& chats,
                                                                        const QList<FolderEntity>& folders) {
  if (folders.isEmpty()) return folders;
  QList<FolderEntity> result;
  result.reserve(folders.size());
  for (const auto& folder : folders) {
    OrderedIdSet ids;
    const bool all = folder.systemType == FolderSystemType::all;
    for (const auto& chat : chats) {
      if (chat.unreadMessages.isEmpty() || !(all || folder.folderItems.contains(chat.chatId))) continue;
      for (qint64 id : chat.unreadMessages) ids.insert(id);
    }
    result.append(folder.copyWith({.unreadMessages = ids.toList()}));
  }
  return result;
}

void MessengerCubit::loadUnreadMessagesForFolders() {
  if (state().folders.isEmpty()) return;
  mutateState([&](MessengerState& s) { s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders); });
}

void MessengerCubit::applyChatSortingPreferences(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels) {
  const bool changed = prioritizePersonalUnread != prioritizePersonalUnread_ ||
                       prioritizeUnmutedUnreadChannels != prioritizeUnmutedUnreadChannels_;
  prioritizePersonalUnread_ = prioritizePersonalUnread;
  prioritizeUnmutedUnreadChannels_ = prioritizeUnmutedUnreadChannels;
  if (changed) sortChats();
}

void MessengerCubit::searchChats(const QString& query) {
  chatSearchQuery_ = query.trimmed();
  applySearchFilter();
}

// ---- loading ----

QCoro::Task<> MessengerCubit::getInitialMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  lazyLoadPage_ = 0;
  auto getMessages = getMessages_;
  auto getSubscribed = getSubscribedChannels_;
  try {
    const MessagesRequestEntity request = pageRequest(MessageAnchor::newest(), 1000, 0, true);
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    QList<SubscriptionEntity> subscriptions;
    if (getSubscribed) {
      auto subscriptionsTask = getSubscribed->call();
      subscriptions = co_await std::move(subscriptionsTask);
      if (!self || self->generation_ != generation) co_return;
    }
    if (page.messages.isEmpty()) co_return;
    self->oldestMessageId_ = page.messages.first().id;
    self->newestMessageId_ = page.messages.last().id;
    self->mutateState([&](MessengerState& s) {
      // Live messages that came before the page stay behind it.
      QSet<qint64> inPage;
      for (const auto& message : page.messages) inPage.insert(message.id);
      QList<MessageEntity> messages = page.messages;
      for (const auto& message : std::as_const(s.messages)) {
        if (!inPage.contains(message.id)) messages.append(message);
      }
      s.messages = std::move(messages);
      s.foundOldestMessage = page.foundOldest;
      s.subscribedChannels = std::move(subscriptions);
    });
    self->mutateState([&](MessengerState& s) { self->foldMessages(s, page.messages); });
    auto pinsTask = self->getPinnedChats();
    co_await std::move(pinsTask);
    if (!self || self->generation_ != generation) co_return;
    self->sortChats();
  } catch (const std::exception&) {
    // The list keeps what it had.
  }
}

QCoro::Task<> MessengerCubit::lazyLoadAllMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  while (true) {
    if (self->state().foundOldestMessage || self->lazyLoadPage_ >= kLazyPageLimit) {
      self->mutateState([](MessengerState& s) { s.foundOldestMessage = true; });
      co_return;
    }
    try {
      const MessagesRequestEntity request =
          pageRequest(MessageAnchor::customId(self->oldestMessageId_), 5000, 0, false);
      auto pageTask = getMessages->call(request);
      MessagesResponseEntity page = co_await std::move(pageTask);
      if (!self || self->generation_ != generation) co_return;
      if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
      if (page.messages.isEmpty()) throw std::runtime_error("empty page");
      self->oldestMessageId_ = page.messages.first().id;
      self->mutateState([&](MessengerState& s) {
        for (const auto& message : std::as_const(page.messages)) self->appendMessage(s, message);
        s.foundOldestMessage = page.foundOldest;
      });
      self->mutateState([&](MessengerState& s) {
        const QList<MessageEntity> all = s.messages;
        self->foldMessages(s, all);
      });
      auto pinsTask = self->getPinnedChats();
      co_await std::move(pinsTask);
      if (!self || self->generation_ != generation) co_return;
      self->sortChats();
      ++self->lazyLoadPage_;
      self->loadUnreadMessagesForFolders();
    } catch (const std::exception&) {
      if (self && self->generation_ == generation) {
        self->mutateState([](MessengerState& s) { s.foundOldestMessage = true; });
      }
      co_return;
    }
  }
}

QCoro::Task<> MessengerCubit::getUnreadMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request = pageRequest(
        MessageAnchor::newest(), 5000, 0, true,
        QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}});
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    if (page.messages.isEmpty()) {
      // Nothing is unread: every badge goes, topics' and folders' too.
      self->mutateState([&](MessengerState& s) {
        for (auto& chat : s.chats) {
          if (!chat.unreadMessages.isEmpty()) chat.unreadMessages.clear();
          if (chat.topics) {
            for (auto& topic : *chat.topics) topic.unreadMessages.clear();
          }
        }
        s.unreadMessages.clear();
        s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
      });
      co_return;
    }
    self->mutateState([&](MessengerState& s) {
      for (const auto& message : std::as_const(page.messages)) self->addUnread(s, message);
    });
    self->mutateState([&](MessengerState& s) {
      const QList<MessageEntity> unread = s.unreadMessages;
      self->foldMessages(s, unread);
    });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MessengerCubit::getMessagesAfterLoseConnection() {
  if (!getMessages_) co_return;
  if (multiPollingService_ && AppConstants::selectedOrganizationId) {
    const auto connection = multiPollingService_->connection(*AppConstants::selectedOrganizationId);
    if (connection && connection->isActive()) co_return;
  }
  // No first page yet: nothing to catch up from.
  if (newestMessageId_ < 0) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request = pageRequest(MessageAnchor::customId(newestMessageId_), 0, 5000, false);
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    if (page.messages.isEmpty()) co_return;
    self->newestMessageId_ = page.messages.last().id;
    self->mutateState([&](MessengerState& s) {
      for (const auto& message : std::as_const(page.messages)) {
        if (self->messageIndex(s, message.id) < 0) self->appendMessage(s, message);
      }
    });
    self->mutateState([&](MessengerState& s) {
      const QList<MessageEntity> all = s.messages;
      self->foldMessages(s, all);
    });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MessengerCubit::addChannelById(qint64 channelId) {
  if (!getMessages_) co_return;
  if (channelChatIndex(state(), channelId) >= 0) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request =
        pageRequest(MessageAnchor::newest(), 1, 0, true,
                    QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::channel, channelId}});
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.messages.isEmpty()) co_return;
    self->mutateState([&](MessengerState& s) { self->foldMessages(s, page.messages); });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

// ---- folders and pins ----

namespace {

const QColor kAllFolderColor = QColor::fromRgba(0xFFFF8438);

QStringList folderUuids(const QList<FolderEntity>& folders) {
  QStringList uuids;
  for (const auto& folder : folders) uuids.append(folder.uuid);
  return uuids;
}

}  // namespace

std::optional<QString> MessengerCubit::shownFolderUuid() const {
  const MessengerState& s = state();
  if (s.selectedFolderIndex < 0 || s.selectedFolderIndex >= s.folders.size()) return std::nullopt;
  return s.folders[s.selectedFolderIndex].uuid;
}

bool MessengerCubit::followSelectedFolder(MessengerState& s, const QString& shownUuid) {
  qsizetype index = 0;
  for (qsizetype i = 0; i < s.folders.size(); ++i) {
    if (s.folders[i].uuid == shownUuid) index = i;
  }
  const bool same = index < s.folders.size() && s.folders[index].uuid == shownUuid;
  s.selectedFolderIndex = int(index);
  return !same;
}

QCoro::Task<> MessengerCubit::getPinnedChats() {
  QPointer<MessengerCubit> self(this);
  const std::optional<QString> folderUuid = shownFolderUuid();
  if (!folderUuid) {
    mutateState([](MessengerState& next) { next.pinnedChats.clear(); });
    co_return;
  }
  if (!getPinnedChats_) co_return;
  const quint64 generation = generation_;
  auto getPinned = getPinnedChats_;
  try {
    auto pinsTask = getPinned->call(*folderUuid);
    QList<PinnedChatEntity> pins = co_await std::move(pinsTask);
    if (!self || self->generation_ != generation) co_return;
    // Another folder is shown by now: these pins would mark the wrong chats.
    if (self->shownFolderUuid() != folderUuid) co_return;
    self->mutateState([&](MessengerState& next) { next.pinnedChats = std::move(pins); });
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MessengerCubit::refreshPins(QString folderUuid) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getPinned = getPinnedChats_;
  auto pinsTask = getPinned->call(folderUuid);
  QList<PinnedChatEntity> pins = co_await std::move(pinsTask);
  if (!self || self->generation_ != generation || self->shownFolderUuid() != folderUuid) co_return;
  self->mutateState([&](MessengerState& next) { next.pinnedChats = std::move(pins); });
  self->sortChats();
}

QCoro::Task<> MessengerCubit::loadFolders() {
  if (isLoadingFolders_) co_return;
  isLoadingFolders_ = true;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  const std::optional<qint64> organizationId = AppConstants::selectedOrganizationId;
  auto getFolders = getFolders_;
  auto addFolder = addFolder_;
  const auto current = [&] { return self && self->generation_ == generation; };
  try {
    if (organizationId && getFolders) {
      auto foldersTask = getFolders->call(*organizationId);
      QList<FolderEntity> folders = co_await std::move(foldersTask);
      if (!current()) throw std::runtime_error("organization switched");
      const auto isAll = [](const FolderEntity& f) { return f.systemType == FolderSystemType::all; };
      const auto all = std::find_if(folders.begin(), folders.end(), isAll);
      if (all == folders.end()) {
        if (!addFolder) throw std::runtime_error("no folder source");
        const CreateFolderEntity entity{QStringLiteral("All"), kAllFolderColor, FolderSystemType::all};
        auto addTask = addFolder->call(entity);
        FolderEntity created = co_await std::move(addTask);
        if (!current()) throw std::runtime_error("organization switched");
        folders.prepend(std::move(created));
      } else if (all != folders.begin()) {
        FolderEntity first = *all;
        folders.erase(all);
        folders.prepend(std::move(first));
      }
      QStringList next = folderUuids(folders);
      QStringList known = folderUuids(self->state().folders);
      next.sort();
      known.sort();
      if (next != known) {
        const QString shown = self->shownFolderUuid().value_or(QString());
        self->mutateState([&](MessengerState& s) {
          s.folders = std::move(folders);
          self->followSelectedFolder(s, shown);
        });
        auto membersTask = self->loadFoldersMembers();
        co_await std::move(membersTask);
        if (!current()) throw std::runtime_error("organization switched");
        self->filterChatsByFolder();
        auto pinsTask = self->getPinnedChats();
        co_await std::move(pinsTask);
        if (!current()) throw std::runtime_error("organization switched");
        self->loadUnreadMessagesForFolders();
        self->sortChats();
      }
    }
  } catch (const std::exception&) {
    // Tried again at the next tick.
  }
  if (!self) co_return;
  // A switch has freed the mark already, maybe for a load of the new organization.
  if (self->generation_ == generation) self->isLoadingFolders_ = false;
  self->startLoadFoldersShortPolling();
}

void MessengerCubit::startLoadFoldersShortPolling() {
  if (foldersPollingTimer_ || isClosed()) return;
  foldersPollingTimer_ = new QTimer(this);
  foldersPollingTimer_->setInterval(kFoldersPollingIntervalMs);
  connect(foldersPollingTimer_, &QTimer::timeout, this, [this] { spawn(loadFolders(), "MessengerCubit::loadFolders"); });
  foldersPollingTimer_->start();
}

QCoro::Task<> MessengerCubit::loadFoldersMembers() {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getItems = getAllFoldersItems_;
  if (!getItems) co_return;
  auto itemsTask = getItems->call();
  const QList<FolderItemEntity> items = co_await std::move(itemsTask);
  if (!self || self->generation_ != generation) co_return;
  QHash<QString, QList<qint64>> byFolder;
  for (const auto& item : items) byFolder[item.folderUuid].append(item.chatId);
  self->mutateState([&](MessengerState& s) {
    for (auto& folder : s.folders) {
      const auto it = byFolder.constFind(folder.uuid);
      if (it == byFolder.cend()) continue;
      for (qint64 chatId : *it) folder.folderItems.insert(chatId);
    }
  });
}

QCoro::Task<> MessengerCubit::selectFolder(int index) {
  if (index == state().selectedFolderIndex) co_return;
  mutateState([&](MessengerState& s) { s.selectedFolderIndex = index; });
  filterChatsByFolder();
  auto pinsTask = showFolderPins();
  co_await std::move(pinsTask);
}

QCoro::Task<> MessengerCubit::showFolderPins() {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto pinsTask = getPinnedChats();
  co_await std::move(pinsTask);
  if (!self || self->generation_ != generation) co_return;
  self->sortChats();
}

QCoro::Task<FolderActionResult> MessengerCubit::addFolder(CreateFolderEntity folder) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto add = addFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderSaving = true; });
  try {
    if (!add) throw std::runtime_error("no folder source");
    auto task = add->call(std::move(folder));
    FolderEntity created = co_await std::move(task);
    if (self && self->generation_ == generation) {
      self->mutateState([&](MessengerState& s) {
        const bool known = std::any_of(s.folders.cbegin(), s.folders.cend(),
                                       [&](const FolderEntity& f) { return f.uuid == created.uuid; });
        if (!known) s.folders.append(std::move(created));
      });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderSaving = false; });
  co_return FolderActionResult{failure};
}

QCoro::Task<FolderActionResult> MessengerCubit::updateFolder(UpdateFolderEntity folder) {
  const QString uuid = folder.uuid;
  const auto known = [&](const MessengerState& s) {
    return std::any_of(s.folders.cbegin(), s.folders.cend(), [&](const FolderEntity& f) { return f.uuid == uuid; });
  };
  if (!known(state())) co_return FolderActionResult{};
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto update = updateFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderSaving = true; });
  try {
    if (!update) throw std::runtime_error("no folder source");
    auto task = update->call(std::move(folder));
    const FolderEntity answer = co_await std::move(task);
    if (self && self->generation_ == generation) {
      self->mutateState([&](MessengerState& s) {
        for (auto& f : s.folders) {
          if (f.uuid != uuid) continue;
          FolderEntity changed = answer;
          changed.folderItems = f.folderItems;
          changed.unreadMessages = f.unreadMessages;
          f = std::move(changed);
        }
      });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderSaving = false; });
  co_return FolderActionResult{failure};
}

QCoro::Task<FolderActionResult> MessengerCubit::deleteFolder(FolderEntity folder) {
  if (folder.systemType == FolderSystemType::all) co_return FolderActionResult{};
  const QString uuid = folder.uuid;
  const bool known = std::any_of(state().folders.cbegin(), state().folders.cend(),
                                 [&](const FolderEntity& f) { return f.uuid == uuid; });
  if (!known) co_return FolderActionResult{};
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto remove = deleteFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderDeleting = true; });
  try {
    if (!remove) throw std::runtime_error("no folder source");
    auto task = remove->call(DeleteFolderEntity{uuid});
    co_await std::move(task);
    if (self && self->generation_ == generation) {
      const QString shown = self->shownFolderUuid().value_or(QString());
      bool moved = false;
      self->mutateState([&](MessengerState& s) {
        s.folders.removeIf([&](const FolderEntity& f) { return f.uuid == uuid; });
        moved = self->followSelectedFolder(s, shown);
      });
      if (moved) {
        self->filterChatsByFolder();
        spawn(self->showFolderPins(), "MessengerCubit::deleteFolder pins");
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderDeleting = false; });
  co_return FolderActionResult{failure};
}

QCoro::Task<FolderActionResult> MessengerCubit::setFoldersForChat(QStringList folderUuids, qint64 chatId) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto set = setFoldersForChat_;
  try {
    if (!set) throw std::runtime_error("no folder source");
    const QStringList wanted = folderUuids;
    auto task = set->call(chatId, std::move(folderUuids));
    co_await std::move(task);
    if (!self || self->generation_ != generation) co_return FolderActionResult{};
    self->mutateState([&](MessengerState& s) {
      for (auto& folder : s.folders) {
        if (folder.systemType == FolderSystemType::all) continue;
        if (wanted.contains(folder.uuid)) {
          folder.folderItems.insert(chatId);
        } else {
          folder.folderItems.remove(chatId);
        }
      }
      s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
    });
    self->filterChatsByFolder();
  } catch (...) {
    co_return FolderActionResult{std::current_exception()};
  }
  co_return FolderActionResult{};
}

QCoro::Task<QStringList> MessengerCubit::getFolderIdsForChat(qint64 chatId) {
  auto get = getFolderIdsForChat_;
  if (!get) throw std::runtime_error("no folder source");
  auto task = get->call(chatId);
  QStringList uuids = co_await std::move(task);
  co_return uuids;
}

QCoro::Task<> MessengerCubit::pinChat(qint64 chatId) {
  const std::optional<QString> folderUuid = shownFolderUuid();
  if (!folderUuid || !pinChat_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto pin = pinChat_;
  try {
    auto task = pin->call(chatId, *folderUuid);
    co_await std::move(task);
    if (!self) co_return;
    auto refresh = self->refreshPins(*folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MessengerCubit::unpinChat(qint64 chatId) {
  const std::optional<QString> folderUuid = shownFolderUuid();
  if (!folderUuid || !unpinChat_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto unpin = unpinChat_;
  try {
    auto task = unpin->call(chatId, *folderUuid);
    co_await std::move(task);
    if (!self) co_return;
    auto refresh = self->refreshPins(*folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MessengerCubit::reorderPinnedChats(QString folderUuid, QList<PinnedChatOrderUpdate> updates) {
  if (updates.isEmpty() || !updatePinnedChatOrder_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto order = updatePinnedChatOrder_;
  try {
    for (const PinnedChatOrderUpdate& update : std::as_const(updates)) {
      auto task = order->call(update.uuid, folderUuid, update.orderIndex);
      co_await std::move(task);
      if (!self) co_return;
    }
    auto refresh = self->refreshPins(folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
    // The rest is not sent; the pins shown stay those last read.
  }
}

// ---- live events ----

void MessengerCubit::onMessageEvents(const std::shared_ptr<const MessageEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  // Queued before the state change, so the list model's update of this turn comes after the sort.
  scheduleSort();
  MessageEntity message = event->message;
  message.flags = event->flags;
  newestMessageId_ = message.id;
  std::optional<qint64> fetchTopicsOf;
  mutateState([&](MessengerState& s) {
    const bool mine = isMyMessage(s, message);
    appendMessage(s, message);
    const qsizetype index = chatIndex(s, message.recipientId);
    if (index >= 0) {
      ChatEntity& chat = s.chats[index];
      const qsizetype topic = topicIndex(chat.topics, message.subject);
      if (topic >= 0) {
        TopicEntity& entry = (*chat.topics)[topic];
        entry.lastMessagePreview = message.content;
        entry.maxId = message.id;
      }
      chat.lastMessageId = message.id;
      chat.lastMessageSenderName = message.senderFullName;
      chat.lastMessagePreview = message.content;
      chat.lastMessageDate = chatDate(message);
      if (chat.type == ChatType::channel && chat.topics && !message.subject.isEmpty() && topic < 0) {
        const auto channelId = chat.channelId ? chat.channelId : message.streamId;
        if (channelId && !topicsLoadingChannelIds_.contains(*channelId)) {
          topicsLoadingChannelIds_.insert(*channelId);
          fetchTopicsOf = channelId;
        }
      }
      if (message.isUnread() && !mine) {
        addUnread(s, message);
        if (topic >= 0) {
          TopicEntity& entry = (*chat.topics)[topic];
          entry.unreadMessages.insert(message.id);
          entry.lastMessageSenderName = message.senderFullName;
          entry.lastMessagePreview = message.content;
        }
        chat.unreadMessages.insert(message.id);
      }
    } else {
      ChatEntity chat = newChat(message, mine);
      if (message.isUnread() && !mine) addUnread(s, message);
      appendChat(s, std::move(chat));
    }
    s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
  });
  if (fetchTopicsOf) spawn(getChannelTopics(*fetchTopicsOf), "MessengerCubit topics of a new topic");
}

void MessengerCubit::onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  QList<qint64> ids;
  const MessengerState& current = state();
  if (event->all) {
    QSet<qint64> seen;
    for (const auto& message : current.messages) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        ids.append(message.id);
      }
    }
    for (const auto& message : current.unreadMessages) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        ids.append(message.id);
      }
    }
  } else {
    ids = event->messages;
  }
  if (ids.isEmpty()) return;
  const bool isRead = event->flag == MessageFlag::read;
  const QString& name = isRead ? kRead : kStarred;
  const bool add = event->op == UpdateMessageFlagsOp::add;

  mutateState([&](MessengerState& s) {
    struct Affected {
      qint64 id;
      qint64 recipientId;
      QString subject;
      qsizetype messagePosition;
    };
    QList<Affected> affected;
    for (qint64 id : std::as_const(ids)) {
      const qsizetype inMessages = messageIndex(s, id);
      const qsizetype inUnread = unreadIndex(s, id);
      if (inMessages >= 0) changeFlag(s.messages[inMessages], name, add);
      if (inUnread >= 0) changeFlag(s.unreadMessages[inUnread], name, add);
      if (inMessages < 0 && inUnread < 0) continue;
      const MessageEntity& known = inMessages >= 0 ? s.messages[inMessages] : s.unreadMessages[inUnread];
      affected.append(Affected{id, known.recipientId, known.subject, inMessages});
    }
    if (isRead && !affected.isEmpty()) {
      if (add) {
        QSet<qint64> read;
        for (const auto& a : std::as_const(affected)) read.insert(a.id);
        s.unreadMessages.removeIf([&](const MessageEntity& m) { return read.contains(m.id); });
      } else {
        for (const auto& a : std::as_const(affected)) {
          if (a.messagePosition >= 0 && s.messages[a.messagePosition].isUnread()) addUnread(s, s.messages[a.messagePosition]);
        }
      }
      QHash<qint64, QList<const Affected*>> byChat;
      for (const auto& a : std::as_const(affected)) byChat[a.recipientId].append(&a);
      for (auto it = byChat.cbegin(); it != byChat.cend(); ++it) {
        const qsizetype index = chatIndex(s, it.key());
        if (index < 0) continue;
        ChatEntity& chat = s.chats[index];
        for (const Affected* a : it.value()) {
          if (add) {
            chat.unreadMessages.remove(a->id);
          } else {
            chat.unreadMessages.insert(a->id);
          }
          const qsizetype topic = topicIndex(chat.topics, a->subject);
          if (topic >= 0) {
            OrderedIdSet& unread = (*chat.topics)[topic].unreadMessages;
            if (add) {
              unread.remove(a->id);
            } else {
              unread.insert(a->id);
            }
          }
        }
      }
      s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
    }
    if (s.selectedChat) {
      const qsizetype index = chatIndex(s, s.selectedChat->chatId);
      if (index >= 0) {
        s.selectedChat = s.chats[index];
      } else {
        s.selectedChat.reset();
      }
    }
  });
}

void MessengerCubit::onDeleteEvents(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  const qint64 deletedId = event->messageId;
  const qsizetype position = messageIndex(state(), deletedId);
  if (position < 0) return;
  const MessageEntity deleted = state().messages[position];
  mutateState([&](MessengerState& s) {
    s.messages.removeIf([&](const MessageEntity& m) { return m.id == deletedId; });
    s.unreadMessages.removeIf([&](const MessageEntity& m) { return m.id == deletedId; });
    messageIndex_.invalidate();
    unreadIndex_.invalidate();
    const qsizetype index = chatIndex(s, deleted.recipientId);
    if (index < 0) return;
    const MessageEntity* newest = nullptr;
    const MessageEntity* newestOfTopic = nullptr;
    const auto later = [](const MessageEntity* current, const MessageEntity& candidate) {
      return !current || candidate.timestamp > current->timestamp ||
             (candidate.timestamp == current->timestamp && candidate.id > current->id);
    };
    for (const auto& message : std::as_const(s.messages)) {
      if (message.recipientId != deleted.recipientId) continue;
      if (later(newest, message)) newest = &message;
      if (message.subject == deleted.subject && later(newestOfTopic, message)) newestOfTopic = &message;
    }
    if (!newest) {
      s.chats.removeAt(index);
      chatIndex_.invalidate();
      s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
      return;
    }
    if (deletedId == newestMessageId_) newestMessageId_ = newest->id;
    ChatEntity& chat = s.chats[index];
    chat.unreadMessages.remove(deletedId);
    if (chat.topics) {
      for (auto& topic : *chat.topics) topic.unreadMessages.remove(deletedId);
    }
    if (deletedId == chat.lastMessageId || chat.lastMessageDate.toSecsSinceEpoch() == deleted.timestamp) {
      chat = chat.updateLastMessage(*newest, isMyMessage(s, *newest), true);
      chat.lastMessageDate = chatDate(*newest);
    }
    const qsizetype topic = topicIndex(chat.topics, deleted.subject);
    if (topic >= 0) {
      TopicEntity& entry = (*chat.topics)[topic];
      entry.unreadMessages.remove(deletedId);
      if (entry.maxId == deletedId) {
        if (newestOfTopic) {
          entry.maxId = newestOfTopic->id;
          entry.lastMessageSenderName = newestOfTopic->senderFullName;
          entry.lastMessagePreview = newestOfTopic->content;
        } else {
          // No loaded message of the topic is left: it keeps its place with the placeholder texts.
          const MessageEntity placeholder = MessageEntity::fake(QStringLiteral("Last message not found..."));
          entry.lastMessageSenderName = placeholder.senderFullName;
          entry.lastMessagePreview = placeholder.content;
        }
      }
    }
    s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
  });
}

void MessengerCubit::onUpdateMessageEvents(const std::shared_ptr<const UpdateMessageEventEntity>& event) {
  // A move without an edit leaves the content as it is.
  if (event->organizationId != selectedOrganizationId_ || !event->hasContent) return;
  const qsizetype position = messageIndex(state(), event->messageId);
  if (position < 0) return;
  // The rendered form is what every preview shows; raw text is shown as text, never as markup.
  const QString content =
      event->renderedContent.isEmpty() ? event->content.toHtmlEscaped() : event->renderedContent;
  mutateState([&](MessengerState& s) {
    MessageEntity& message = s.messages[position];
    message.content = content;
    const qsizetype index = chatIndex(s, message.recipientId);
    if (index >= 0 && s.chats[index].lastMessageId == message.id) {
      ChatEntity& chat = s.chats[index];
      chat.lastMessageDate = chatDate(message);
      chat.lastMessageSenderName = message.senderFullName;
      chat.lastMessagePreview = content;
    }
    if (message.isUnread()) {
      const qsizetype unread = unreadIndex(s, message.id);
      if (unread >= 0) s.unreadMessages[unread].content = content;
    }
  });
}

QCoro::Task<> MessengerCubit::onSubscriptionEvents(std::shared_ptr<const SubscriptionEventEntity> event) {
  if (event->organizationId != selectedOrganizationId_) co_return;
  if (const auto* update = dynamic_cast<const SubscriptionUpdateEventEntity*>(event.get())) {
    if (update->property != SubscriptionProperty::isMuted) co_return;
    const qsizetype index = channelChatIndex(state(), update->streamId);
    if (index < 0) co_return;
    const bool muted = update->value.asBool() && update->value.asBool()->value;
    scheduleSort();
    mutateState([&](MessengerState& s) { s.chats[index].isMuted = muted; });
    co_return;
  }
  if (const auto* addition = dynamic_cast<const SubscriptionAddEventEntity*>(event.get())) {
    QPointer<MessengerCubit> self(this);
    const QList<SubscriptionEntity> subscriptions = addition->subscriptions;
    for (const auto& subscription : subscriptions) {
      if (!self) co_return;
      auto task = self->addChannelById(subscription.streamId);
      co_await std::move(task);
    }
  }
}

void MessengerCubit::onUserTopicEvents(const std::shared_ptr<const UserTopicEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  const qsizetype index = channelChatIndex(state(), event->streamId);
  if (index < 0) return;
  const qsizetype topic = topicIndex(state().chats[index].topics, event->topicName);
  if (topic < 0) return;
  mutateState([&](MessengerState& s) { (*s.chats[index].topics)[topic].visibilityPolicy = event->visibilityPolicy; });
}

// ---- selection, sections, topics, read-all ----

void MessengerCubit::selectChat(const ChatEntity& chat, std::optional<QString> selectedTopic,
                                std::optional<qint64> focusedMessageId) {
  mutateState([&](MessengerState& s) {
    s.selectedChat = chat;
    s.selectedTopic = std::move(selectedTopic);
    s.openedSection = OpenedSection::chat;
    s.focusedMessageId = focusedMessageId;
  });
}

void MessengerCubit::unselectChat() {
  mutateState([](MessengerState& s) {
    s.selectedChat.reset();
    s.selectedTopic.reset();
  });
}

void MessengerCubit::openChatFromMessage(const MessageEntity& message) {
  if (chatIndex(state(), message.recipientId) < 0) {
    mutateState([&](MessengerState& s) { foldMessages(s, {message}); });
  }
  const qsizetype index = chatIndex(state(), message.recipientId);
  if (index < 0) return;
  const ChatEntity chat = state().chats[index];
  mutateState([&](MessengerState& s) {
    s.selectedChat = chat;
    s.selectedTopic = message.subject;
    s.openedSection = OpenedSection::chat;
    s.focusedMessageId.reset();
  });
}

QCoro::Task<> MessengerCubit::createEmptyChat(OrderedIdSet userIds, std::optional<qint64> focusedMessageId) {
  mutateState([&](MessengerState& s) {
    s.usersIds = std::move(userIds);
    s.openedSection = OpenedSection::chat;
    s.selectedChat.reset();
    s.focusedMessageId = focusedMessageId;
  });
  co_return;
}

void MessengerCubit::openSection(OpenedSection section) {
  mutateState([&](MessengerState& s) {
    s.openedSection = section;
    s.selectedChat.reset();
    s.selectedTopic.reset();
  });
}

QCoro::Task<> MessengerCubit::getChannelTopics(qint64 channelId) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  QList<UserTopicEntity> settings;
  if (multiPollingService_ && AppConstants::selectedOrganizationId) {
    if (const auto connection = multiPollingService_->connection(*AppConstants::selectedOrganizationId)) {
      settings = connection->userTopics();
    }
  }
  auto getTopics = getTopics_;
  try {
    if (!getTopics) throw std::runtime_error("no topics source");
    auto topicsTask = getTopics->call(channelId);
    QList<TopicEntity> topics = co_await std::move(topicsTask);
    if (!self) co_return;
    if (self->generation_ == generation) {
      const MessengerState& s = self->state();
      QHash<QString, qsizetype> byName;
      for (qsizetype i = 0; i < topics.size(); ++i) {
        TopicEntity& topic = topics[i];
        if (!byName.contains(topic.topicName)) byName.insert(topic.topicName, i);
        const qsizetype newest = self->messageIndex(s, topic.maxId);
        const MessageEntity last =
            newest >= 0 ? s.messages[newest] : MessageEntity::fake(QStringLiteral("Last message not found..."));
        topic.lastMessageSenderName = last.senderFullName;
        topic.lastMessagePreview = last.content;
      }
      for (const auto& message : s.unreadMessages) {
        if (message.streamId != channelId) continue;
        // A subject the server does not list is left out rather than failing the whole list.
        const auto it = byName.constFind(message.subject);
        if (it != byName.cend()) topics[*it].unreadMessages.insert(message.id);
      }
      for (const auto& setting : std::as_const(settings)) {
        if (setting.streamId != channelId) continue;
        const auto it = byName.constFind(setting.topicName);
        if (it != byName.cend()) topics[*it].visibilityPolicy = setting.visibilityPolicy;
      }
      const qsizetype index = self->channelChatIndex(s, channelId);
      if (index >= 0) self->mutateState([&](MessengerState& next) { next.chats[index].topics = std::move(topics); });
    }
  } catch (const std::exception&) {
  }
  if (self) self->topicsLoadingChannelIds_.remove(channelId);
}

QCoro::Task<> MessengerCubit::loadTopics(qint64 channelId) {
  const qsizetype index = channelChatIndex(state(), channelId);
  if (index < 0) co_return;
  mutateState([&](MessengerState& s) {
    s.selectedChat = s.chats[index];
    s.openedSection = OpenedSection::chat;
  });
  QPointer<MessengerCubit> self(this);
  auto task = getChannelTopics(channelId);
  co_await std::move(task);
  if (!self) co_return;
  const qsizetype again = self->channelChatIndex(self->state(), channelId);
  if (again < 0) co_return;
  self->mutateState([&](MessengerState& s) {
    s.selectedChat = s.chats[again];
    s.openedSection = OpenedSection::chat;
  });
}

QCoro::Task<> MessengerCubit::readAllMessages(qint64 chatId, std::optional<QString> topicName) {
  const qsizetype index = chatIndex(state(), chatId);
  if (index < 0) co_return;
  const ChatEntity chat = state().chats[index];
  QList<MessageNarrowEntity> narrow{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}};
  if (chat.userIds) narrow.append(MessageNarrowEntity{NarrowOperator::dm, *chat.userIds});
  if (chat.channelId) narrow.append(MessageNarrowEntity{NarrowOperator::channel, *chat.channelId});
  if (topicName) narrow.append(MessageNarrowEntity{NarrowOperator::topic, *topicName});

  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto markRead = updateMessagesFlagsNarrow_;
  MessageAnchor anchor = MessageAnchor::oldest();
  std::optional<qint64> lastProcessed;
  try {
    while (markRead) {
      UpdateMessagesFlagsNarrowRequestEntity request;
      request.anchor = anchor;
      request.narrow = narrow;
      auto task = markRead->call(request);
      const UpdateMessagesFlagsNarrowResponseEntity answer = co_await std::move(task);
      if (!self) co_return;
      if (answer.foundNewest) break;
      // A server that reports no progress would otherwise be asked for ever.
      if (lastProcessed && answer.lastProcessedId <= *lastProcessed) break;
      lastProcessed = answer.lastProcessedId;
      anchor = MessageAnchor::customId(answer.lastProcessedId);
    }
  } catch (const std::exception&) {
  }
  if (!self || self->generation_ != generation) co_return;

  self->mutateState([&](MessengerState& s) {
    const qsizetype at = self->chatIndex(s, chatId);
    if (at < 0) return;
    ChatEntity& target = s.chats[at];
    if (!topicName) {
      target.unreadMessages.clear();
      if (target.topics) {
        for (auto& topic : *target.topics) topic.unreadMessages.clear();
      }
      s.unreadMessages.removeIf([&](const MessageEntity& m) { return m.recipientId == chatId; });
    } else {
      QSet<qint64> gathered;
      for (const auto& message : std::as_const(s.unreadMessages)) {
        if (message.recipientId == chatId && message.subject == *topicName) gathered.insert(message.id);
      }
      const qsizetype topic = topicIndex(target.topics, *topicName);
      if (topic >= 0) {
        TopicEntity& entry = (*target.topics)[topic];
        for (qint64 id : entry.unreadMessages) gathered.insert(id);
        entry.unreadMessages.clear();
      }
      target.unreadMessages.removeAll(gathered);
      s.unreadMessages.removeIf([&](const MessageEntity& m) { return gathered.contains(m.id); });
    }
    self->unreadIndex_.invalidate();
    s.folders = recalculateUnreadMessagesForFolders(s.chats, s.folders);
  });
}
