#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/utils/list_room.h"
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

// Each channel's first chat among the chats.
void fillChannelPositions(QHash<qint64, qsizetype>& positions, const QList<ChatEntity>& chats, qsizetype from) {
  for (qsizetype i = from; i < chats.size(); ++i) {
    const auto channelId = chats[i].channelId;
    if (channelId && !positions.contains(*channelId)) positions.insert(*channelId, i);
  }
}

// What tells a list from another list, or from itself before a change that moved its items.
template <class T>
quint64 identityOf(const QList<T>& list) {
  return quint64(quintptr(list.constData()));
}
template <class T>
quint64 identityOf(const PagedList<T>& list) {
  return list.identity();
}

template <class List, class Key>
qsizetype lookup(IdTable& positions, quint64& data, qsizetype& size, const List& list, qint64 id, Key key) {
  if (data != identityOf(list) || size != list.size()) {
    positions.clear();
    positions.reserve(list.size());
    qsizetype i = 0;
    for (const auto& item : list) positions.insertIfAbsent(key(item), i++);
    data = identityOf(list);
    size = list.size();
  }
  return positions.find(id);
}

}  // namespace

using namespace messenger_folding;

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
    // A registration's answer (the largest of an organization) read after the history
    // walk ended leaves its freed memory too.
    connect(service, &MultiPollingService::connectionStatusStream, this, [this](const ConnectionEntity& report) {
      if (historyWalkEnded_ && report.status == ConnectionStatus::active) releaseFreedMemory();
    });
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
    queueRenewedSubscription_ = connect(service, &MultiPollingService::queueRenewedStream, this,
                                        &MessengerCubit::onQueueRenewed);
    streamEventsSubscription_ = connect(service, &MultiPollingService::streamEventsStream, this,
                                        [this](std::shared_ptr<const StreamEventEntity> event) { onStreamEvents(event); });
    realmUserEventsSubscription_ =
        connect(service, &MultiPollingService::realmUserEventsStream, this,
                [this](std::shared_ptr<const RealmUserEventEntity> event) { onRealmUserEvents(event); });
  }
}

MessengerCubit::~MessengerCubit() = default;

// ---- organization and user ----

void MessengerCubit::resetState(qint64 organizationId) {
  chatSearchQuery_.clear();
  selectedOrganizationId_ = organizationId;
  ++generation_;
  historyWalkEnded_ = false;
  // A folder load of the old organization stores nothing; the new one may start at once.
  isLoadingFolders_ = false;
  userTopics_.clear();
  deletedChannels_.clear();
  subscriptionsKnown_ = false;
  userTopicsQueueId_.reset();
  userTopicsSnapshot_ = nullptr;
  invalidateIndexes();
  titledChats_.clear();
  foldScratch_ = {};
  hasOldestAnchor_ = false;
  setFirstPageFailed(false);
  emitState(MessengerState::initial());
  if (profileCubit_) onProfileStateChanged(profileCubit_->state());
}

void MessengerCubit::setFirstPageFailed(bool failed) {
  if (firstPageFailed_ == failed) return;
  firstPageFailed_ = failed;
  Q_EMIT firstPageFailedChanged();
}

void MessengerCubit::syncSelectedOrganization(qint64 organizationId) {
  if (organizationId != selectedOrganizationId_) resetState(organizationId);
}

void MessengerCubit::getUser() {
  if (state().selfUser || !profileCubit_) return;
  const auto user = profileCubit_->state().user;
  mutateState([&](MessengerState& s) { s.selfUser = user; });
  if (user) refoldChats();
}

void MessengerCubit::onProfileStateChanged(const ProfileState& profile) {
  if (!profile.user) return;
  if (state().selfUser && state().selfUser->userId == profile.user->userId) return;
  mutateState([&](MessengerState& s) { s.selfUser = profile.user; });
  refoldChats();
}

void MessengerCubit::refoldChats() {
  // Chats folded before the own user was known took the user's own messages for
  // someone else's: a direct chat was named after the user. They are folded again.
  if (state().chats.isEmpty()) return;
  mutateState([&](MessengerState& s) {
    QList<ChatEntity> before = std::move(s.chats);
    s.chats = {};
    invalidateIndexes();
    titledChats_.clear();
    const PagedList<MessageEntity> messages = s.messages;
    foldMessages(s, messages);
    // Unread messages met only in the unread list name no chat another message named.
    const QList<MessageEntity> unread = s.unreadMessages;
    foldMessages(s, unread, true);
    // What no loaded message makes (a channel added from its newest message) stays, and
    // loaded topic lists are kept.
    for (ChatEntity& old : before) {
      const qsizetype at = chatIndex(s, old.chatId);
      if (at < 0) {
        appendChat(s, std::move(old));
      } else if (!s.chats[at].topics && old.topics) {
        s.chats[at].topics = std::move(old.topics);
      }
    }
    if (s.selectedChat) {
      const qsizetype at = chatIndex(s, s.selectedChat->chatId);
      if (at >= 0) s.selectedChat = s.chats[at];
    }
    recalculateUnreadMessagesForFolders(s);
  });
  sortChats();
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
  disconnect(queueRenewedSubscription_);
  disconnect(streamEventsSubscription_);
  disconnect(realmUserEventsSubscription_);
  Cubit<MessengerState>::close();
}

