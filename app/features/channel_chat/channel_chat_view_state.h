#pragma once

// The channel or topic screen's state: set-up, the switch to another topic or
// channel in the same view, the title, the menu, Shift+N and the resume
// catch-up. The view draws it.

#include "domain/all_chats/entities/chat_entity.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/conversation_view_state.h"

#include <QString>


class ChannelChatViewState : public ConversationViewState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qint64 chatId READ chatId WRITE setChatId NOTIFY inputsChanged)
  Q_PROPERTY(qint64 channelId READ channelId WRITE setChannelId NOTIFY inputsChanged)
  Q_PROPERTY(QVariant topicName READ topicName WRITE setTopicName NOTIFY inputsChanged)
  Q_PROPERTY(QVariant messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
  Q_PROPERTY(QVariant focusedMessageId READ focusedMessageId WRITE setFocusedMessageId NOTIFY inputsChanged)
  Q_PROPERTY(ChannelChatCubit* cubit READ cubit WRITE setCubit NOTIFY setUpDone)
  Q_PROPERTY(bool hasTopic READ hasTopic NOTIFY inputsChanged)
  Q_PROPERTY(bool channelLoaded READ channelLoaded NOTIFY titleChanged)
  Q_PROPERTY(QString channelName READ channelName NOTIFY titleChanged)
  Q_PROPERTY(int subscriberCount READ subscriberCount NOTIFY titleChanged)
  Q_PROPERTY(bool isOpeningNextTopic READ isOpeningNextTopic NOTIFY openingNextTopicChanged)

 public:
  explicit ChannelChatViewState(QObject* parent = nullptr);
  ~ChannelChatViewState() override;

  qint64 chatId() const { return chatId_; }
  void setChatId(qint64 v);
  qint64 channelId() const { return channelId_; }
  void setChannelId(qint64 v);
  QVariant topicName() const { return topicName_ ? QVariant(*topicName_) : QVariant(); }
  void setTopicName(const QVariant& v);
  QVariant messageId() const { return messageId_; }
  void setMessageId(const QVariant& v);
  QVariant focusedMessageId() const { return focusedMessageId_; }
  void setFocusedMessageId(const QVariant& v);
  ChannelChatCubit* cubit() const { return cubit_; }
  void setCubit(ChannelChatCubit* cubit);
  bool hasTopic() const { return topicName_.has_value(); }
  bool channelLoaded() const;
  // The loaded channel's name; empty while none is loaded.
  QString channelName() const;
  int subscriberCount() const;
  bool isOpeningNextTopic() const { return openingNextTopic_; }

  // Opens the channel or topic given by the inputs.
  Q_INVOKABLE void setUp();
  // Follows changed inputs: another topic of the same channel, or another channel.
  Q_INVOKABLE void applyInputs();

  // The menu: none while the chat list has no chat of this channel. Keys:
  // "topicFound", "topicMuted".
  Q_INVOKABLE QVariantMap menuModel() const;
  // The list's "read all": this chat and topic.
  Q_INVOKABLE void readAllInView();
  // The menu's "Read all messages": the whole channel.
  Q_INVOKABLE void readAll();
  Q_INVOKABLE void addToFolder();
  // Mutes or unmutes the open topic; a failure shows over `context`.
  Q_INVOKABLE void toggleTopicMute(QQuickItem* context);
  Q_INVOKABLE void createTopic();

  // Shift+N (the key rules are ConversationActions'): a second press while one opens does nothing.
  Q_INVOKABLE void nextUnreadTopic(bool narrow);
  // The next topic of this channel with unread messages, after the open one and wrapping.
  QCoro::Task<> openNextUnreadTopic(bool narrow);

 Q_SIGNALS:
  void inputsChanged();
  void titleChanged();
  void openingNextTopicChanged();
  // The menu's "Create topic" (the create-topic dialog's opener answers).
  void createTopicRequested(qint64 channelId);
  // The open topic moved as a whole: the page's inputs become its new chat, channel and name.
  void topicFollowed(qint64 chatId, qint64 channelId, const QString& topicName);

 protected:
  int holderMessageCount() const override;
  bool holderHasError() const override;
  bool holderIsLoading() const override;
  void onResumed() override;
  void reopen() override;
  ChatCubitMixin* mixin() const override;

 private:
  std::optional<ChatEntity> chatEntry() const;
  void setOpening(bool value);

  qint64 chatId_ = 0;
  qint64 channelId_ = 0;
  std::optional<QString> topicName_;
  QVariant messageId_;
  QVariant focusedMessageId_;
  QPointer<ChannelChatCubit> cubit_;
  bool setUp_ = false;
  // Made by the page when no holder was given; closed with it.
  std::shared_ptr<ChannelChatCubit> own_;
  // What the open conversation was opened with.
  qint64 appliedChannelId_ = 0;
  std::optional<QString> appliedTopicName_;
  // The open topic moved as a whole (renamed, or to another channel): the next inputs follow it.
  struct Moved {
    qint64 fromChannelId;
    QString fromTopic;
    qint64 toChannelId;
    QString toTopic;
  };
  std::optional<Moved> moved_;
  bool openingNextTopic_ = false;
};
