#pragma once

#include "features/conversation/chat_common_state.h"
#include "features/conversation/mention_candidates.h"
#include "core/utils/ordered_id_set.h"
#include "domain/messages/entities/platform_file.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "domain/real_time_events/entities/live_change_entities.h"
#include "features/chat/editing_attachment.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CancelToken;
class GetMessagesUseCase;
class GetUsersUseCase;
class MultiPollingService;
class RealTimeConnection;
class MessageAnchor;
struct MessagesRequestEntity;
class SendAttempt;
class SendMessageUseCase;
struct SendMessageRequestEntity;
class UpdateMessageUseCase;
class UpdateMessagesFlagsUseCase;
class UploadFileUseCase;

// The behaviour both conversation holders share: uploads with progress and
// cancel, the text of a message with its attachment links, editing with
// attachments, batched read marking, and the live edits, deletions, reactions
// and flags of listed messages. A holder supplies its state through the hooks.
class ChatCubitMixin {
 public:
  static const QStringList& imageExtensions();
  // After the last ".", lower-cased; "" when there is none or it ends the name.
  static QString fileExtension(const QString& name);
  // A link to a file uploaded to the organization: "/user_uploads/..." or that
  // path on the organization's own host.
  static bool isUploadLink(const QString& target);
  // Every markdown link to an upload, in order of appearance.
  static QList<EditingAttachment> parseAttachments(const QString& rawMarkdown);
  // Upload links removed, runs of line breaks collapsed, trimmed; other links stay.
  static QString extractMessageText(const QString& rawMarkdown);

  virtual ~ChatCubitMixin();

  // The names of the files uploading now, in every conversation of every holder.
  static QStringList runningUploads();

  // Pasted files (droppedPlatformImages) win over dropped images. Never fails:
  // a failed upload shows as the upload error.
  QCoro::Task<> uploadImagesCommon(QList<PlatformFile> droppedImages, QList<PlatformFile> droppedPlatformImages = {});
  // Skips images. Fails with the first failure of an upload other than a cancel.
  QCoro::Task<> uploadFilesCommon(QList<PlatformFile> droppedFiles);
  void cancelUploadCommon(const QString& localId);
  // Removing an entry cancels its upload when it still runs.
  void removeUploadedFileCommon(const QString& localId);

  QString buildMessageContent(const QString& text, bool stripExistingAttachmentsFromContent = true) const;
  void setUploadedFiles(const QString& rawMarkdown);
  void removeEditingAttachment(const EditingAttachment& attachment);
  void cancelEdit();
  // The composer editing a message of this conversation (named as in
  // beginConversation, within the organization) is gone: the edit's
  // attachments are dropped, wherever they are kept.
  void forgetEdit(std::optional<qint64> organization, const QString& key);
  // An edit starts in the open conversation: the composer's files step aside
  // (their uploads go on) until bringFilesBack; nothing when they already have.
  void setFilesAside();
  // The edit of the conversation named as in beginConversation ended (saved,
  // cancelled or left): the files set aside come back before any of the edit's.
  void bringFilesBack(std::optional<qint64> organization, const QString& key);
  // The conversation named `from` is now named `to` (a topic moved as a
  // whole): what it keeps open or set aside goes under the new name.
  void followConversation(const QString& from, const QString& to);
  // Fails with the request's error; the editing state then stays.
  QCoro::Task<> updateMessage(QString text, qint64 messageId);
  // The open conversation shows pending while the returned mark lives (a reply,
  // quote or edit loading its messages or being saved); a send's own mark and
  // files are never touched by it.
  std::shared_ptr<void> markPending();
  // A send of the open conversation is out.
  bool isSendRunning() const;
  // Whether the server holds a message of this user with this text (surrounding
  // white space aside) among the user's newest in the open conversation, newer
  // than sinceId; nothing when the server could not be asked.
  QCoro::Task<std::optional<bool>> findSent(QString content, qint64 sinceId, qint64 myUserId);