// ---- indexes ----

qsizetype MessengerCubit::chatIndex(const MessengerState& s, qint64 chatId) {
  const bool stale = chatIndex_.data != identityOf(s.chats) || chatIndex_.size != s.chats.size();
  const qsizetype found = lookup(chatIndex_.positions, chatIndex_.data, chatIndex_.size, s.chats, chatId,
                                 [](const ChatEntity& chat) { return chat.chatId; });
  if (stale) {
    channelPositions_.clear();
    fillChannelPositions(channelPositions_, s.chats, 0);
    channelPositionsStale_ = false;
  }
  return found;
}

qsizetype MessengerCubit::channelChatIndex(const MessengerState& s, qint64 channelId) {
  chatIndex(s, 0);
  if (channelPositionsStale_) {
    channelPositions_.clear();
    fillChannelPositions(channelPositions_, s.chats, 0);
    channelPositionsStale_ = false;
  }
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
  chatIndex_.positions.insertIfAbsent(chatId, position);
  if (channelId && !channelPositions_.contains(*channelId)) channelPositions_.insert(*channelId, position);
  chatIndex_.data = identityOf(s.chats);
  chatIndex_.size = s.chats.size();
}

void MessengerCubit::appendMessage(MessengerState& s, MessageEntity message) {
  messageIndex(s, message.id);
  const qint64 id = message.id;
  s.messages.append(std::move(message));
  messageIndex_.positions.insertIfAbsent(id, s.messages.size() - 1);
  messageIndex_.data = identityOf(s.messages);
  messageIndex_.size = s.messages.size();
}

// The page stays the list it came as, behind the pages before it.
void MessengerCubit::appendOlderMessages(MessengerState& s, QList<MessageEntity> messages) {
  if (messages.isEmpty()) return;
  s.messages.appendPage(std::move(messages));
  messageIndex_.invalidate();
}

