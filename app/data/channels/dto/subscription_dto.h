#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/channels/entities/subscription_entity.h"
#include "domain/channels/entities/subscription_value.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The server's subscription object; also the reader of subscription events.
struct SubscriptionDto {
  QString name;
  std::optional<QList<qint64>> subscribers;
  qint64 streamId = 0;
  QString description;
  QString color;
  bool isMuted = false;

  static SubscriptionDto fromJson(const JsonReader& json);
  SubscriptionEntity toEntity() const { return SubscriptionEntity{streamId, name, subscribers, description, color, isMuted}; }
};

// The answer of GET "/users/me/subscriptions".
struct SubscriptionsResponseDto {
  QString msg;
  QString result;
  QList<SubscriptionDto> subscriptions;

  static SubscriptionsResponseDto fromJson(const JsonReader& json);
  QList<SubscriptionEntity> toEntity() const;
};

// One property change of one subscription.
struct SubscriptionPropertyUpdateDto {
  qint64 streamId = 0;
  SubscriptionProperty property = SubscriptionProperty::isMuted;
  SubscriptionValue value = BoolSubscriptionValue{};

  static SubscriptionPropertyUpdateDto fromBool(qint64 streamId, SubscriptionProperty property, bool flag) {
    return SubscriptionPropertyUpdateDto{streamId, property, BoolSubscriptionValue{flag}};
  }

  // {"stream_id":12,"property":"is_muted","value":true}, keys in this order.
  QByteArray toJsonText() const;
};

// The body of POST "/users/me/subscriptions/properties".
struct UpdateSubscriptionSettingsRequestDto {
  QList<SubscriptionPropertyUpdateDto> updates;

  // The "subscription_data" text: the JSON array of the changes in order.
  QString toForm() const;
};

struct UpdateSubscriptionSettingsResponseDto : ResponseDto {
  static UpdateSubscriptionSettingsResponseDto fromJson(const JsonReader& json) {
    return UpdateSubscriptionSettingsResponseDto{ResponseDto::fromJson(json)};
  }
};

// Adds users to a channel known by name.
struct AddSubscribersToChannelDto {
  QString channelName;
  QList<qint64> userIds;

  // {"name": channel name}
  QJsonObject toSubscription() const { return QJsonObject{{QStringLiteral("name"), channelName}}; }
  // "[4,9]"
  QString principals() const;
};
