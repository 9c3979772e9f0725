#pragma once

#include "core/state/cubit.h"
#include "domain/channels/entities/user_topic_entity.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "domain/real_time_events/entities/live_change_entities.h"
#include "domain/korvane/entities/folder_request_entities.h"
#include "features/messenger/id_table.h"
#include "features/messenger/messenger_state.h"
#include "features/profile/profile_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class AddFolderUseCase;
class DeleteFolderUseCase;
class GetAllFoldersItemsUseCase;
class GetFolderIdsForChatUseCase;
class GetFoldersUseCase;
class GetMessagesUseCase;
class GetPinnedChatsUseCase;
class GetSubscribedChannelsUseCase;
class GetTopicsUseCase;
class MultiPollingService;
class PinChatUseCase;
class ProfileCubit;
class QTimer;
class SetFoldersForChatUseCase;
class UnpinChatUseCase;
class UpdateFolderUseCase;
class UpdateMessagesFlagsNarrowUseCase;
class UpdatePinnedChatOrderUseCase;

// How a folder action ended: no error when it was done.
struct FolderActionResult {
  std::exception_ptr error;
  bool failed() const { return bool(error); }
};

// The order of two pins, negative when `a` comes first: present before absent,
// then by order index (an indexed pin first), then the later update first.
int comparePinnedMeta(const std::optional<PinnedChatEntity>& a, const std::optional<PinnedChatEntity>& b);

// The home screen's state holder: builds the chat list of the selected
// organization from loaded messages, keeps it live, and records what the
// right-hand pane shows. Answers and events of any organization other than the
// one whose data it holds are dropped; a reset starts a new generation, and
// every load checks it after each wait.
class MessengerCubit : public Cubit<MessengerState> {
  Q_OBJECT

 public:
  MessengerCubit(std::shared_ptr<AddFolderUseCase> addFolder, std::shared_ptr<GetFoldersUseCase> getFolders,
                 std::shared_ptr<UpdateFolderUseCase> updateFolder, std::shared_ptr<DeleteFolderUseCase> deleteFolder,
                 std::shared_ptr<GetMessagesUseCase> getMessages, std::shared_ptr<GetTopicsUseCase> getTopics,
                 std::shared_ptr<MultiPollingService> multiPollingService, std::shared_ptr<PinChatUseCase> pinChat,
                 std::shared_ptr<UnpinChatUseCase> unpinChat, std::shared_ptr<GetPinnedChatsUseCase> getPinnedChats,
                 std::shared_ptr<SetFoldersForChatUseCase> setFoldersForChat,
                 std::shared_ptr<GetFolderIdsForChatUseCase> getFolderIdsForChat,
                 std::shared_ptr<UpdatePinnedChatOrderUseCase> updatePinnedChatOrder,
                 std::shared_ptr<ProfileCubit> profileCubit,
                 std::shared_ptr<GetSubscribedChannelsUseCase> getSubscribedChannels,
                 std::shared_ptr<GetAllFoldersItemsUseCase> getAllFoldersItems,
                 std::shared_ptr<UpdateMessagesFlagsNarrowUseCase> updateMessagesFlagsNarrow,
                 QObject* parent = nullptr);
  ~MessengerCubit() override;

  // How often the memory freed by the start-up's loads went back to the system: when
  // the history walk ends, and after each registration of an event queue that ends later.
  // A release waits until the program is idle, then runs on a worker of its own;
  // `releasingFreedMemory` holds while one is asked for or running.
  static int freedMemoryReleases();
  static bool releasingFreedMemory();

  // The organization whose data the state holds; -1 when none.
  qint64 organizationId() const { return selectedOrganizationId_; }

  // Organization.
  void resetState(qint64 organizationId);
  void syncSelectedOrganization(qint64 organizationId);
  void getUser();

  // Building, sorting and filtering.
  void applyChatSortingPreferences(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels);
  void searchChats(const QString& query);

  // Loading; none fails towards the caller.
  // The first page failed since the last reset (no answer, or an error); the next
  // getInitialMessages asks for it again. Until it comes, no older page is asked for.
  bool firstPageFailed() const { return firstPageFailed_; }
  QCoro::Task<> getInitialMessages();
  QCoro::Task<> lazyLoadAllMessages();
  QCoro::Task<> getUnreadMessages();
  QCoro::Task<> getMessagesAfterLoseConnection();
  // Adds the channel's chat, built from its newest message, when the list has none.
  virtual QCoro::Task<> addChannelById(qint64 channelId);
  // The shown folder's pins; an answer for a folder that is no longer shown is dropped.
  QCoro::Task<> getPinnedChats();

