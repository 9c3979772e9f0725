#include "features/messages/messages_cubit.h"

#include "core/async/spawn.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "services/real_time/real_time_service.h"

#include <QDebug>

MessagesCubit::MessagesCubit(std::shared_ptr<RealTimeService> realTimeService,
                             std::shared_ptr<GetMessagesUseCase> getMessages,
                             std::shared_ptr<AddEmojiReactionUseCase> addEmojiReaction,
                             std::shared_ptr<RemoveEmojiReactionUseCase> removeEmojiReaction,
                             std::shared_ptr<UpdateMessagesFlagsUseCase> updateMessagesFlags,
                             std::shared_ptr<DeleteMessageUseCase> deleteMessage,
                             std::shared_ptr<GetMessageByIdUseCase> getMessageById, QObject* parent)
    : Cubit<MessagesState>(MessagesState{}, parent),
      realTimeService_(std::move(realTimeService)),
      getMessages_(std::move(getMessages)),
      addEmojiReaction_(std::move(addEmojiReaction)),
      removeEmojiReaction_(std::move(removeEmojiReaction)),
      updateMessagesFlags_(std::move(updateMessagesFlags)),
      deleteMessage_(std::move(deleteMessage)),
      getMessageById_(std::move(getMessageById)) {
  if (realTimeService_) {
    RealTimeService* hub = realTimeService_.get();
    messagesEventsSubscription_ =
        connect(hub, &RealTimeService::messageEventsStream, this, &MessagesCubit::onMessageEvent);
    messageFlagsSubscription_ =
        connect(hub, &RealTimeService::messageFlagsEventsStream, this, &MessagesCubit::onMessageFlagsEvent);
    deleteMessageEventsSubscription_ =
        connect(hub, &RealTimeService::deleteMessageEventsStream, this, &MessagesCubit::onDeleteMessageEvent);
  }
}

MessagesCubit::~MessagesCubit() { close(); }

void MessagesCubit::close() {
  disconnect(messagesEventsSubscription_);
  disconnect(messageFlagsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  CubitBase::close();
}

QCoro::Task<MessageEntity> MessagesCubit::getMessageById(qint64 messageId) {
  auto useCase = getMessageById_;
  try {
    SingleMessageRequestEntity request{messageId, false};
    auto task = useCase->call(request);
    SingleMessageResponseEntity response = co_await std::move(task);
    co_return std::move(response.message);
  } catch (const std::exception& e) {
    qDebug() << "getMessageById failed:" << e.what();
    throw;
  }
}

QCoro::Task<QList<MessageEntity>> MessagesCubit::getMessagesListByIds(QList<qint64> messageIds) {
  auto useCase = getMessages_;
  // By ids alone: the server refuses counts or an anchor beside "message_ids".
  MessagesRequestEntity request;
  request.applyMarkdown = false;
  request.includeAnchor = true;
  request.messageIds = std::move(messageIds);
  auto task = useCase->call(std::move(request));
  MessagesResponseEntity response = co_await std::move(task);
  co_return std::move(response.messages);
}

QCoro::Task<> MessagesCubit::deleteMessage(qint64 messageId) {
  auto useCase = deleteMessage_;
  try {
    DeleteMessageRequestEntity request{messageId};
    auto task = useCase->call(request);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "deleteMessage failed:" << e.what();
    throw;
  }
}

QCoro::Task<> MessagesCubit::addEmojiReaction(qint64 messageId, QString emojiName) {
  auto useCase = addEmojiReaction_;
  EmojiReactionRequestEntity request{messageId, std::move(emojiName)};
  auto task = useCase->call(std::move(request));
  co_await std::move(task);
}

QCoro::Task<> MessagesCubit::removeEmojiReaction(qint64 messageId, QString emojiName) {
  auto useCase = removeEmojiReaction_;
  try {
    EmojiReactionRequestEntity request{messageId, std::move(emojiName)};
    auto task = useCase->call(std::move(request));
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "removeEmojiReaction failed:" << e.what();
  }
}

QCoro::Task<> MessagesCubit::changeStar(qint64 messageId, bool add) {
  auto useCase = updateMessagesFlags_;
  try {
    UpdateMessagesFlagsRequestEntity request{{messageId}, add ? UpdateMessageFlagsOp::add : UpdateMessageFlagsOp::remove,
                                             MessageFlag::starred};
    auto task = useCase->call(std::move(request));
    co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "starred flag change failed:" << e.what();
  }
}

QCoro::Task<> MessagesCubit::addStarredFlag(qint64 messageId) { return changeStar(messageId, true); }
QCoro::Task<> MessagesCubit::removeStarredFlag(qint64 messageId) { return changeStar(messageId, false); }

void MessagesCubit::addReaction(qint64 messageId, const QString& emojiName) {
  spawn(addEmojiReaction(messageId, emojiName), "MessagesCubit::addEmojiReaction");
}

void MessagesCubit::removeReaction(qint64 messageId, const QString& emojiName) {
  spawn(removeEmojiReaction(messageId, emojiName), "MessagesCubit::removeEmojiReaction");
}

void MessagesCubit::setStarred(qint64 messageId, bool starred) {
  spawn(changeStar(messageId, starred), "MessagesCubit::setStarred");
}

// The hub is never fed; if it is, the list is kept like a conversation's.
void MessagesCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  MessageEntity message = event->message;
  message.flags = event->flags;
  QList<MessageEntity> messages = state().messages;
  messages.append(std::move(message));
  emitState(state().copyWith(std::move(messages)));
}

void MessagesCubit::onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  const QString flag = messageFlagTable().toWire(event->flag);
  QList<MessageEntity> messages = state().messages;
  for (MessageEntity& message : messages) {
    if (!event->all && !event->messages.contains(message.id)) continue;
    QStringList flags = message.flags.value_or(QStringList());
    if (event->op == UpdateMessageFlagsOp::add) {
      if (!flags.contains(flag)) flags.append(flag);
    } else {
      flags.removeAll(flag);
    }
    message.flags = flags;
  }
  emitState(state().copyWith(std::move(messages)));
}

void MessagesCubit::onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  QList<MessageEntity> messages = state().messages;
  messages.removeIf([&](const MessageEntity& m) { return m.id == event->messageId; });
  emitState(state().copyWith(std::move(messages)));
}
