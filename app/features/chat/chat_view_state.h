#pragma once

// The direct, group or self conversation screen's state: set-up, the title's
// cases, the menu's actions and the resume catch-up. The view draws it.

#include "features/chat/chat_cubit.h"
#include "features/chat/conversation_view_state.h"

#include <QDateTime>
#include <QVariantList>

#include <functional>


class ChatViewState : public ConversationViewState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant chatId READ chatId WRITE setChatId NOTIFY inputsChanged)
  Q_PROPERTY(QVariantList userIds READ userIds WRITE setUserIds NOTIFY inputsChanged)
  Q_PROPERTY(QVariant messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
  Q_PROPERTY(QVariant focusedMessageId READ focusedMessageId WRITE setFocusedMessageId NOTIFY inputsChanged)
  Q_PROPERTY(ChatCubit* cubit READ cubit WRITE setCubit NOTIFY setUpDone)
  Q_PROPERTY(TitleKind titleKind READ titleKind NOTIFY titleChanged)
  Q_PROPERTY(QString titleName READ titleName NOTIFY titleChanged)
  Q_PROPERTY(QString titleSubtitle READ titleSubtitle NOTIFY titleChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY titleChanged)
  Q_PROPERTY(bool hasChatId READ hasChatId NOTIFY inputsChanged)

 public:
  enum TitleKind { Loading, Group, Direct };
  Q_ENUM(TitleKind)
  using Clock = std::function<QDateTime()>;

  explicit ChatViewState(QObject* parent = nullptr);
  ~ChatViewState() override;

  QVariant chatId() const { return chatId_; }
  void setChatId(const QVariant& v);
  QVariantList userIds() const { return userIds_; }
  void setUserIds(const QVariantList& v);
  QVariant messageId() const { return messageId_; }
  void setMessageId(const QVariant& v);
  QVariant focusedMessageId() const { return focusedMessageId_; }
  void setFocusedMessageId(const QVariant& v);
  ChatCubit* cubit() const { return cubit_; }
  // The page's holder; the application's when none is given.
  void setCubit(ChatCubit* cubit);
  bool hasChatId() const { return chatId_.isValid() && !chatId_.isNull(); }

  TitleKind titleKind() const;
  QString titleName() const;
  // Presence, then none for oneself, "Bot", "Typing"; empty while the presence is unknown.
  QString titleSubtitle() const;
  QString avatarUrl() const;

  // The clock of the presence texts; tests fix it.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Opens the conversation: the first load, select mode off, the focused message.
  Q_INVOKABLE void setUp();
  // The menu's "Read all messages"; nothing without a chat id.
  Q_INVOKABLE void readAll();
  // The menu's "Add to folder"; nothing without a chat id.
  Q_INVOKABLE void addToFolder();

 Q_SIGNALS:
  void inputsChanged();
  void titleChanged();

 protected:
  int holderMessageCount() const override;
  bool holderHasError() const override;
  void onResumed() override;
  void reopen() override;
  ChatCubitMixin* mixin() const override;

 private:
  QVariant chatId_;
  QVariantList userIds_;
  QVariant messageId_;
  QVariant focusedMessageId_;
  QPointer<ChatCubit> cubit_;
  bool setUp_ = false;
  // Made by the page when no holder was given; closed with it.
  std::shared_ptr<ChatCubit> own_;
  Clock clock_;
};
