/*
 * Implements the domain's channel operations on a shared data source, converting request entities
 * to wire records and the answer to a channel creation back to an entity.
 */
#pragma once

#include "data/channels/datasources/channels_data_source.h"
#include "domain/channels/repositories/channels_repository.h"

#include <memory>

class ChannelsRepositoryImpl : public ChannelsRepository {
 public:
  explicit ChannelsRepositoryImpl(std::shared_ptr<ChannelsDataSource> dataSource);

  QCoro::Task<CreateChannelResponseEntity> createChannel(CreateChannelRequestEntity request) override;
  QCoro::Task<> updateTopicMuting(UpdateTopicMutingRequestEntity request) override;

 private:
  std::shared_ptr<ChannelsDataSource> dataSource_;
};
