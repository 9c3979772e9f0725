#pragma once

#include "core/network/cancel_token.h"
#include "core/network/http_client.h"
#include "domain/messages/entities/messages_request_entity.h"
#include "domain/messages/entities/messages_response_entity.h"
#include "domain/messages/entities/upload_file_entity.h"
#include "domain/users/entities/user_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

class MessagesRepository {
 public:
  virtual ~MessagesRepository() = default;

  // The page carries the id of the stored organization that answered, when there is one.
  virtual QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) = 0;
  // Always the raw Markdown.
  virtual QCoro::Task<SingleMessageResponseEntity> getMessageById(SingleMessageRequestEntity request) = 0;
  virtual QCoro::Task<> sendMessage(SendMessageRequestEntity request) = 0;
  virtual QCoro::Task<UpdateMessageResponseEntity> updateMessage(UpdateMessageRequestEntity request) = 0;
  virtual QCoro::Task<DeleteMessageResponseEntity> deleteMessage(DeleteMessageRequestEntity request) = 0;
  virtual QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestEntity request) = 0;
  virtual QCoro::Task<UpdateMessagesFlagsNarrowResponseEntity> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestEntity request) = 0;
  virtual QCoro::Task<EmojiReactionResponseEntity> addEmojiReaction(EmojiReactionRequestEntity request) = 0;
  virtual QCoro::Task<EmojiReactionResponseEntity> removeEmojiReaction(EmojiReactionRequestEntity request) = 0;
  // The users who read the message, in the order the users lookup gives them.
  virtual QCoro::Task<QList<UserEntity>> getMessageReaders(qint64 messageId) = 0;
  // onProgress gets (bytes sent, bytes in all).
  virtual QCoro::Task<UploadFileResponseEntity> uploadFile(UploadFileRequestEntity request,
                                                           std::shared_ptr<CancelToken> cancelToken,
                                                           ProgressCallback onProgress) = 0;
};
