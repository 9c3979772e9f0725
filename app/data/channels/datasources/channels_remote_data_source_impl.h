/*
 * Implements the channel data source over HTTP by handing each request to a ChannelsApiClient that
 * it builds from the given client and keeps in shared ownership for its running coroutines.
 */
#pragma once

#include "data/channels/api/channels_api_client.h"
#include "data/channels/datasources/channels_data_source.h"

#include <memory>

class HttpClient;

class ChannelsRemoteDataSourceImpl : public ChannelsDataSource {
 public:
  // `client`: the main HTTP client.
  explicit ChannelsRemoteDataSourceImpl(std::shared_ptr<HttpClient> client);

  QCoro::Task<CreateChannelResponseDto> createChannel(CreateChannelRequestDto request) override;
  QCoro::Task<> updateTopicMuting(UpdateTopicMutingRequestDto request) override;

 private:
  std::shared_ptr<ChannelsApiClient> api_;
};
