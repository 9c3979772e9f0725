#include "features/messenger/messenger_cubit.h"

#include "core/config/app_constants.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>

MessengerCubit::MessengerCubit(std::shared_ptr<GetMessagesUseCase> getMessages,
                               std::shared_ptr<MultiPollingService> multiPollingService, QObject* parent)
    : Cubit<MessengerState>(MessengerState{}, parent),
      getMessages_(std::move(getMessages)),
      multiPollingService_(std::move(multiPollingService)),
      organizationId_(AppConstants::selectedOrganizationId.value_or(-1)) {
  messageSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::messageEventsStream, this,
                                 [this](const std::shared_ptr<const MessageEventEntity>& event) { onMessage(event); });
}

QList<ChatEntity> MessengerCubit::withMessage(const MessageEntity& message) const {
  QList<ChatEntity> chats = state().chats;
  qsizetype index = -1;
  for (qsizetype i = 0; i < chats.size(); ++i) {
    if (chats[i].chatId == message.recipientId) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    chats.prepend(ChatEntity::createChatFromMessage(message));
  } else {
    ChatEntity updated = chats.takeAt(index).updateLastMessage(message, false);
    chats.prepend(std::move(updated));
  }
  return chats;
}

void MessengerCubit::onMessage(const std::shared_ptr<const MessageEventEntity>& event) {
  if (event->organizationId != organizationId_) return;
  MessengerState next = state();
  next.chats = withMessage(event->message);
  emitState(std::move(next));
}

void MessengerCubit::selectChat(const ChatEntity& chat, std::optional<QString> selectedTopic,
                                std::optional<qint64> focusedMessageId) {
  MessengerState next = state();
  next.selectedChat = chat;
  next.selectedTopic = std::move(selectedTopic);
  next.focusedMessageId = focusedMessageId;
  emitState(std::move(next));
}

void MessengerCubit::openChatFromMessage(const MessageEntity& message) {
  MessengerState next = state();
  const auto existing = std::find_if(next.chats.cbegin(), next.chats.cend(),
                                     [&](const ChatEntity& chat) { return chat.chatId == message.recipientId; });
  ChatEntity chat;
  if (existing != next.chats.cend()) {
    chat = *existing;
  } else {
    next.chats = withMessage(message);
    chat = next.chats.first();
  }
  next.selectedChat = chat;
  next.selectedTopic = message.subject;
  next.focusedMessageId.reset();
  emitState(std::move(next));
}

QCoro::Task<> MessengerCubit::addChannelById(qint64 channelId) {
  const auto listed = [&](const MessengerState& s) {
    return std::any_of(s.chats.cbegin(), s.chats.cend(),
                       [&](const ChatEntity& chat) { return chat.channelId == channelId; });
  };
  if (listed(state())) co_return;
  QPointer<MessengerCubit> self(this);
  auto useCase = getMessages_;
  try {
    MessagesRequestEntity request;
    request.anchor = MessageAnchor::newest();
    request.narrow = QList<MessageNarrowEntity>{{NarrowOperator::channel, channelId}};
    request.numBefore = 1;
    request.numAfter = 0;
    auto task = useCase->call(request);
    MessagesResponseEntity page = co_await std::move(task);
    if (!self || page.messages.isEmpty() || listed(self->state())) co_return;
    MessengerState next = self->state();
    next.chats.append(ChatEntity::createChatFromMessage(page.messages.last()));
    // Latest activity first.
    std::stable_sort(next.chats.begin(), next.chats.end(), [](const ChatEntity& a, const ChatEntity& b) {
      if (a.lastMessageDate != b.lastMessageDate) return a.lastMessageDate > b.lastMessageDate;
      return a.lastMessageId > b.lastMessageId;
    });
    self->emitState(std::move(next));
  } catch (const std::exception& e) {
    qDebug() << "addChannelById failed:" << e.what();
  }
}

void MessengerCubit::close() {
  disconnect(messageSubscription_);
  Cubit<MessengerState>::close();
}