  // The home's first loads (the folders and the first page) begun before the home
  // shows, while the splash is up; a second call for the same organization and
  // generation does nothing.
  void warmUp(qint64 organizationId);
  // Whether first loads of this organization's current generation were begun by
  // warmUp; the caller then awaits them with awaitWarmUp instead of loading again.
  bool hasWarmUp(qint64 organizationId) const;
  QCoro::Task<> awaitWarmUp();

  // Folders. A load begun before an organization switch stores nothing.
  QCoro::Task<> loadFolders();
  QCoro::Task<> selectFolder(int index);
  // The actions the folder dialogs run report their failure (null when done).
  QCoro::Task<FolderActionResult> addFolder(CreateFolderEntity folder);
  QCoro::Task<FolderActionResult> updateFolder(UpdateFolderEntity folder);
  QCoro::Task<FolderActionResult> deleteFolder(FolderEntity folder);
  QCoro::Task<FolderActionResult> setFoldersForChat(QStringList folderUuids, qint64 chatId);
  // The server's memberships of the chat; a failure reaches the caller.
  QCoro::Task<QStringList> getFolderIdsForChat(qint64 chatId);

  // Pins of the shown folder.
  QCoro::Task<> pinChat(qint64 chatId);
  QCoro::Task<> unpinChat(qint64 chatId);
  QCoro::Task<> reorderPinnedChats(QString folderUuid, QList<PinnedChatOrderUpdate> updates);

  // Selection and sections.
  virtual void selectChat(const ChatEntity& chat, std::optional<QString> selectedTopic = std::nullopt,
                          std::optional<qint64> focusedMessageId = std::nullopt);
  void unselectChat();
  // Selects the message's chat, built from the message when the list has none, with its topic.
  virtual void openChatFromMessage(const MessageEntity& message);
  QCoro::Task<> createEmptyChat(OrderedIdSet userIds, std::optional<qint64> focusedMessageId = std::nullopt);
  void openSection(OpenedSection section);

  // Topics and read-all.
  QCoro::Task<> getChannelTopics(qint64 channelId);
  QCoro::Task<> loadTopics(qint64 channelId);
  QCoro::Task<> readAllMessages(qint64 chatId, std::optional<QString> topicName = std::nullopt);

  void close() override;

 Q_SIGNALS:
  // The loads begun by warmUp have ended.
  void warmUpEnded();
  // The selected topic moved as a whole to this channel and name; the selection follows it right after.
  void selectedTopicMoved(qint64 fromChannelId, const QString& fromTopic, qint64 toChannelId, const QString& toTopic);
  // Any topic moved as a whole (renamed, or to another channel).
  void topicMoved(qint64 fromChannelId, const QString& fromTopic, qint64 toChannelId, const QString& toTopic);
  // The channels were deleted or left elsewhere: their conversations close.
  void channelsRemoved(const QList<qint64>& streamIds);
  void firstPageFailedChanged();

 protected:
  // The merge of the events of one event-loop turn into one sort.
  void scheduleSort();
  void sortChats();

  // Every change goes through here, so what follows from the chats (the
  // folders' unread ids, the search result) is brought along in one place.
  template <class F>
  void mutateState(F&& change) {
    Cubit<MessengerState>::mutateState([&](MessengerState& s) {
      std::forward<F>(change)(s);
      deriveState(s);
    });
  }

 private:
  // Lazily rebuilt position of each id in a list, valid while the list's buffer
  // and size are those it was built from.
  struct IdIndex {
    IdTable positions;
    quint64 data = 0;  // identityOf the list
    qsizetype size = -1;
    void invalidate() { data = 0; }
  };

  // Folding (the chats are changed in place).
  bool isMyMessage(const MessengerState& s, const MessageEntity& message) const;
  // `olderPage`: the messages are older than every message folded so far (a page
  // of the history walk); a chat keeps the title and avatar that someone else's
  // newer message gave it, as if the whole history had been folded again.
  void foldMessages(MessengerState& s, const QList<MessageEntity>& messages, bool olderPage = false);
  // The same over messages the state holds already (a page just appended to its list).
  // `pagesAhead`: pages of the history walk still to come after these; the lists make room
  // for them as well.
  void foldMessages(MessengerState& s, std::span<const MessageEntity> messages, bool olderPage, int pagesAhead = 0);
  void foldMessages(MessengerState& s, const PagedList<MessageEntity>& messages, bool olderPage = false);
  void addUnread(MessengerState& s, const MessageEntity& message);
  void sortChatsIn(MessengerState& s);
  void applySearchFilterIn(MessengerState& s) const;
  void applySearchFilter();
  void filterChatsByFolder();
  // Each folder's unread ids: those of its member chats ("All": of every chat).
  // A folder whose ids did not change keeps its list.
  static void recalculateUnreadMessagesForFolders(MessengerState& s);
  void deriveState(MessengerState& s) const;

