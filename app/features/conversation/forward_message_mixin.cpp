/*
 * Gathers what the forward dialog needs and shows it. The call from QML turns loosely typed
 * arguments into optionals and starts a coroutine, which runs the caller's callback, collects the
 * shared holders and the current selection, and waits until the dialog closes. The callback runs
 * before the selection is read, so changes it makes there are seen by the dialog.
 */
#include "features/conversation/forward_message_mixin.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "features/app/app_holders.h"
#include "features/forward_message/forward_message_cubit.h"
#include "features/forward_message/forward_message_dialog_state.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"

#include <QPointer>
#include <QQuickItem>

QCoro::Task<> ForwardMessageMixin::onForward(QQuickItem* context, std::function<void()> beforeOpen,
                                             std::optional<qint64> messageId, std::optional<QString> selectedText) {
  QPointer<QQuickItem> view(context);
  if (beforeOpen) beforeOpen();
  // The callback may have closed or destroyed the view, which is why it is held weakly and checked
  // only after the call. Without a window there is nothing to open the dialog over.
  if (!view || !view->window()) co_return;

  AppHolders* holders = AppHolders::instance();
  Container& container = Container::instance();
  ForwardMessageDialogState::Holders given;
  given.messenger = holders->shared<MessengerCubit>();
  given.messages = holders->shared<MessagesCubit>();
  given.select = holders->shared<MessagesSelectCubit>();
  if (container.isRegistered<ForwardMessageCubit>()) given.forward = container.get<ForwardMessageCubit>();
  if (container.isRegistered<OpenChatMixin>()) given.opener = container.get<OpenChatMixin>();
  QList<MessageEntity> selected;
  // Read before the holders are moved into the dialog state below, which would leave given.select
  // empty.
  if (given.select) selected = given.select->state().selectedMessages;

  // A message row may be recycled or dropped while the dialog is open: the dialog lives in the window.
  QQuickItem* host = lastingDialogHost(view.data());
  auto* state = new ForwardMessageDialogState(std::move(given), messageId, std::move(selected),
                                              std::move(selectedText), host);
  co_await showStateDialog(host,
                           tavrelViewUrl(QStringLiteral("features/forward_message/view/ForwardMessageDialog.qml")), state);
}

void ForwardMessageMixin::forward(QQuickItem* context, const QJSValue& beforeOpen, const QVariant& messageId,
                                  const QVariant& selectedText) {
  std::function<void()> first;
  if (beforeOpen.isCallable()) {
    first = [beforeOpen]() mutable { beforeOpen.call(); };
  }
  std::optional<qint64> id;
  // Undefined, null and negative values mean no single message: -1 gives nullopt, while 0 is
  // passed on as an id.
  if (messageId.isValid() && !messageId.isNull() && messageId.toLongLong() >= 0) id = messageId.toLongLong();
  std::optional<QString> text;
  if (selectedText.isValid() && !selectedText.isNull() && !selectedText.toString().isEmpty()) {
    text = selectedText.toString();
  }
  spawn(onForward(context, std::move(first), id, std::move(text)), "ForwardMessageMixin::onForward");
}
