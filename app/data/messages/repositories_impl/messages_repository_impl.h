/*
 * Declares the messages repository that works on three shared data sources: messages, remote users
 * and locally stored organizations. Callers reach it through the domain interface it overrides,
 * and its methods take domain entities and give them back, so DTOs stay behind it.
 */
#pragma once

#include "domain/messages/repositories/messages_repository.h"

#include <memory>

/* Forward declarations are enough for shared_ptr members and parameters; the source file includes
   the full types to call them. */
class MessagesDataSource;
class OrganizationsLocalDataSource;
class UsersRemoteDataSource;

class MessagesRepositoryImpl : public MessagesRepository {
 public:
  MessagesRepositoryImpl(std::shared_ptr<MessagesDataSource> dataSource,
                         std::shared_ptr<UsersRemoteDataSource> usersDataSource,
                         std::shared_ptr<OrganizationsLocalDataSource> organizationsDataSource);

  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override;
  QCoro::Task<SingleMessageResponseEntity> getMessageById(SingleMessageRequestEntity request) override;
  QCoro::Task<> sendMessage(SendMessageRequestEntity request) override;
  QCoro::Task<UpdateMessageResponseEntity> updateMessage(UpdateMessageRequestEntity request) override;
  QCoro::Task<DeleteMessageResponseEntity> deleteMessage(DeleteMessageRequestEntity request) override;
  QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestEntity request) override;
  QCoro::Task<UpdateMessagesFlagsNarrowResponseEntity> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestEntity request) override;
  QCoro::Task<EmojiReactionResponseEntity> addEmojiReaction(EmojiReactionRequestEntity request) override;
  QCoro::Task<EmojiReactionResponseEntity> removeEmojiReaction(EmojiReactionRequestEntity request) override;
  QCoro::Task<QList<UserEntity>> getMessageReaders(qint64 messageId) override;
  /* The token and the callback are handed on to the data source and not kept in this object. */
  QCoro::Task<UploadFileResponseEntity> uploadFile(UploadFileRequestEntity request,
                                                   std::shared_ptr<CancelToken> cancelToken,
                                                   ProgressCallback onProgress) override;

 private:
  /* Shared, because a coroutine under way holds its own copy of the sources it uses and may
     outlast the repository's reference. */
  std::shared_ptr<MessagesDataSource> dataSource_;
  std::shared_ptr<UsersRemoteDataSource> usersDataSource_;
  std::shared_ptr<OrganizationsLocalDataSource> organizationsDataSource_;
};
