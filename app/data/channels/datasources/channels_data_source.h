#pragma once

#include "data/channels/dto/channel_dto.h"
#include "data/channels/dto/topic_dto.h"

#include <QCoro/QCoroTask>

// Creating channels and setting topic policies on the chat server.
class ChannelsDataSource {
 public:
  virtual ~ChannelsDataSource() = default;

  // A refusal with a JSON body throws ServerExceptionDto.
  virtual QCoro::Task<CreateChannelResponseDto> createChannel(CreateChannelRequestDto request) = 0;
  virtual QCoro::Task<> updateTopicMuting(UpdateTopicMutingRequestDto request) = 0;
};
