#pragma once

// The key actions of the conversation screens and the composer's paste. The
// views bind keys to them; each acts through the holders it is given.

#include "services/paste/paste_capture_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class MessagesSelectCubit;
class MessengerCubit;

// Escape in select mode: select mode ends and the selection is dropped.
class CancelSelectModeAction {
 public:
  explicit CancelSelectModeAction(MessagesSelectCubit* select) : select_(select) {}
  void invoke();

 private:
  MessagesSelectCubit* select_;
};

// Escape outside select mode: closes the chat open in the messenger's right pane.
class UnselectChatAction {
 public:
  explicit UnselectChatAction(MessengerCubit* messenger) : messenger_(messenger) {}
  void invoke();

 private:
  MessengerCubit* messenger_;
};

// Shift+N in a channel: the next unread topic, unless a text input has the
// focus or Alt, Control or Meta was held at the press.
class NextUnreadTopicAction {
 public:
  NextUnreadTopicAction(std::function<bool()> hasTextFocus, std::function<void()> openNextUnreadTopic)
      : hasTextFocus_(std::move(hasTextFocus)), openNextUnreadTopic_(std::move(openNextUnreadTopic)) {}
  void invoke(Qt::KeyboardModifiers atPress);

 private:
  std::function<bool()> hasTextFocus_;
  std::function<void()> openNextUnreadTopic_;
};

// The composer's paste: awaits the view's paste step; a failure is only logged.
class ChatPasteAction {
 public:
  explicit ChatPasteAction(std::function<QCoro::Task<>()> step) : step_(std::move(step)) {}
  QCoro::Task<> invoke();

 private:
  std::function<QCoro::Task<>()> step_;
};

// Whether the object with the keyboard focus is a text input.
bool textInputHasFocus();

// The actions above for a conversation view in QML. Escape runs
// CancelSelectModeAction in select mode and UnselectChatAction otherwise;
// nextUnreadTopic asks for the jump through `openNextUnreadTopic`; paste reads
// the clipboard and hands the result back through the signals.
class ConversationActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* messagesSelectCubit READ messagesSelectCubit WRITE setMessagesSelectCubit NOTIFY holdersChanged)
  Q_PROPERTY(QObject* messengerCubit READ messengerCubit WRITE setMessengerCubit NOTIFY holdersChanged)

 public:
  explicit ConversationActions(QObject* parent = nullptr);

  QObject* messagesSelectCubit() const;
  void setMessagesSelectCubit(QObject* cubit);
  QObject* messengerCubit() const;
  void setMessengerCubit(QObject* cubit);
  // Tests and other hosts give their own capture service; else the container's.
  void setPasteCaptureService(std::shared_ptr<PasteCaptureService> service) { paste_ = std::move(service); }

  Q_INVOKABLE void escape();
  Q_INVOKABLE void cancelSelectMode();
  Q_INVOKABLE void unselectChat();
  // `modifiers`: the key event's modifiers at the press.
  Q_INVOKABLE void nextUnreadTopic(int modifiers);
  Q_INVOKABLE void paste();

  QCoro::Task<> pasteNow();

 Q_SIGNALS:
  void holdersChanged();
  void openNextUnreadTopic();
  void textPasted(const QString& text);
  // One per pasted file, in order: {name, size, path} for a document, {name, size, bytes} for an image.
  void filePasted(const QVariantMap& file, bool isImage);

 private:
  QPointer<MessagesSelectCubit> select_;
  QPointer<MessengerCubit> messenger_;
  std::shared_ptr<PasteCaptureService> paste_;
};
