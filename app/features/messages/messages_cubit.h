#pragma once

#include "core/state/cubit.h"
#include "features/messages/messages_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AddEmojiReactionUseCase;
class DeleteMessageUseCase;
class GetMessageByIdUseCase;
class GetMessagesUseCase;
class RemoveEmojiReactionUseCase;
class UpdateMessagesFlagsUseCase;

// Actions on single messages that belong to no one conversation: loading
// messages as raw Markdown, deleting, reactions and the star. None of them
// changes the state: the conversations see the result in the server's events.
class MessagesCubit : public Cubit<MessagesState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  MessagesCubit(std::shared_ptr<GetMessagesUseCase> getMessages,
                std::shared_ptr<AddEmojiReactionUseCase> addEmojiReaction,
                std::shared_ptr<RemoveEmojiReactionUseCase> removeEmojiReaction,
                std::shared_ptr<UpdateMessagesFlagsUseCase> updateMessagesFlags,
                std::shared_ptr<DeleteMessageUseCase> deleteMessage,
                std::shared_ptr<GetMessageByIdUseCase> getMessageById, QObject* parent = nullptr);
  ~MessagesCubit() override;

  // The message with its raw Markdown; a failure is logged and rethrown.
  QCoro::Task<MessageEntity> getMessageById(qint64 messageId);
  // The messages with their raw Markdown, in the server's order, in one request;
  // a failure reaches the caller.
  QCoro::Task<QList<MessageEntity>> getMessagesListByIds(QList<qint64> messageIds);
  // A failure is logged and rethrown.
  QCoro::Task<> deleteMessage(qint64 messageId);
  // A failure reaches the caller.
  QCoro::Task<> addEmojiReaction(qint64 messageId, QString emojiName);
  // These three never fail: a failure is only logged.
  QCoro::Task<> removeEmojiReaction(qint64 messageId, QString emojiName);
  QCoro::Task<> addStarredFlag(qint64 messageId);
  QCoro::Task<> removeStarredFlag(qint64 messageId);

  // Views: run without waiting; failures are logged.
  Q_INVOKABLE void addReaction(qint64 messageId, const QString& emojiName);
  Q_INVOKABLE void removeReaction(qint64 messageId, const QString& emojiName);
  Q_INVOKABLE void setStarred(qint64 messageId, bool starred);

 private:
  QCoro::Task<> changeStar(qint64 messageId, bool add);

  std::shared_ptr<GetMessagesUseCase> getMessages_;
  std::shared_ptr<AddEmojiReactionUseCase> addEmojiReaction_;
  std::shared_ptr<RemoveEmojiReactionUseCase> removeEmojiReaction_;
  std::shared_ptr<UpdateMessagesFlagsUseCase> updateMessagesFlags_;
  std::shared_ptr<DeleteMessageUseCase> deleteMessage_;
  std::shared_ptr<GetMessageByIdUseCase> getMessageById_;
};
