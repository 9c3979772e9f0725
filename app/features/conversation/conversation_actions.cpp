/*
 * Carries out key presses and pastes for a conversation view. The key methods run small action
 * objects built for the one call, and what the view itself must do comes back to it as a signal.
 * The two holders are held weakly, so with one unset or destroyed its actions do nothing. A paste
 * runs as a coroutine that reads the clipboard through a capture service and then emits one signal
 * per captured text or file, in order.
 */
#include "features/conversation/conversation_actions.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"

#include <QDebug>
#include <QGuiApplication>

void CancelSelectModeAction::invoke() {
  if (select_) select_->clearForwardMessages();
}

void UnselectChatAction::invoke() {
  if (!messenger_) return;
  const MessengerState& s = messenger_->state();
  if (!s.selectedChat && s.usersIds.isEmpty()) return;
  messenger_->unselectChat();
}

void NextUnreadTopicAction::invoke(Qt::KeyboardModifiers atPress) {
  if (hasTextFocus_ && hasTextFocus_()) return;
  if (atPress & Qt::AltModifier) return;
  if (atPress & Qt::ControlModifier) return;
  if (atPress & Qt::MetaModifier) return;
  if (openNextUnreadTopic_) openNextUnreadTopic_();
}

QCoro::Task<> ChatPasteAction::invoke() {
  try {
    auto task = step_();
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "paste failed:" << e.what();
  }
}

// Compared by class name, which needs no private Qt headers and also matches derived controls such
// as TextField and TextArea.
bool textInputHasFocus() {
  QObject* focus = QGuiApplication::focusObject();
  return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

ConversationActions::ConversationActions(QObject* parent) : QObject(parent) {}

QObject* ConversationActions::messagesSelectCubit() const { return select_; }
void ConversationActions::setMessagesSelectCubit(QObject* cubit) {
  // An object of another type becomes null here, which turns the actions on this holder off.
  select_ = qobject_cast<MessagesSelectCubit*>(cubit);
  Q_EMIT holdersChanged();
}
QObject* ConversationActions::messengerCubit() const { return messenger_; }
void ConversationActions::setMessengerCubit(QObject* cubit) {
  messenger_ = qobject_cast<MessengerCubit*>(cubit);
  Q_EMIT holdersChanged();
}

void ConversationActions::escape() {
  if (select_ && select_->isSelectMode()) cancelSelectMode();
  else unselectChat();
}

void ConversationActions::cancelSelectMode() { CancelSelectModeAction(select_.data()).invoke(); }
void ConversationActions::unselectChat() { UnselectChatAction(messenger_.data()).invoke(); }

void ConversationActions::nextUnreadTopic(int modifiers) {
  NextUnreadTopicAction action(textInputHasFocus, [this] { Q_EMIT openNextUnreadTopic(); });
  action.invoke(Qt::KeyboardModifiers(modifiers));
}

void ConversationActions::paste() { spawn(pasteNow(), "ConversationActions::paste"); }

QCoro::Task<> ConversationActions::pasteNow() {
  if (!paste_ && Container::instance().isRegistered<PasteCaptureService>()) {
    paste_ = Container::instance().get<PasteCaptureService>();
  }
  // A copy of its own, so the service stays alive through the capture even if the view goes or is
  // given another one.
  auto service = paste_;
  QPointer<ConversationActions> self(this);
  // The step is a coroutine that reads its captures from the closure, and the closure is stored in
  // the action. The action must therefore live until the step ends, which awaiting it below
  // ensures.
  ChatPasteAction action([service, self]() -> QCoro::Task<> {
    if (!service) co_return;
    auto capturing = service->captureNow();
    const QList<PasteCapture> captures = co_await std::move(capturing);
    for (const PasteCapture& capture : captures) {
      // Looked at before each capture, since the view may go during the wait or in a slot of the
      // signal before.
      if (!self) co_return;
      switch (capture.kind) {
        case PasteCapture::Kind::none:
          break;
        case PasteCapture::Kind::text:
          Q_EMIT self->textPasted(capture.text);
          break;
        case PasteCapture::Kind::image:
          Q_EMIT self->filePasted({{QStringLiteral("name"), capture.file.name},
                                   {QStringLiteral("size"), capture.file.size},
                                   {QStringLiteral("bytes"), capture.file.bytes.value_or(QByteArray())}},
                                  true);
          break;
        case PasteCapture::Kind::document:
          Q_EMIT self->filePasted({{QStringLiteral("name"), capture.file.name},
                                   {QStringLiteral("size"), capture.file.size},
                                   {QStringLiteral("path"), capture.file.path.value_or(QString())}},
                                  false);
          break;
      }
    }
  });
  auto running = action.invoke();
  co_await std::move(running);
}
