/*
 * Runs requests on single messages through the injected use cases and leaves the cubit's own state
 * untouched. Each action exists as a coroutine for callers that wait, and the reaction and star
 * actions also as plain methods for views, which hand the coroutine to spawn(). The coroutines
 * differ in what they do with a failure: some pass it on, others log it and finish normally.
 */
#include "features/messages/messages_cubit.h"

#include "core/async/spawn.h"
#include "domain/messages/usecases/messages_use_cases.h"

#include <QDebug>

MessagesCubit::MessagesCubit(std::shared_ptr<GetMessagesUseCase> getMessages,
                             std::shared_ptr<AddEmojiReactionUseCase> addEmojiReaction,
                             std::shared_ptr<RemoveEmojiReactionUseCase> removeEmojiReaction,
                             std::shared_ptr<UpdateMessagesFlagsUseCase> updateMessagesFlags,
                             std::shared_ptr<DeleteMessageUseCase> deleteMessage,
                             std::shared_ptr<GetMessageByIdUseCase> getMessageById, QObject* parent)
    : Cubit<MessagesState>(MessagesState{}, parent),
      getMessages_(std::move(getMessages)),
      addEmojiReaction_(std::move(addEmojiReaction)),
      removeEmojiReaction_(std::move(removeEmojiReaction)),
      updateMessagesFlags_(std::move(updateMessagesFlags)),
      deleteMessage_(std::move(deleteMessage)),
      getMessageById_(std::move(getMessageById)) {}

MessagesCubit::~MessagesCubit() { close(); }

QCoro::Task<MessageEntity> MessagesCubit::getMessageById(qint64 messageId) {
  // The coroutine may outlive the cubit, so it holds its own reference to the use case and touches
  // no member after the co_await. The other requests here follow the same pattern.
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
  // Asks for the Markdown source instead of rendered HTML.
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

// The name is taken by value because a coroutine keeps only its own copies of arguments; a
// reference could dangle once the caller returns.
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
    // The exception ends here, so a waiting caller cannot tell a failed removal from a successful
    // one.
    qDebug() << "removeEmojiReaction failed:" << e.what();
  }
}

// Serves both directions of the star: the message id goes out as a one-element list, with the
// operation picked by the add argument. As with removing a reaction, a failure is not passed on.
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

// Hands back the inner task without being a coroutine itself; the request is already under way
// when the caller gets it.
QCoro::Task<> MessagesCubit::addStarredFlag(qint64 messageId) { return changeStar(messageId, true); }
QCoro::Task<> MessagesCubit::removeStarredFlag(qint64 messageId) { return changeStar(messageId, false); }

// The referenced name is copied into the coroutine's parameter during this call, so the view's
// string may go away afterwards.
void MessagesCubit::addReaction(qint64 messageId, const QString& emojiName) {
  spawn(addEmojiReaction(messageId, emojiName), "MessagesCubit::addEmojiReaction");
}

void MessagesCubit::removeReaction(qint64 messageId, const QString& emojiName) {
  spawn(removeEmojiReaction(messageId, emojiName), "MessagesCubit::removeEmojiReaction");
}

void MessagesCubit::setStarred(qint64 messageId, bool starred) {
  spawn(changeStar(messageId, starred), "MessagesCubit::setStarred");
}
