/*
 * Abstract interface for creating a channel and changing a topic's muting. Requests come by value,
 * so an implementation written as a coroutine owns its copy across suspensions.
 */
#pragma once

#include "domain/channels/entities/channel_request_entities.h"
#include "domain/channels/entities/channel_response_entities.h"

#include <QCoro/QCoroTask>

class ChannelsRepository {
 public:
  // Virtual so that an implementation can be deleted through a pointer to this base.
  virtual ~ChannelsRepository() = default;

  // A refusal the server explains (e.g. "CHANNEL_ALREADY_EXISTS") throws ServerExceptionEntity.
  virtual QCoro::Task<CreateChannelResponseEntity> createChannel(CreateChannelRequestEntity request) = 0;
  virtual QCoro::Task<> updateTopicMuting(UpdateTopicMutingRequestEntity request) = 0;
};