void MessengerCubit::addUnread(MessengerState& s, const MessageEntity& message) {
  if (unreadIndex(s, message.id) >= 0) return;
  s.unreadMessages.append(message);
  unreadIndex_.positions.assign(message.id, s.unreadMessages.size() - 1);
  unreadIndex_.data = identityOf(s.unreadMessages);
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

void MessengerCubit::foldMessages(MessengerState& s, const QList<MessageEntity>& messages, bool olderPage) {
  foldMessages(s, std::span<const MessageEntity>(messages.constData(), size_t(messages.size())), olderPage);
}

void MessengerCubit::foldMessages(MessengerState& s, const PagedList<MessageEntity>& messages, bool olderPage) {
  // The fold goes from the end of its list to the start: page after page, the last first,
  // it meets the messages in the same order as over the whole list at once.
  for (qsizetype page = messages.pageCount() - 1; page >= 0; --page) foldMessages(s, messages.page(page), olderPage);
}

void MessengerCubit::foldMessages(MessengerState& s, std::span<const MessageEntity> messages, bool olderPage,
                                  int pagesAhead) {
  QHash<qint64, const SubscriptionEntity*> subscriptions;
  subscriptions.reserve(s.subscribedChannels.size());
  for (const auto& subscription : s.subscribedChannels) {
    if (!subscriptions.contains(subscription.streamId)) subscriptions.insert(subscription.streamId, &subscription);
  }
  const qsizetype count = qsizetype(messages.size());
  const qsizetype known = s.chats.size();
  const bool hasSelf = s.selfUser.has_value();
  const qint64 selfId = hasSelf ? s.selfUser->userId : 0;

  // First pass, newest first, the only one that reads the messages themselves: what
  // the fold needs of each goes into a small record, its chat's position among them
  // (new chats get the next positions in the order they are met). The lists grow once.
  // The scratch lists are kept from page to page of the history walk, so a page works in
  // memory the page before has touched.
  foldScratch_.rows.resize(static_cast<size_t>(count));  // every field is written below
  FoldRow* const rows = foldScratch_.rows.data();
  // A page looks its chats up in a table of its own; a few messages use the chat index.
  const bool ownTable = count * 8 >= known;
  // An older page of the history takes the chat index as its table while it holds (the sort
  // after the page before moved no chat), and leaves its table as the index.
  const bool keepsIndex = ownTable && olderPage;
  const bool indexHolds = keepsIndex && chatIndex_.data == identityOf(s.chats) && chatIndex_.size == known;
  IdTable ownPositions(indexHolds ? 0 : (ownTable ? known : 0) + count / 4 + 16);
  IdTable& positions = indexHolds ? chatIndex_.positions : ownPositions;
  if (indexHolds) positions.reserve(known + count / 4 + 16);
  // What the fold reads of a chat it meets: an older page reads it for every known chat
  // in the same pass that lists them, front to back, rather than chat by chat as the
  // messages meet them.
  std::vector<FoldTouch>& touched = foldScratch_.touched;
  touched.clear();
  if (ownTable) {
    const bool readAhead = olderPage;
    if (readAhead) touched.resize(size_t(known));
    for (qsizetype i = 0; i < known; ++i) {
      const ChatEntity& chat = std::as_const(s.chats)[i];
      if (!indexHolds) positions.insertIfAbsent(chat.chatId, i);
      if (!readAhead) continue;
      FoldTouch& touch = touched.data()[i];
      touch.seen = true;
      touch.dated = chat.lastMessageDate.isValid();
      touch.lastSeconds = touch.dated ? chat.lastMessageDate.toSecsSinceEpoch() : 0;
      touch.lastId = chat.lastMessageId;
    }
  }
  qsizetype chatCount = known;
  qsizetype unreadCount = 0;
  // Equal flag lists mostly share one buffer (the decoder makes them so): a list met
  // just before is not read again.
  const QString* lastFlags = nullptr;
  bool lastUnread = true;
  for (qsizetype i = count - 1; i >= 0; --i) {
    const MessageEntity& message = messages[size_t(i)];
    FoldRow& row = rows[i];
    row.id = message.id;
    row.timestamp = message.timestamp;
    const QString* flags = message.flags && !message.flags->isEmpty() ? message.flags->constData() : nullptr;
    if (!flags) {
      row.unread = true;
    } else if (flags == lastFlags) {
      row.unread = lastUnread;
    } else {
      row.unread = lastUnread = message.isUnread();
      lastFlags = flags;
    }
    row.mine = hasSelf && selfId == message.senderId;
    row.avatar = !row.mine && message.avatarUrl && isOneToOne(message);
    const qsizetype existing = ownTable ? -1 : chatIndex(s, message.recipientId);
    row.position = existing >= 0 ? existing : positions.insertIfAbsent(message.recipientId, chatCount);
    if (row.position == chatCount) ++chatCount;
    if (row.unread) ++unreadCount;
  }
  // An empty list is made to size; one that holds entries grows by realloc, which moves
  // its buffer whole, where reserving would copy entry after entry. A page of the history
  // walk makes room for the pages still to come as well, as many as this one brings, so
  // the list grows once rather than page after page.
  if (chatCount > known) {
    if (ownTable) {
      // The chat index is built again when next asked for (an older page's table becomes it).
      if (!keepsIndex) chatIndex_.invalidate();
      if (known == 0) {
        s.chats.reserve(chatCount);
      } else if (pagesAhead > 0 && s.chats.capacity() - known < chatCount - known) {
        list_room::reserveBehind(s.chats, (chatCount - known) * (pagesAhead + 1));
      }
    } else {
      const bool fresh = chatIndex_.data == identityOf(s.chats) && chatIndex_.size == known;
      if (known == 0) s.chats.reserve(chatCount);
      chatIndex_.positions.reserve(chatCount);
      if (fresh) chatIndex_.data = identityOf(s.chats);
    }
  }
  if (unreadCount > 0) {
    const bool fresh = unreadIndex_.data == identityOf(s.unreadMessages) && unreadIndex_.size == s.unreadMessages.size();
    if (s.unreadMessages.isEmpty()) {
      s.unreadMessages.reserve(unreadCount);
    } else if (pagesAhead > 0 && s.unreadMessages.capacity() - s.unreadMessages.size() < unreadCount) {
      list_room::reserveBehind(s.unreadMessages, unreadCount * (pagesAhead + 1));
    }
    unreadIndex_.positions.reserve(s.unreadMessages.size() + unreadCount);
    if (fresh) unreadIndex_.data = identityOf(s.unreadMessages);
  }

  // Messages fold newest first, and each of someone else's renames its chat (a one-to-one
  // chat's avatar too), so the oldest of them wins: it is found first and applied once.
  // A chat's last message is read once into `lastSeconds`/`lastId`; older messages leave
  // the chat untouched.
  touched.resize(static_cast<size_t>(chatCount));
  FoldTouch* const touches = touched.data();
  std::vector<qint64>& titled = foldScratch_.titled;
  titled.clear();
  titled.reserve(size_t(chatCount - known));
  for (qsizetype i = count - 1; i >= 0; --i) {
    const FoldRow& row = rows[i];
    if (row.unread) addUnread(s, messages[size_t(i)]);
    const qsizetype index = row.position;
    FoldTouch& touch = touches[index];
    if (index >= s.chats.size()) {
      const MessageEntity& message = messages[size_t(i)];
      ChatEntity chat = newChat(message, row.mine);
      applySubscription(chat, subscriptions);
      if (ownTable) {
        s.chats.append(std::move(chat));
      } else {
        appendChat(s, std::move(chat));
      }
      touch.seen = true;
      touch.dated = true;
      touch.lastSeconds = row.timestamp;
      touch.lastId = row.id;
      if (!row.mine) titled.push_back(message.recipientId);
      continue;
    }
    if (!touch.seen) {
      ChatEntity& chat = s.chats[index];
      touch.seen = true;
      // A chat met again on an older page got its subscription from the newer one that
      // made it, and live changes (a mute) have kept it since: applied again, the held
      // subscription would undo them.
      if (!olderPage) applySubscription(chat, subscriptions);
      touch.dated = chat.lastMessageDate.isValid();
      touch.lastSeconds = touch.dated ? chat.lastMessageDate.toSecsSinceEpoch() : 0;
      touch.lastId = chat.lastMessageId;
    }
    if (!row.mine) {
      touch.title = i;
      if (row.avatar) touch.avatar = i;
      if (row.unread) s.chats[index].unreadMessages.insert(row.id);
    }
    const bool isNewer = !touch.dated || row.timestamp > touch.lastSeconds ||
                         (row.timestamp == touch.lastSeconds && row.id > touch.lastId);
    if (isNewer) {
      foldLastMessage(s.chats[index], messages[size_t(i)], true);
      touch.dated = true;
      touch.lastSeconds = row.timestamp;
      touch.lastId = row.id;
    }
  }
  titledChats_.reserve(chatCount);
  for (qsizetype index = 0; index < chatCount; ++index) {
    const FoldTouch& touch = touches[index];
    if (touch.title < 0) continue;
    ChatEntity& chat = s.chats[index];
    // Older history leaves the name that a newer message of someone else's gave. A chat
    // joins the titled ones after its own check; those this page made join at the end.
    if (!titledChats_.insert(chat.chatId) && olderPage) continue;
    chat.displayTitle = messages[size_t(touch.title)].displayTitle();
    if (touch.avatar >= 0) chat.avatarUrl = messages[size_t(touch.avatar)].avatarUrl;
  }
  for (qint64 chatId : titled) titledChats_.insert(chatId);
  if (keepsIndex) {
    if (!indexHolds) chatIndex_.positions = std::move(ownPositions);
    chatIndex_.data = identityOf(s.chats);
    chatIndex_.size = s.chats.size();
    channelPositionsStale_ = true;
  }
  if (pagesAhead == 0) foldScratch_ = {};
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
  const auto keyOf = [](const ChatEntity& chat) {
    return Key{chat.lastMessageDate.isValid() ? chat.lastMessageDate.toMSecsSinceEpoch() : 0,
               !chat.unreadMessages.isEmpty(), chat.type != ChatType::channel, chat.type == ChatType::channel,
               chat.isMuted};
  };
  const auto pinnedBefore = [&](qint64 aId, const Key& a, qint64 bId, const Key& b) {
    const int order = comparePinnedMeta(pins.value(aId), pins.value(bId));
    if (order != 0) return order < 0;
    return a.date > b.date;
  };
  const bool personalFirst = prioritizePersonalUnread_;
  const bool unmutedFirst = prioritizeUnmutedUnreadChannels_;
  const auto restBefore = [&](const Key& a, const Key& b) {
    if (personalFirst && a.unread && b.unread && a.personal != b.personal) return a.personal;
    if (unmutedFirst && a.unread && b.unread && a.channel && b.channel && a.muted != b.muted) return !a.muted;
    return a.date > b.date;
  };
  const qsizetype n = s.chats.size();

  // A list in order already (the pinned chats ahead, and no chat that goes before the one
  // ahead of it) stays as it is: the merge sort would skip every merge. A page of older
  // history mostly leaves the list so.
  bool inOrder = true;
  Key previous{};
  qint64 previousId = 0;
  bool previousPinned = false;
  for (qsizetype i = 0; i < n; ++i) {
    const ChatEntity& chat = std::as_const(s.chats)[i];
    const bool isPinned = pins.contains(chat.chatId);
    if (chat.isPinned != isPinned) s.chats[i].isPinned = isPinned;
    const Key key = keyOf(chat);
    if (i > 0) {
      if (isPinned != previousPinned) {
        inOrder = previousPinned;
      } else {
        inOrder = isPinned ? !pinnedBefore(chat.chatId, key, previousId, previous) : !restBefore(key, previous);
      }
      if (!inOrder) break;
    }
    previous = key;
    previousId = chat.chatId;
    previousPinned = isPinned;
  }
  if (inOrder) return;

  std::vector<Key> keys(static_cast<size_t>(n));
  std::vector<int> pinned;
  std::vector<int> rest;
  rest.reserve(size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    const ChatEntity& chat = std::as_const(s.chats)[i];
    const bool isPinned = pins.contains(chat.chatId);
    if (chat.isPinned != isPinned) s.chats[i].isPinned = isPinned;
    keys[size_t(i)] = keyOf(chat);
    (isPinned ? pinned : rest).push_back(int(i));
  }
  mergeSort(pinned, [&](int a, int b) {
    return pinnedBefore(s.chats[a].chatId, keys[size_t(a)], s.chats[b].chatId, keys[size_t(b)]);
  });
  mergeSort(rest, [&](int a, int b) { return restBefore(keys[size_t(a)], keys[size_t(b)]); });
  std::vector<int> order = std::move(pinned);
  order.insert(order.end(), rest.begin(), rest.end());

  // Moves only the chats whose place changes, following the permutation's cycles.
  const bool indexFresh = chatIndex_.data == identityOf(s.chats) && chatIndex_.size == n;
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
    chatIndex_.positions.assign(chat.chatId, k);
    if (chat.channelId) channelPositions_.insert(*chat.channelId, k);
  }
}

