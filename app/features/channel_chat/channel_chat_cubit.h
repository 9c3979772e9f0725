#pragma once

#include "features/conversation/chat_cubit_mixin.h"
#include "domain/real_time_events/entities/live_change_entities.h"
#include "features/conversation/uploads_model.h"
#include "core/state/cubit.h"
#include "domain/messages/entities/messages_request_entity.h"
#include "features/channel_chat/channel_chat_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QVariantList>

#include <memory>
#include <optional>

class GetChannelByIdUseCase;
class GetChannelMembersUseCase;
class GetMessagesUseCase;
class GetTopicsUseCase;
class GetUsersUseCase;
class MultiPollingService;
class SendMessageUseCase;
class UpdateMessageUseCase;
class UpdateMessagesFlagsUseCase;
class UploadFileUseCase;

// The open channel, or one topic of it: its first page and paging, catch-up,
// sending, uploads and the live events of its messages. One holder serves
// every channel; getInitialData opens the next one.
class ChannelChatCubit : public Cubit<ChannelChatState>, public ChatCubitMixin {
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
  Q_PROPERTY(bool isMessagesPending READ isMessagesPending NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundNewestMessage READ isFoundNewestMessage NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundOldestMessage READ isFoundOldestMessage NOTIFY pagingChanged)
  Q_PROPERTY(QString messagesError READ messagesError NOTIFY pagingChanged)
  Q_PROPERTY(qint64 myUserId READ myUserId NOTIFY pagingChanged)
  Q_PROPERTY(qint64 channelId READ channelId NOTIFY channelChanged)
  Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
  Q_PROPERTY(bool hasTopic READ hasTopic NOTIFY channelChanged)
  Q_PROPERTY(QString topicName READ topicName NOTIFY channelChanged)
  Q_PROPERTY(UploadsModel* uploads READ uploads CONSTANT)

 public:
  ChannelChatCubit(std::shared_ptr<MultiPollingService> polling, std::shared_ptr<GetMessagesUseCase> getMessages,
                   std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags,
                   std::shared_ptr<SendMessageUseCase> sendMessage, std::shared_ptr<GetChannelByIdUseCase> getChannelById,
                   std::shared_ptr<GetTopicsUseCase> getTopics, std::shared_ptr<UploadFileUseCase> uploadFile,
                   std::shared_ptr<UpdateMessageUseCase> updateMessage, std::shared_ptr<GetUsersUseCase> getUsers,
                   std::shared_ptr<GetChannelMembersUseCase> getChannelMembers, QObject* parent = nullptr);
  ~ChannelChatCubit() override;

  // Subscribers who wrote in the page first, the most recent writer first,
  // then the others in their order. senderIds go from the newest message to the oldest.
  static OrderedIdSet sortChannelMembersByRecentMessages(const OrderedIdSet& members, const QList<qint64>& senderIds);

  // Opens a channel or topic: resets, loads the channel with its subscribers,
  // then the first page. Fails when the first page fails.
  QCoro::Task<> getInitialData(std::optional<qint64> messageId, qint64 channelId,
                               std::optional<QString> topicName, std::optional<qint64> myUserId = std::nullopt);
  QCoro::Task<> getChannel(qint64 channelId);
  // The name the topic's (or whole channel's) set-aside uploads are kept under.
  static QString conversationKey(qint64 channelId, const std::optional<QString>& topicName);
  // Another topic of the open channel (none: the whole channel) as a new
  // conversation: answers of the old one are dropped, its uploads set aside
  // for it and the composer state cleared (the new topic's own uploads come
  // back); then the new topic's first page. Fails when that page fails.
  QCoro::Task<> openTopic(std::optional<QString> topicName, std::optional<qint64> messageId = std::nullopt);
  // The channel and topic last opened, loaded or not.
  std::optional<qint64> openedChannelId() const { return openedChannelId_; }
  // Sets the open topic; none for the whole channel.
  void getChannelTopics(qint64 channelId, std::optional<QString> topicName);
  // The first page around firstMessageId, else the newest. Fails with the request's error.
  QCoro::Task<> getChannelMessages(std::optional<qint64> firstMessageId = std::nullopt);
  QCoro::Task<> loadMorePrevMessages();
  QCoro::Task<> loadMoreNextMessages();
  QCoro::Task<> getUnreadMessages();
  // Completes when the server took the message; fails with any failure.
  // Without uploads the content goes as it is and the uploads stay.
  // `attempt`, when given, follows what becomes of the message.
  QCoro::Task<> sendMessage(QString content, qint64 channelId, std::optional<QString> topicName,
                            bool withUploads = true, std::shared_ptr<SendAttempt> attempt = nullptr);
  Q_INVOKABLE void setIsMessagePending(bool value);
  Q_INVOKABLE void clearUploadFileError();
  OrderedIdSet getChannelMembers() const override { return state().channelMembers; }
  ChannelChatState copyWithCommon(const CommonChanges& changes) const;
  void close() override;