  // Shows the message read at once and reports it with the others of a burst,
  // 500 ms after the last one, and at the latest 2 s after the first.
  void scheduleMarkAsReadCommon(qint64 messageId);

  // Calls `callback` with the id of every message the organization deletes, while `receiver` lives.
  void watchDeletions(QObject* receiver, std::function<void(qint64)> callback);
  // Calls `callback` with the id and new source text of every message of the organization
  // whose text is edited, while `receiver` lives.
  void watchEdits(QObject* receiver, std::function<void(qint64, const QString&)> callback);

  void onUpdateMessageEvents(std::shared_ptr<const UpdateMessageEventEntity> event);
  void onDeleteMessageEvents(std::shared_ptr<const DeleteMessageEventEntity> event);
  void onReactionEvents(std::shared_ptr<const ReactionEventEntity> event);
  void onMessageFlagsEvents(std::shared_ptr<const UpdateMessageFlagsEventEntity> event);
  // A user's new name, avatar or deactivation reaches the kept mention candidates.
  void onRealmUserCommon(const RealmUserEventEntity& event);

  // Shows or hides the mention popup; emits only on a change.
  void setShowMentionPopup(bool value);
  // Fills filteredSuggestedMentions for the query while the popup is shown.
  // The organization's users are fetched once and kept per organization; runs
  // share a running fetch, and only the newest run emits its result. Never fails.
  QCoro::Task<> getMentionSuggestions(QString query);

  // The state both holders share.
  const ChatCommonState& common() const { return commonState(); }

  // Messages of first, then those of second, each id once at its first place,
  // sorted by id.
  static QList<MessageEntity> mergeUniqueMessages(const QList<MessageEntity>& first,
                                                  const QList<MessageEntity>& second);

 // The organization this conversation belongs to; the selected one while none was opened.
  std::optional<qint64> conversationOrganization() const;

 protected:
  ChatCubitMixin(std::shared_ptr<UploadFileUseCase> uploadFile, std::shared_ptr<UpdateMessageUseCase> updateMessage,
                 std::shared_ptr<GetUsersUseCase> getUsers, std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags);

  static constexpr qint64 kPageSize = 25;
  static constexpr qint64 kCatchUpSize = 5000;

  // Hooks of the holder.
  virtual const ChatCommonState& commonState() const = 0;
  // Emits the state copied with these common fields (the holder's copyWith).
  virtual void emitCommonState(const ChatCommonState::Changes& changes) = 0;
  // True while a conversation is open, so pages can be asked for.
  virtual bool hasConversation() const = 0;
  // A page of the open conversation.
  virtual MessagesRequestEntity pageRequest(std::optional<MessageAnchor> anchor, qint64 before, qint64 after,
                                            bool includeAnchor) const = 0;
  // The unread messages of the open conversation, for the catch-up.
  virtual MessagesRequestEntity unreadRequest() const = 0;
  // A send failed; the holder tells the composer.
  virtual void reportSendFailure(const QString& content, const QString& error) = 0;
  // Emits the state copied with these fields (copyWithCommon).
  virtual void emitCommon(const CommonChanges& changes) = 0;
  virtual OrderedIdSet getChannelMembers() const = 0;
  // Whether the conversation lists channel messages of this topic; none for direct chats.
  virtual bool showsPlace(std::optional<qint64> streamId, const QString& topic) const { return false; }
  // The holder itself: results that arrive after it is gone are dropped.
  virtual QObject* holderObject() = 0;