void MessengerCubit::sortChats() {
  mutateState([&](MessengerState& s) { sortChatsIn(s); });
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

void MessengerCubit::applySearchFilterIn(MessengerState& s) const {
  const QString query = chatSearchQuery_.trimmed();
  if (query.isEmpty()) {
    s.filteredChats.reset();
    return;
  }
  // Case-insensitive search without a lower-cased copy of every title.
  QList<ChatEntity> found;
  for (const auto& chat : std::as_const(s.chats)) {
    if (s.filteredChatIds && !s.filteredChatIds->contains(chat.chatId)) continue;
    if (chat.displayTitle.contains(query, Qt::CaseInsensitive)) found.append(chat);
  }
  s.filteredChats = std::move(found);
}

void MessengerCubit::applySearchFilter() {
  if (chatSearchQuery_.trimmed().isEmpty() && !state().filteredChats) return;
  mutateState([](MessengerState&) {});
}

void MessengerCubit::filterChatsByFolder() {
  mutateState([&](MessengerState& s) {
    if (!s.folders.isEmpty() && s.selectedFolderIndex > 0 && s.selectedFolderIndex < s.folders.size()) {
      s.filteredChatIds = s.folders[s.selectedFolderIndex].folderItems;
    } else {
      s.filteredChatIds.reset();
    }
  });
}

void MessengerCubit::recalculateUnreadMessagesForFolders(MessengerState& s) {
  if (s.folders.isEmpty()) return;
  const qsizetype n = s.folders.size();
  std::vector<QList<qint64>> ids(static_cast<size_t>(n));
  for (const auto& chat : std::as_const(s.chats)) {
    if (chat.unreadMessages.isEmpty()) continue;
    const QList<qint64>& unread = chat.unreadMessages.toList();
    for (qsizetype i = 0; i < n; ++i) {
      const FolderEntity& folder = std::as_const(s.folders)[i];
      if (folder.systemType == FolderSystemType::all || folder.folderItems.contains(chat.chatId)) {
        ids[size_t(i)].append(unread);
      }
    }
  }
  for (qsizetype i = 0; i < n; ++i) {
    // A message belongs to one chat: the lists of different chats never share an id.
    if (std::as_const(s.folders)[i].unreadMessages != ids[size_t(i)]) s.folders[i].unreadMessages = std::move(ids[size_t(i)]);
  }
}

void MessengerCubit::deriveState(MessengerState& s) const {
  recalculateUnreadMessagesForFolders(s);
  applySearchFilterIn(s);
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
