#pragma once

#include "domain/notifications/entities/push_message_kind.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The payload of a push notification, read leniently: it never fails.
struct PushNotificationTapPayloadEntity {
  qint64 organizationId = -1;
  PushMessageKind kind = PushMessageKind::unknown;
  std::optional<qint64> messageId{};
  std::optional<qint64> senderId{};
  std::optional<QString> senderFullName{};
  std::optional<QString> content{};
  std::optional<qint64> streamId{};
  std::optional<QString> topic{};
  qint64 userId = -1;

  // Numbers: a JSON integer as is, another JSON number truncated, any other
  // value's text form parsed as a decimal integer (else none, or -1 for
  // organizationId and userId). Texts: the text form trimmed, empty is none.
  static PushNotificationTapPayloadEntity fromJson(const QJsonObject& json);
  // Absent values are null; "kind" is the kind's wire word.
  QJsonObject toJson() const;
  // The same object as compact JSON text, keys in declaration order.
  QString toJsonString() const;

  friend bool operator==(const PushNotificationTapPayloadEntity&, const PushNotificationTapPayloadEntity&) = default;
};

// The JSON object the text holds; nullopt for other JSON values and for text
// that is not JSON.
std::optional<QJsonObject> tryDecodePayloadMap(const QString& text);
