/*
 * Passes channel requests to the data source and, for channel creation, turns the answer or a
 * server error into its domain type. Both coroutines hold their own shared pointer, so the source
 * outlives a repository destroyed while a call is suspended.
 */
#include "data/channels/repositories_impl/channels_repository_impl.h"

#include "data/common/dto/server_exception_dto.h"

ChannelsRepositoryImpl::ChannelsRepositoryImpl(std::shared_ptr<ChannelsDataSource> dataSource)
    : dataSource_(std::move(dataSource)) {}

QCoro::Task<CreateChannelResponseEntity> ChannelsRepositoryImpl::createChannel(CreateChannelRequestEntity request) {
  auto source = dataSource_;
  try {
    auto task = source->createChannel(request.toDto());
    const auto answer = co_await std::move(task);
    co_return answer.toEntity();
  } catch (const ServerExceptionDto& error) {
    // Other exceptions leave the coroutine unchanged.
    throw error.toEntity();
  }
}

QCoro::Task<> ChannelsRepositoryImpl::updateTopicMuting(UpdateTopicMutingRequestEntity request) {
  auto source = dataSource_;
  auto task = source->updateTopicMuting(request.toDto());
  co_await std::move(task);
}