  // True when the event belongs to the conversation's organization.
  bool isOwnOrganization(const EventEntity& event) const;
  // A new conversation, named by `key` (unique within the organization):
  // later answers of the old one are dropped, live messages wait for no first
  // page, and the old one's uploads (running or done), upload error and edit
  // state are set aside under its name, so they never reach another
  // conversation; gives the new generation.
  quint64 beginConversation(const QString& key);
  // The composer fields of the conversation begun last: cleared, with the
  // uploads and edit state set aside for it when it was open before.
  ChatCommonState::Changes openedComposer();
  quint64 generation() const { return generation_; }
  // The local ids of the finished uploads that buildMessageContent links now.
  QStringList linkedUploadIds() const;
  // The uploads without these local ids.
  QList<UploadFile> uploadsWithout(const QStringList& localIds) const;
  // These uploads leave the open conversation and every conversation set aside.
  void forgetUploads(const QStringList& localIds);

  // Loads the page before (older) or after the loaded messages and merges it by id.
  QCoro::Task<> loadPageCommon(std::shared_ptr<GetMessagesUseCase> getMessages, bool older);
  // While the live connection is down, merges the conversation's unread messages by id.
  QCoro::Task<> catchUpUnreadCommon(std::shared_ptr<GetMessagesUseCase> getMessages,
                                    std::shared_ptr<MultiPollingService> polling);
  // The organization's queue lost events: the listed messages are loaded again.
  void onQueueRenewedCommon(qint64 organizationId, std::shared_ptr<GetMessagesUseCase> getMessages);
  QCoro::Task<> resyncLoadedCommon(std::shared_ptr<GetMessagesUseCase> getMessages);
  // Runs a send; a failure goes to reportSendFailure with the text.
  void spawnSend(QString content, QCoro::Task<> task, const char* where);

  // The first page around firstMessageId (the newest without one): the
  // server's answer, and its messages joined by the live messages that came
  // during the load when the page reaches the newest. None when a later load
  // or conversation took over, or the answer is another organization's.
  // Fails with the request's failure while this load still counts.
  struct FirstPage {
    QList<MessageEntity> messages;
    QList<MessageEntity> answered;
    bool foundOldest = false;
    bool foundNewest = false;
  };
  QCoro::Task<std::optional<FirstPage>> firstPageCommon(std::shared_ptr<GetMessagesUseCase> getMessages,
                                                        std::optional<qint64> firstMessageId);
  // A live message of the open conversation: kept for a running first page,
  // and put in its place while the newest messages are listed.
  void insertLiveMessage(const MessageEntity& message);
  // Sends the request, its text led by the finished uploads' links when
  // withUploads; then those uploads leave the conversation's list (open or
  // set aside) and, when the newest messages are not listed, loadNewestPage
  // shows them. Fails with the send's failure: UnconfirmedSendException when the
  // server may still post it or may have (`attempt` then says what became of it).
  // The pending mark belongs to the conversation the send was made in and ends
  // with its last send.
  QCoro::Task<> sendCommon(std::shared_ptr<SendMessageUseCase> send, SendMessageRequestEntity request,
                           bool withUploads, std::shared_ptr<SendAttempt> attempt = nullptr);
  // The newest page of the open conversation, after a send; nothing without one.
  virtual QCoro::Task<> loadNewestPage() = 0;
  // The holder's message pages, for findSent.
  virtual std::shared_ptr<GetMessagesUseCase> messagesUseCase() const = 0;
  // The event connections; a send is named on its organization's queue.
  virtual std::shared_ptr<MultiPollingService> pollingService() const { return nullptr; }
  // A send still unanswered is posted after all once its answer or event says so: its files leave the conversation then.
  void forgetUploadsOnceSent(const std::shared_ptr<SendAttempt>& attempt, const QStringList& linked);
  void setMessagePendingCommon(bool value);
  void clearUploadFileErrorCommon();
  // The attachments of the message under edit, as the composer reads them.
  QVariantList editingAttachmentsList() const;
  // Whether the composer's or the paging part of two states differ.
  static bool composerDiffers(const ChatCommonState& a, const ChatCommonState& b);
  static bool pagingDiffers(const ChatCommonState& a, const ChatCommonState& b);

  std::shared_ptr<GetUsersUseCase> getUsers_;

