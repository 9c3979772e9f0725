#pragma once

#include "features/conversation/chat_cubit_mixin.h"
#include "features/conversation/uploads_model.h"
#include "core/state/cubit.h"
#include "domain/messages/entities/messages_request_entity.h"
#include "features/chat/chat_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class GetMessagesUseCase;
class GetUserByIdUseCase;
class GetUserPresenceUseCase;
class GetUsersUseCase;
class MultiPollingService;
class SendMessageUseCase;
class UpdateMessageUseCase;
class UpdateMessagesFlagsUseCase;
class UploadFileUseCase;

// The open direct, group or self conversation: its first page and paging,
// catch-up, sending, uploads and the live events of its messages. One holder
// serves every conversation; getInitialData opens the next one.
class ChatCubit : public Cubit<ChatState>, public ChatCubitMixin {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isMessagePending READ isMessagePending NOTIFY composerChanged)
  Q_PROPERTY(bool isEdited READ isEdited NOTIFY composerChanged)
  Q_PROPERTY(QString uploadFileError READ uploadFileError NOTIFY composerChanged)
  Q_PROPERTY(QString uploadFileErrorName READ uploadFileErrorName NOTIFY composerChanged)
  Q_PROPERTY(QVariantList editingAttachments READ editingAttachments NOTIFY composerChanged)
  Q_PROPERTY(bool showMentionPopup READ showMentionPopup NOTIFY composerChanged)
  Q_PROPERTY(bool isSuggestionsPending READ isSuggestionsPending NOTIFY composerChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundNewestMessage READ isFoundNewestMessage NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundOldestMessage READ isFoundOldestMessage NOTIFY pagingChanged)
  Q_PROPERTY(QString messagesError READ messagesError NOTIFY pagingChanged)
  Q_PROPERTY(qint64 myUserId READ myUserId NOTIFY pagingChanged)
  Q_PROPERTY(qint64 typingId READ typingId NOTIFY typingChanged)
  Q_PROPERTY(UploadsModel* uploads READ uploads CONSTANT)

 public:
  // About how long a typing notice stays without a new start.
  static constexpr int kTypingExpiryMs = 15000;

  ChatCubit(std::shared_ptr<MultiPollingService> polling, std::shared_ptr<GetMessagesUseCase> getMessages,
            std::shared_ptr<SendMessageUseCase> sendMessage, std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags,
            std::shared_ptr<GetUserByIdUseCase> getUserById, std::shared_ptr<GetUserPresenceUseCase> getUserPresence,
            std::shared_ptr<UploadFileUseCase> uploadFile, std::shared_ptr<UpdateMessageUseCase> updateMessage,
            std::shared_ptr<GetUsersUseCase> getUsers, QObject* parent = nullptr);
  ~ChatCubit() override;

  // Opens a conversation: resets it, loads who it is with, then its first
  // page. Fails when the first page fails.
  QCoro::Task<> getInitialData(std::optional<qint64> messageId, qint64 myUserId, QList<qint64> userIds);
  // The name the chat's set-aside uploads are kept under.
  static QString conversationKey(QList<qint64> userIds, qint64 myUserId);
  // The first page around firstMessageId, else the newest. Fails with the request's error.
  QCoro::Task<> getMessages(qint64 myUserId, std::optional<qint64> firstMessageId = std::nullopt);
  QCoro::Task<> loadMorePrevMessages();
  QCoro::Task<> loadMoreNextMessages();
  // Appends unread messages not listed yet while the live connection is down.
  QCoro::Task<> getUnreadMessages();
  // Completes when the server took the message; fails with any failure.
  // Without uploads the content goes as it is and the uploads stay. To the
  // given users (the view's conversation), else to the open one's.
  // `attempt`, when given, follows what becomes of the message.
  QCoro::Task<> sendMessage(QString content, bool withUploads = true,
                            std::optional<QList<qint64>> to = std::nullopt,
                            std::shared_ptr<SendAttempt> attempt = nullptr);
  Q_INVOKABLE void setIsMessagePending(bool value);
  Q_INVOKABLE void clearUploadFileError();
  OrderedIdSet getChannelMembers() const override;
  ChatState copyWithCommon(const CommonChanges& changes) const;
  void close() override;

  // The typing notice's lifetime; tests shorten it.
  void setTypingExpiry(int milliseconds);

  bool isMessagePending() const { return state().isMessagePending; }
  bool isEdited() const { return state().isEdited; }
  QString uploadFileError() const { return state().uploadFileError.value_or(QString()); }
  QString uploadFileErrorName() const { return state().uploadFileErrorName.value_or(QString()); }
  QVariantList editingAttachments() const;
  bool showMentionPopup() const { return state().showMentionPopup; }
  bool isSuggestionsPending() const { return state().isSuggestionsPending; }
  bool isLoadingMore() const { return state().isLoadingMore; }
  bool isFoundNewestMessage() const { return state().isFoundNewestMessage; }
  bool isFoundOldestMessage() const { return state().isFoundOldestMessage; }
  QString messagesError() const { return state().messagesError.value_or(QString()); }
  qint64 myUserId() const { return state().myUserId.value_or(-1); }
  qint64 typingId() const { return state().typingId.value_or(-1); }
  UploadsModel* uploads() { return &uploads_; }

  // The views' entries: failures show in messagesError or come back as sendFailed.
  Q_INVOKABLE void open(const QVariant& messageId, qint64 myUserId, const QVariantList& userIds);
  Q_INVOKABLE void showNewest();
  Q_INVOKABLE void catchUp();
  Q_INVOKABLE void send(const QString& content);
  Q_INVOKABLE void loadOlder();
  Q_INVOKABLE void loadNewer();
  Q_INVOKABLE void markAsRead(qint64 messageId) { scheduleMarkAsReadCommon(messageId); }
  Q_INVOKABLE void cancelUpload(const QString& localId) { cancelUploadCommon(localId); }
  Q_INVOKABLE void removeUpload(const QString& localId) { removeUploadedFileCommon(localId); }
  Q_INVOKABLE void removeEditingAttachmentAt(int index);
  Q_INVOKABLE void cancelEditing() { cancelEdit(); }

 Q_SIGNALS:
  void composerChanged();
  void pagingChanged();
  void typingChanged();
  // The message list is another list now.
  void messagesChanged();
  // userEntity or groupUsers changed.
  void usersChanged();
  // A send failed; the composer puts the text back.
  void sendFailed(const QString& content, const QString& error);

 protected:
  const ChatCommonState& commonState() const override { return state(); }
  void emitCommon(const CommonChanges& changes) override { emitState(copyWithCommon(changes)); }
  QObject* holderObject() override { return this; }
  void emitCommonState(const ChatCommonState::Changes& changes) override {
    ChatState::Changes c;
    static_cast<ChatCommonState::Changes&>(c) = changes;
    emitState(state().copyWith(c));
  }
  bool hasConversation() const override { return state().memberIds.has_value(); }
  MessagesRequestEntity unreadRequest() const override;
  QCoro::Task<> loadNewestPage() override;
  std::shared_ptr<GetMessagesUseCase> messagesUseCase() const override { return getMessages_; }
  std::shared_ptr<MultiPollingService> pollingService() const override { return polling_; }
  void reportSendFailure(const QString& content, const QString& error) override { Q_EMIT sendFailed(content, error); }

 private:
  // After a lost queue: the people the conversation shows, as the server has them now.
  QCoro::Task<> reloadPeople();
  void onMessageEvent(std::shared_ptr<const MessageEventEntity> event);
  void onTypingEvent(std::shared_ptr<const TypingEventEntity> event);
  // New names, avatars and deactivations of the people the conversation shows.
  void onRealmUserEvent(std::shared_ptr<const RealmUserEventEntity> event);
  // The conversation's people, each passed through `change`.
  ChatState::Changes peopleChanged(const std::function<void(DmUserEntity&)>& change) const;
  bool isMemberMultiset(const QList<RecipientEntity>& recipients) const;
  MessagesRequestEntity pageRequest(std::optional<MessageAnchor> anchor, qint64 before, qint64 after,
                                    bool includeAnchor) const override;
  void publish();

  std::shared_ptr<MultiPollingService> polling_;
  std::shared_ptr<GetMessagesUseCase> getMessages_;
  std::shared_ptr<SendMessageUseCase> sendMessage_;
  std::shared_ptr<GetUserByIdUseCase> getUserById_;
  std::shared_ptr<GetUserPresenceUseCase> getUserPresence_;
  QList<QMetaObject::Connection> subscriptions_;
  QTimer typingTimer_;
  UploadsModel uploads_;
  ChatState shown_;
};
