/*
 * Converts channel subscriptions between the chat server's JSON and the app's entities. Answers
 * come in through fromJson, which maps the array element by element, and toEntity hands them on in
 * the same order. Changes go the other way: an update writes itself as JSON text, and the request
 * joins these texts into one form value.
 */
#include "data/channels/dto/subscription_dto.h"

#include "core/network/json_body.h"
#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"

SubscriptionDto SubscriptionDto::fromJson(const JsonReader& json) {
  SubscriptionDto dto;
  dto.name = json.str(QStringLiteral("name"));
  // Without the key the member stays nullopt, so "not given" can be told from a channel with an
  // empty list.
  if (const auto subscribers = json.optArray(QStringLiteral("subscribers"))) dto.subscribers = wholeNumbers(*subscribers);
  dto.streamId = wholeNumber(json, QStringLiteral("stream_id"));
  dto.description = json.str(QStringLiteral("description"));
  dto.color = json.str(QStringLiteral("color"));
  dto.isMuted = json.boolean(QStringLiteral("is_muted"));
  return dto;
}

SubscriptionsResponseDto SubscriptionsResponseDto::fromJson(const JsonReader& json) {
  SubscriptionsResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.subscriptions = json.array(QStringLiteral("subscriptions")).map(&SubscriptionDto::fromJson);
  return dto;
}

QList<SubscriptionEntity> SubscriptionsResponseDto::toEntity() const {
  QList<SubscriptionEntity> out;
  out.reserve(subscriptions.size());
  for (const auto& subscription : subscriptions) out.append(subscription.toEntity());
  return out;
}

QByteArray SubscriptionPropertyUpdateDto::toJsonText() const {
  // Put together by hand because QJsonObject sorts its keys and would place property before
  // stream_id.
  return "{\"stream_id\":" + QByteArray::number(streamId) +
         ",\"property\":" + encodeJsonBody(subscriptionPropertyTable().toWire(property)) +
         ",\"value\":" + encodeJsonBody(value.toJson()) + '}';
}

QString UpdateSubscriptionSettingsRequestDto::toForm() const {
  QByteArrayList objects;
  objects.reserve(updates.size());
  for (const auto& update : updates) objects.append(update.toJsonText());
  // With no updates the text is "[]".
  return QString::fromUtf8('[' + objects.join(',') + ']');
}

QString AddSubscribersToChannelDto::principals() const {
  return idListText(userIds);
}