 private:
  QCoro::Task<> uploadSingleFileCommon(QString localId, PlatformFile file, UploadFileType type);
  void updateProgress(const QString& localId, qint64 sent, qint64 total);
  void replaceWithUploaded(const QString& localId, const UploadedFileEntity& uploaded);
  void appendUploading(const UploadingFileEntity& entry);
  static QString makeLocalId(const QString& fileName);
  static QList<ChatCubitMixin*>& instances();
  void sendMarkAsReadCommon();
  // A send or action of a conversation ended: its pending mark follows what still runs there.
  void endPending(QList<std::shared_ptr<QString>>& owners, const std::shared_ptr<QString>& owner);
  bool isPending(const QString& key) const;
  void refreshPending();
  // A page load of this conversation starts; live messages are kept until it ends.
  void beginLoad();
  // A page load ends: the live messages that came while loads ran.
  QList<MessageEntity> endLoad();
  void emitMessages(QList<MessageEntity> messages);

  QCoro::Task<std::optional<MentionCandidates>> mentionCandidates(std::optional<qint64> organization);

  // The uploads and edit state of a conversation that is not open.
  struct ParkedComposer {
    QList<UploadFile> uploads;
    std::optional<QString> error;
    std::optional<QString> errorName;
    QList<EditingAttachment> editingAttachments;
    bool isEdited = false;
    bool isEmpty() const { return uploads.isEmpty() && !error && editingAttachments.isEmpty() && !isEdited; }
  };
  // Where a conversation's files wait while it edits a message.
  static QString asideKey(const QString& name) { return name + QStringLiteral("\x1e" "edit"); }
  // The name of the parked conversation whose list holds the upload; "" when none does.
  QString parkedKeyOf(const QString& localId) const;
  // Applies the change to the upload's entry wherever it is; false when no list holds it.
  bool changeParked(const QString& localId, const std::function<void(QList<UploadFile>&, qsizetype)>& change);

  std::shared_ptr<UploadFileUseCase> uploadFile_;
  QString conversationKey_;
  QHash<QString, ParkedComposer> parked_;
  // The sends and the composer actions running, each by the name of its
  // conversation (renamed with it); the uploads linked by running sends.
  QList<std::shared_ptr<QString>> sendsRunning_;
  QList<std::shared_ptr<QString>> actionsRunning_;
  QSet<QString> sendingUploads_;
  bool heldPending_ = false;
  std::shared_ptr<UpdateMessageUseCase> updateMessage_;
  std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags_;
  QHash<QString, std::shared_ptr<CancelToken>> cancelTokens_;
  QTimer* readTimer_ = nullptr;
  QTimer* readMaxTimer_ = nullptr;
  std::optional<qint64> readQueueOrganization_;
  std::optional<qint64> organization_;
  // Its organization and key, as conversationKey_ names it.
  static QString fullKey(std::optional<qint64> organization, const QString& key);
  quint64 generation_ = 0;
  // The first-page load that counts; the page loads running and the live
  // messages that came during them.
  quint64 pageLoad_ = 0;
  int loadsRunning_ = 0;
  QList<MessageEntity> liveDuringLoad_;
  // The users a mention may name, per organization.
  QHash<qint64, MentionCandidates> mentionUsers_;
  struct MentionFetch {
    std::optional<qint64> organization;
    QFuture<std::optional<MentionCandidates>> result;
    quint64 id = 0;
  };
  quint64 mentionFetchCount_ = 0;
  // Counts lost queues: a fetch that began before one is not kept.
  quint64 mentionEpoch_ = 0;
  std::optional<MentionFetch> mentionFetch_;
  quint64 mentionRun_ = 0;
  QList<std::pair<QPointer<QObject>, std::function<void(qint64)>>> deletionWatchers_;
  QList<std::pair<QPointer<QObject>, std::function<void(qint64, const QString&)>>> editWatchers_;
};