  // Folders.
  // Replaces the folders' members with the server's; true when any changed.
  QCoro::Task<bool> loadFoldersMembers();
  void startLoadFoldersShortPolling();
  // After the folder list changed: the folder that was shown keeps being shown
  // (by uuid), else the first; true when another folder is shown now.
  bool followSelectedFolder(MessengerState& s, const QString& shownUuid);
  // Reads the pins of the folder, stores them while it is still the shown one, and sorts.
  QCoro::Task<> refreshPins(QString folderUuid);
  // The shown folder's pins, then the sort that marks them.
  QCoro::Task<> showFolderPins();
  std::optional<QString> shownFolderUuid() const;

  // The user-topic settings of the shown organization: its connection's
  // registration snapshot with the user-topic events since applied.
  const QList<UserTopicEntity>& currentUserTopics();

  // Index look-ups; -1 when absent.
  qsizetype chatIndex(const MessengerState& s, qint64 chatId);
  qsizetype channelChatIndex(const MessengerState& s, qint64 channelId);
  qsizetype messageIndex(const MessengerState& s, qint64 messageId);
  qsizetype unreadIndex(const MessengerState& s, qint64 messageId);
  void appendChat(MessengerState& s, ChatEntity chat);
  void appendMessage(MessengerState& s, MessageEntity message);
  // A page of older history goes to the end of the list at once; their positions are found
  // when next asked for.
  void appendOlderMessages(MessengerState& s, QList<MessageEntity> messages);
  void invalidateIndexes();

