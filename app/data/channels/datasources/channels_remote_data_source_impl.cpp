/*
 * Unpacks request objects into plain arguments for the API client and awaits its answers. The
 * subscriber ids become one text and the visibility policy a number on the way.
 */
#include "data/channels/datasources/channels_remote_data_source_impl.h"

#include "core/network/http_client.h"
#include "data/common/dto/server_exception_dto.h"
#include "data/users/dto/id_list_text.h"

ChannelsRemoteDataSourceImpl::ChannelsRemoteDataSourceImpl(std::shared_ptr<HttpClient> client)
    : api_(std::make_shared<ChannelsApiClient>(std::move(client))) {}

QCoro::Task<CreateChannelResponseDto> ChannelsRemoteDataSourceImpl::createChannel(CreateChannelRequestDto request) {
  auto api = api_;
  try {
    auto task = api->createChannel(request.name, idListText(request.subscribers), request.description,
                                   request.announce, request.inviteOnly);
    // Awaited inside the try block, because a failed request throws here and not where the task is
    // made.
    co_return co_await std::move(task);
  } catch (const HttpException& error) {
    throwServerExceptionDto(error);
  }
}

// HTTP errors are not converted here and reach the caller as they are.
QCoro::Task<> ChannelsRemoteDataSourceImpl::updateTopicMuting(UpdateTopicMutingRequestDto request) {
  auto api = api_;
  auto task = api->changeTopicVisibilityPolicy(request.streamId, request.topicName,
                                               topicVisibilityPolicyValue(request.visibilityPolicy));
  co_await std::move(task);
}
