/*
 * Connects the domain's message operations to the data sources. A request entity is turned into a
 * DTO by toDto, the messages data source carries it out, and the answer's toEntity gives the
 * domain form. Two methods need a second source: getMessages finds the local organization id for
 * the page's base URL, and getMessageReaders exchanges user ids for users. The coroutines copy the
 * shared pointers they need into locals before their first suspension, so their later steps do not
 * touch this object. No exception is caught here, so a failed step ends the operation for the
 * caller.
 */
#include "data/messages/repositories_impl/messages_repository_impl.h"

#include "core/utils/conversions.h"
#include "data/messages/datasources/messages_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/users/datasources/users_remote_data_source.h"

// Tasks are started into named variables before they are awaited: GCC 12 may destroy a
// temporary of a co_await expression twice.

MessagesRepositoryImpl::MessagesRepositoryImpl(std::shared_ptr<MessagesDataSource> dataSource,
                                               std::shared_ptr<UsersRemoteDataSource> usersDataSource,
                                               std::shared_ptr<OrganizationsLocalDataSource> organizationsDataSource)
    : dataSource_(std::move(dataSource)),
      usersDataSource_(std::move(usersDataSource)),
      organizationsDataSource_(std::move(organizationsDataSource)) {}

// The organization lookup has to follow the fetch, because the base URL it searches for comes from
// the page itself. It is a database lookup by the stored spelling, not another form of the same
// address.
QCoro::Task<MessagesResponseEntity> MessagesRepositoryImpl::getMessages(MessagesRequestEntity request) {
  auto dataSource = dataSource_;
  // Copied now although it is first used after an await: the frame then owns it, and the member is
  // not read once the coroutine has been suspended.
  auto organizations = organizationsDataSource_;
  auto running = dataSource->getMessages(request.toDto());
  const MessagesResponseDto page = co_await std::move(running);
  auto lookingUp = organizations->getOrganizationIdByBaseUrl(extractOrganizationBaseUrl(page.baseUrl));
  const std::optional<qint64> organizationId = co_await std::move(lookingUp);
  // With no stored organization under that address the id is nullopt, and the page is still
  // converted and returned.
  co_return page.toEntity(organizationId);
}

QCoro::Task<SingleMessageResponseEntity> MessagesRepositoryImpl::getMessageById(SingleMessageRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->getMessageById(request.toDto());
  const SingleMessageResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

// A plain function, not a coroutine: it returns the data source's own task. An exception from
// toDto would therefore leave at the call itself rather than when the task is awaited.
QCoro::Task<> MessagesRepositoryImpl::sendMessage(SendMessageRequestEntity request) {
  return dataSource_->sendMessage(request.toDto());
}

QCoro::Task<UpdateMessageResponseEntity> MessagesRepositoryImpl::updateMessage(UpdateMessageRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->updateMessage(request.toDto());
  const UpdateMessageResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

QCoro::Task<DeleteMessageResponseEntity> MessagesRepositoryImpl::deleteMessage(DeleteMessageRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->deleteMessage(request.toDto());
  const DeleteMessageResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

// Passes the data source's task straight on, as sendMessage does, since there is no answer to
// convert.
QCoro::Task<> MessagesRepositoryImpl::updateMessagesFlags(UpdateMessagesFlagsRequestEntity request) {
  return dataSource_->updateMessagesFlags(request.toDto());
}

QCoro::Task<UpdateMessagesFlagsNarrowResponseEntity> MessagesRepositoryImpl::updateMessagesFlagsNarrow(
    UpdateMessagesFlagsNarrowRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->updateMessagesFlagsNarrow(request.toDto());
  const UpdateMessagesFlagsNarrowResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

QCoro::Task<EmojiReactionResponseEntity> MessagesRepositoryImpl::addEmojiReaction(EmojiReactionRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->addEmojiReaction(request.toDto());
  const EmojiReactionResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

QCoro::Task<EmojiReactionResponseEntity> MessagesRepositoryImpl::removeEmojiReaction(
    EmojiReactionRequestEntity request) {
  auto dataSource = dataSource_;
  auto running = dataSource->removeEmojiReaction(request.toDto());
  const EmojiReactionResponseDto answer = co_await std::move(running);
  co_return answer.toEntity();
}

// Runs two reads in sequence, as the second needs the ids from the first. If either fails, the
// caller gets the exception and no partial list.
QCoro::Task<QList<UserEntity>> MessagesRepositoryImpl::getMessageReaders(qint64 messageId) {
  auto dataSource = dataSource_;
  auto users = usersDataSource_;
  auto reading = dataSource->getMessageReaders(messageId);
  const MessageReadersResponse readers = co_await std::move(reading);
  // The ids are passed on as they came, so an empty list still leads to a users request.
  auto lookingUp = users->getUsers(UsersRequestDto{readers.userIds});
  const UsersResponseDto answer = co_await std::move(lookingUp);
  co_return answer.toEntity();
}

QCoro::Task<UploadFileResponseEntity> MessagesRepositoryImpl::uploadFile(UploadFileRequestEntity request,
                                                                         std::shared_ptr<CancelToken> cancelToken,
                                                                         ProgressCallback onProgress) {
  auto dataSource = dataSource_;
  // The token and the callback are moved into the call and must not be used below this line.
  auto uploading = dataSource->uploadFile(request.toDto(), std::move(cancelToken), std::move(onProgress));
  const UploadFileResponseDto answer = co_await std::move(uploading);
  // The entity's filename is empty when the server's answer had none.
  co_return answer.toEntity();
}