  // Live events.
  void onMessageEvents(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onDeleteEvents(const std::shared_ptr<const DeleteMessageEventEntity>& event);
  void onUpdateMessageEvents(const std::shared_ptr<const UpdateMessageEventEntity>& event);
  void applyEditedContent(const UpdateMessageEventEntity& event);
  // Moved messages leave their chat and topic and join the new ones, unread marks included.
  void applyMove(const UpdateMessageEventEntity& event);
  // Messages moved to a channel the list has no chat of: the chat is fetched, then they join it.
  QCoro::Task<> addMovedToNewChat(qint64 channelId, QList<MessageEntity> moved);
  // The newest loaded message of the chat, optionally of one topic; null when none is loaded.
  const MessageEntity* newestLoaded(const MessengerState& s, qint64 chatId,
                                    const std::optional<QString>& topic = std::nullopt) const;
  QCoro::Task<> onSubscriptionEvents(std::shared_ptr<const SubscriptionEventEntity> event);
  void onUserTopicEvents(const std::shared_ptr<const UserTopicEventEntity>& event);
  // Channel renames, deletions and creations (an unarchived channel comes back as created).
  void onStreamEvents(const std::shared_ptr<const StreamEventEntity>& event);
  // Channels that came into being for the user: those the user is subscribed to join the list.
  QCoro::Task<> addCreatedChannels(QList<qint64> streamIds);
  // A channel back in the list (unarchived): its chat, then all its unread messages,
  // as a start counts them.
  QCoro::Task<> addChannelBack(qint64 channelId);
  // Channels deleted or left elsewhere leave the list with their messages, and
  // their open conversation closes.
  void removeChannels(const QList<qint64>& streamIds);
  void onRealmUserEvents(const std::shared_ptr<const RealmUserEventEntity>& event);
  // The queue lost events: the list is checked against the server again.
  void onQueueRenewed(qint64 organizationId);
  QCoro::Task<> resyncAfterGap();
  void applyNewestPage(const QList<MessageEntity>& page, bool reachesOldest);
  // Listed messages between `oldest` and `newest` that the page files under another channel or topic.
  void applyMovesOfPage(const QHash<qint64, const MessageEntity*>& answered, qint64 oldest, qint64 newest);
  // People whose name or avatar the page shows otherwise than the list.
  void applyPeopleOfPage(const QList<MessageEntity>& page);
  void applyUnreadList(const QList<MessageEntity>& unread, bool complete);
  void applySubscriptions(const QList<SubscriptionEntity>& subscriptions);
  void applyUserTopicsSnapshot();
  void onProfileStateChanged(const ProfileState& profile);
  // Folds the loaded messages into the chats again (the own user became known).
  void refoldChats();

  std::shared_ptr<AddFolderUseCase> addFolder_;
  std::shared_ptr<GetFoldersUseCase> getFolders_;
  std::shared_ptr<UpdateFolderUseCase> updateFolder_;
  std::shared_ptr<DeleteFolderUseCase> deleteFolder_;
  std::shared_ptr<GetMessagesUseCase> getMessages_;
  std::shared_ptr<GetTopicsUseCase> getTopics_;
  std::shared_ptr<MultiPollingService> multiPollingService_;
  std::shared_ptr<PinChatUseCase> pinChat_;
  std::shared_ptr<UnpinChatUseCase> unpinChat_;
  std::shared_ptr<GetPinnedChatsUseCase> getPinnedChats_;
  std::shared_ptr<SetFoldersForChatUseCase> setFoldersForChat_;
  std::shared_ptr<GetFolderIdsForChatUseCase> getFolderIdsForChat_;
  std::shared_ptr<UpdatePinnedChatOrderUseCase> updatePinnedChatOrder_;
  std::shared_ptr<ProfileCubit> profileCubit_;
  std::shared_ptr<GetSubscribedChannelsUseCase> getSubscribedChannels_;
  std::shared_ptr<GetAllFoldersItemsUseCase> getAllFoldersItems_;
  std::shared_ptr<UpdateMessagesFlagsNarrowUseCase> updateMessagesFlagsNarrow_;

  QMetaObject::Connection messagesEventsSubscription_;
  QMetaObject::Connection messageFlagsEventsSubscription_;
  QMetaObject::Connection profileStateSubscription_;
  QMetaObject::Connection subscriptionEventsSubscription_;
  QMetaObject::Connection deleteMessageEventsSubscription_;
  QMetaObject::Connection updateMessageEventsSubscription_;
  QMetaObject::Connection userTopicEventsSubscription_;
  QMetaObject::Connection queueRenewedSubscription_;
  QMetaObject::Connection streamEventsSubscription_;
  QMetaObject::Connection realmUserEventsSubscription_;

  QString chatSearchQuery_;
  qint64 oldestMessageId_ = 0;
  qint64 newestMessageId_ = -1;
  int lazyLoadPage_ = 0;
  // The organization's first page came with messages: the walk to older pages starts at its oldest.
  bool hasOldestAnchor_ = false;
  bool firstPageFailed_ = false;
  void setFirstPageFailed(bool failed);
  bool prioritizePersonalUnread_ = false;
  bool prioritizeUnmutedUnreadChannels_ = false;
  QTimer* foldersPollingTimer_ = nullptr;
  bool isLoadingFolders_ = false;
  QSet<qint64> topicsLoadingChannelIds_;
  qint64 selectedOrganizationId_ = -1;
  // Bumped by every reset; a load that sees another value after a wait stops.
  quint64 generation_ = 0;
  static void releaseFreedMemory();
  bool historyWalkEnded_ = false;
  // The organization and generation whose first loads warmUp began, and whether they ended.
  std::optional<std::pair<qint64, quint64>> warmUp_;
  bool warmUpDone_ = false;
  // Channels deleted or left elsewhere: a load that was on its way does not bring them back.
  QSet<qint64> deletedChannels_;
  // Once the subscriptions are loaded: history of channels the user is not subscribed to stays out.
  bool subscriptionsKnown_ = false;
  void dropUnsubscribed(QList<MessageEntity>& messages) const;
  // Chats, messages and unread marks of channels the user is not subscribed to leave the state.
  void pruneUnsubscribed(MessengerState& s);
  bool sortScheduled_ = false;
  QList<UserTopicEntity> userTopics_;
  // The registration userTopics_ started from.
  std::optional<QString> userTopicsQueueId_;
  const void* userTopicsSnapshot_ = nullptr;

  // What the fold needs of a message, read in its first pass.
  struct FoldRow {
    qint64 id;
    qint64 timestamp;
    qsizetype position;
    bool unread;
    bool mine;
    bool avatar;  // someone else's one-to-one message with an avatar
  };
  // What the fold reads of a chat it meets.
  struct FoldTouch {
    bool seen = false;
    bool dated = false;
    qint64 lastSeconds = 0;
    qint64 lastId = 0;
    qsizetype title = -1;
    qsizetype avatar = -1;
  };
  // The fold's scratch lists; kept only while pages of the history walk are still to come.
  struct {
    std::vector<FoldRow> rows;
    std::vector<FoldTouch> touched;
    std::vector<qint64> titled;
  } foldScratch_;

  IdIndex chatIndex_;
  QHash<qint64, qsizetype> channelPositions_;
  // The channel positions are built again when next asked for.
  bool channelPositionsStale_ = false;
  // Chats that a message of someone else's has titled.
  IdTable titledChats_;
  IdIndex messageIndex_;
  IdIndex unreadIndex_;
};