  bool isMessagePending() const { return state().isMessagePending; }
  bool isEdited() const { return state().isEdited; }
  QString uploadFileError() const { return state().uploadFileError.value_or(QString()); }
  QString uploadFileErrorName() const { return state().uploadFileErrorName.value_or(QString()); }
  QVariantList editingAttachments() const;
  bool showMentionPopup() const { return state().showMentionPopup; }
  bool isSuggestionsPending() const { return state().isSuggestionsPending; }
  bool isLoadingMore() const { return state().isLoadingMore; }
  bool isMessagesPending() const { return state().isMessagesPending; }
  bool isFoundNewestMessage() const { return state().isFoundNewestMessage; }
  bool isFoundOldestMessage() const { return state().isFoundOldestMessage; }
  QString messagesError() const { return state().messagesError.value_or(QString()); }
  qint64 myUserId() const { return state().myUserId.value_or(-1); }
  qint64 channelId() const { return state().channel ? state().channel->streamId : -1; }
  QString channelName() const { return state().channel ? state().channel->name : QString(); }
  bool hasTopic() const { return state().topic.has_value(); }
  QString topicName() const { return state().topic ? state().topic->topicName : QString(); }
  UploadsModel* uploads() { return &uploads_; }

  // The views' entries: failures show in messagesError or come back as sendFailed.
  Q_INVOKABLE void open(const QVariant& messageId, qint64 channelId, const QVariant& topicName, qint64 myUserId);
  Q_INVOKABLE void showNewest();
  Q_INVOKABLE void catchUp();
  Q_INVOKABLE void send(const QString& content, qint64 channelId, const QVariant& topicName);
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
  void channelChanged();
  // The message list is another list now.
  void messagesChanged();
  // A send failed; the composer puts the text back.
  void sendFailed(const QString& content, const QString& error);

 protected:
  const ChatCommonState& commonState() const override { return state(); }
  void emitCommon(const CommonChanges& changes) override { emitState(copyWithCommon(changes)); }
  QObject* holderObject() override { return this; }
  void emitCommonState(const ChatCommonState::Changes& changes) override {
    ChannelChatState::Changes c;
    static_cast<ChatCommonState::Changes&>(c) = changes;
    emitState(state().copyWith(c));
  }
  bool hasConversation() const override { return state().channel.has_value(); }
  bool showsPlace(std::optional<qint64> streamId, const QString& topic) const override;
  MessagesRequestEntity unreadRequest() const override;
  QCoro::Task<> loadNewestPage() override;
  std::shared_ptr<GetMessagesUseCase> messagesUseCase() const override { return getMessages_; }
  std::shared_ptr<MultiPollingService> pollingService() const override { return polling_; }
  void reportSendFailure(const QString& content, const QString& error) override { Q_EMIT sendFailed(content, error); }

 private:
  void onMessageEvent(std::shared_ptr<const MessageEventEntity> event);
  // A rename of the shown channel.
  void onStreamEvent(std::shared_ptr<const StreamEventEntity> event);
  // Throws when no channel is known.
  MessagesRequestEntity pageRequest(std::optional<MessageAnchor> anchor, qint64 before, qint64 after,
                                    bool includeAnchor) const override;
  void publish();

  std::shared_ptr<MultiPollingService> polling_;
  std::shared_ptr<GetMessagesUseCase> getMessages_;
  std::shared_ptr<SendMessageUseCase> sendMessage_;
  std::shared_ptr<GetChannelByIdUseCase> getChannelById_;
  std::shared_ptr<GetTopicsUseCase> getTopics_;
  std::shared_ptr<GetChannelMembersUseCase> getChannelMembers_;
  QList<QMetaObject::Connection> subscriptions_;
  UploadsModel uploads_;
  ChannelChatState shown_;
  std::optional<qint64> openedChannelId_;
};
