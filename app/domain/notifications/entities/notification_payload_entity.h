#pragma once

#include "domain/messages/entities/message_entity.h"

#include <QJsonObject>
#include <QString>

// The payload of a desktop notification: the whole message and the
// organization it belongs to, enough to open its chat after a restart.
struct NotificationPayloadEntity {
  MessageEntity message;
  qint64 organizationId = 0;

  // {"message": message.toJson(), "organizationId": id}
  QJsonObject toJson() const;
  // toJson() as compact JSON text.
  QString toJsonString() const;
  // "message" must be an object (read leniently by MessageEntity::fromJson),
  // "organizationId" a JSON integer; anything else throws FormatException.
  static NotificationPayloadEntity fromJson(const QJsonObject& json);

  friend bool operator==(const NotificationPayloadEntity&, const NotificationPayloadEntity&) = default;
};
