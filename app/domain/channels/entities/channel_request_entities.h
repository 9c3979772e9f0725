/*
 * Holds the requests the domain makes about channels and turns them into the data layer's DTOs.
 * The request types are plain values whose toDto() copies the fields without checking them.
 * Subscription changes take one step more: each update first makes its own list of property
 * changes, which the request then joins. Because DTOs are mostly filled by position, a reordered
 * DTO field has to be followed here.
 */
#pragma once

#include "data/channels/dto/channel_dto.h"
#include "data/channels/dto/subscription_dto.h"
#include "data/channels/dto/topic_dto.h"
#include "domain/channels/entities/topic_visibility_policy.h"

#include <QList>
#include <QString>

#include <optional>

// A change of one subscription; only the muted mark is ever sent.
struct SubscriptionUpdateEntity {
  qint64 streamId = 0;
  bool isMuted = false;

  // Exactly one change: the property "is_muted" with the flag.
  QList<SubscriptionPropertyUpdateDto> toDtoList() const {
    return {SubscriptionPropertyUpdateDto::fromBool(streamId, SubscriptionProperty::isMuted, isMuted)};
  }
};

struct UpdateSubscriptionRequestEntity {
  QList<SubscriptionUpdateEntity> updates;

  UpdateSubscriptionSettingsRequestDto toDto() const {
    UpdateSubscriptionSettingsRequestDto dto;
    // This append joins a whole list onto the end, so the updates keep their order: two channels
    // give two property changes, and no updates give an empty list.
    for (const auto& update : updates) dto.updates.append(update.toDtoList());
    return dto;
  }
};

struct AddSubscribersToChannelEntity {
  QString channelName;
  QList<qint64> userIds;

  // The channel is given by name here, not by id as in the two requests below.
  AddSubscribersToChannelDto toDto() const { return AddSubscribersToChannelDto{channelName, userIds}; }
};

struct ChannelByIdRequestEntity {
  qint64 channelId = 0;

  ChannelByIdRequestDto toDto() const { return ChannelByIdRequestDto{channelId}; }
};

struct ChannelMembersRequestEntity {
  qint64 channelId = 0;

  ChannelMembersRequestDto toDto() const { return ChannelMembersRequestDto{channelId}; }
};

struct CreateChannelRequestEntity {
  QString name;
  std::optional<QString> description;
  QList<qint64> subscribers;
  bool announce = false;
  bool inviteOnly = false;

  CreateChannelRequestDto toDto() const {
    // The DTO takes the subscribers before the description, unlike the field order above. The last
    // two are both flags, so swapping them would compile unnoticed.
    return CreateChannelRequestDto{name, subscribers, description, announce, inviteOnly};
  }
};

struct UpdateTopicMutingRequestEntity {
  qint64 streamId = 0;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;

  UpdateTopicMutingRequestDto toDto() const { return UpdateTopicMutingRequestDto{streamId, topicName, visibilityPolicy}; }
};
