/*
 * Gives each messages operation its own small type, so code can depend on one operation rather
 * than on the whole repository. A template holds the shared repository and receives the operation
 * as a compile-time member pointer. The concrete classes only name the result type, the request
 * type and that pointer. File upload stands apart because it takes three arguments and the
 * template passes on exactly one. No use case keeps state besides the repository pointer, which
 * must not be null because it is dereferenced without a check.
 */
#pragma once

// One use case per messages operation; each forwards its call to the repository.

#include "domain/messages/repositories/messages_repository.h"

#include <memory>
#include <utility>

// The member pointer's type is spelled out from Result and Argument, so a repository method whose
// return or parameter type changes stops its use case from compiling.
template <class Result, class Argument, QCoro::Task<Result> (MessagesRepository::*Operation)(Argument)>
class MessagesUseCase {
 public:
  explicit MessagesUseCase(std::shared_ptr<MessagesRepository> repository) : repository_(std::move(repository)) {}
  // This is a plain function, not a coroutine: it hands back the repository's own task. That task
  // gets no share in repository_ from here, so something else must keep the repository alive while
  // the task runs.
  QCoro::Task<Result> call(Argument request) { return ((*repository_).*Operation)(std::move(request)); }

 private:
  std::shared_ptr<MessagesRepository> repository_;
};

// The using-declaration sits in the private part of the class, yet the constructor can be called
// from outside: an inherited constructor keeps the access it has in the base.
class GetMessagesUseCase
    : public MessagesUseCase<MessagesResponseEntity, MessagesRequestEntity, &MessagesRepository::getMessages> {
  using MessagesUseCase::MessagesUseCase;
};

class GetMessageByIdUseCase : public MessagesUseCase<SingleMessageResponseEntity, SingleMessageRequestEntity,
                                                     &MessagesRepository::getMessageById> {
  using MessagesUseCase::MessagesUseCase;
};

class SendMessageUseCase : public MessagesUseCase<void, SendMessageRequestEntity, &MessagesRepository::sendMessage> {
  using MessagesUseCase::MessagesUseCase;
};

class UpdateMessageUseCase : public MessagesUseCase<UpdateMessageResponseEntity, UpdateMessageRequestEntity,
                                                    &MessagesRepository::updateMessage> {
  using MessagesUseCase::MessagesUseCase;
};

class DeleteMessageUseCase : public MessagesUseCase<DeleteMessageResponseEntity, DeleteMessageRequestEntity,
                                                    &MessagesRepository::deleteMessage> {
  using MessagesUseCase::MessagesUseCase;
};

class UpdateMessagesFlagsUseCase
    : public MessagesUseCase<void, UpdateMessagesFlagsRequestEntity, &MessagesRepository::updateMessagesFlags> {
  using MessagesUseCase::MessagesUseCase;
};

class UpdateMessagesFlagsNarrowUseCase
    : public MessagesUseCase<UpdateMessagesFlagsNarrowResponseEntity, UpdateMessagesFlagsNarrowRequestEntity,
                             &MessagesRepository::updateMessagesFlagsNarrow> {
  using MessagesUseCase::MessagesUseCase;
};

class AddEmojiReactionUseCase : public MessagesUseCase<EmojiReactionResponseEntity, EmojiReactionRequestEntity,
                                                       &MessagesRepository::addEmojiReaction> {
  using MessagesUseCase::MessagesUseCase;
};

// Takes and returns the same types as AddEmojiReactionUseCase, so only the member pointer tells
// the two apart; swapping the pointers would still compile.
class RemoveEmojiReactionUseCase : public MessagesUseCase<EmojiReactionResponseEntity, EmojiReactionRequestEntity,
                                                          &MessagesRepository::removeEmojiReaction> {
  using MessagesUseCase::MessagesUseCase;
};

// The users who read a message, by its id.
class GetMessageReadersUseCase
    : public MessagesUseCase<QList<UserEntity>, qint64, &MessagesRepository::getMessageReaders> {
  using MessagesUseCase::MessagesUseCase;
};

class UploadFileUseCase {
 public:
  explicit UploadFileUseCase(std::shared_ptr<MessagesRepository> repository) : repository_(std::move(repository)) {}
  // onProgress gets (bytes sent, bytes in all).
  QCoro::Task<UploadFileResponseEntity> call(UploadFileRequestEntity request, std::shared_ptr<CancelToken> cancelToken,
                                             ProgressCallback onProgress) {
    return repository_->uploadFile(std::move(request), std::move(cancelToken), std::move(onProgress));
  }

 private:
  std::shared_ptr<MessagesRepository> repository_;
};
