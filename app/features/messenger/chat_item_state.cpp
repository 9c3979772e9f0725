/*
 * Keeps the view state of one chat row and turns its taps into calls on the ChatListController.
 * The row stores only the chat's id and looks the entity up anew for each action; a tap or pin on
 * a chat that is not found does nothing. Requests run as spawned coroutines that hold the row
 * through a QPointer, because the row can be destroyed before the answer arrives.
 */
#include "features/messenger/chat_item_state.h"

#include "core/async/spawn.h"
#include "features/messenger/chat_list_controller.h"

ChatItemState::ChatItemState(QObject* parent) : QObject(parent) {}

void ChatItemState::setController(ChatListController* controller) {
  if (controller_ == controller) return;
  // Otherwise the former controller's cleared selection would still fold this row.
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  if (controller_) {
    connect(controller_, &ChatListController::selectionCleared, this, [this] { setExpanded(false); });
  }
  Q_EMIT controllerChanged();
}

void ChatItemState::setChatId(double chatId) {
  // QML numbers are doubles, so the id is converted before it is compared; whole numbers are exact
  // up to 2^53.
  if (chatId_ == qint64(chatId)) return;
  chatId_ = qint64(chatId);
  Q_EMIT chatIdChanged();
}

void ChatItemState::setShowAllTopics(bool value) {
  if (showAllTopics_ == value) return;
  showAllTopics_ = value;
  Q_EMIT showAllTopicsChanged();
}

void ChatItemState::setExpanded(bool value) {
  if (isExpanded_ == value) return;
  isExpanded_ = value;
  Q_EMIT isExpandedChanged();
}

void ChatItemState::setPinLoading(bool value) {
  if (isPinLoading_ == value) return;
  isPinLoading_ = value;
  Q_EMIT isPinLoadingChanged();
}

void ChatItemState::tap(bool wide) {
  const ChatEntity* chat = controller_ ? controller_->chat(chatId_) : nullptr;
  if (!chat) return;
  if (chat->type != ChatType::channel || !chat->channelId) {
    Q_EMIT tapped();
    return;
  }
  const qint64 channelId = *chat->channelId;
  if (!wide) {
    // The narrow layout does not wait for the topics: tapped follows at once.
    controller_->loadTopics(channelId);
    Q_EMIT tapped();
    return;
  }
  setExpanded(!isExpanded_);
  if (!isExpanded_) return;
  spawn(
      [](QPointer<ChatItemState> self, QPointer<ChatListController> controller,
         qint64 channelId) -> QCoro::Task<> {
        auto task = controller->getChannelTopics(channelId);
        co_await std::move(task);
        // Reached only when the topics have loaded; an exception from the request skips the
        // signal.
        if (self) Q_EMIT self->tapped();
      }(this, controller_, channelId),
      "channel row tap");
}

void ChatItemState::toggleExpanded() {
  setExpanded(!isExpanded_);
  if (!isExpanded_ || !controller_) return;
  const ChatEntity* chat = controller_->chat(chatId_);
  if (!chat || !chat->channelId) return;
  // Topics already present are not requested again, unlike in tap, which asks each time it unfolds
  // a channel.
  if (!chat->topics || chat->topics->isEmpty()) {
    spawn(controller_->getChannelTopics(*chat->channelId), "channel topics");
  }
}

void ChatItemState::togglePin() {
  const ChatEntity* chat = controller_ ? controller_->chat(chatId_) : nullptr;
  if (!chat) return;
  setPinLoading(true);
  spawn(
      [](QPointer<ChatItemState> self, QPointer<ChatListController> controller, qint64 chatId,
         bool pinned) -> QCoro::Task<> {
        try {
          auto task = controller->setPinned(chatId, !pinned);
          co_await std::move(task);
        } catch (...) {
          // The row's loading state must end on failure too; the rethrow then leaves the error to
          // spawn.
          if (self) self->setPinLoading(false);
          throw;
        }
        if (self) self->setPinLoading(false);
      }(this, controller_, chatId_, chat->isPinned),
      "toggle pin");
}
