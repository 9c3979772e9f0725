/*
 * Converts a notification payload to JSON text and back, leaving the message part to
 * MessageEntity. Both directions must use the same two key names for a written payload to be
 * readable again.
 */
#include "domain/notifications/entities/notification_payload_entity.h"

#include "core/json/json_reader.h"

#include <QJsonDocument>

QJsonObject NotificationPayloadEntity::toJson() const {
  return QJsonObject{
      {QStringLiteral("message"), message.toJson()},
      {QStringLiteral("organizationId"), organizationId},
  };
}

QString NotificationPayloadEntity::toJsonString() const {
  return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

NotificationPayloadEntity NotificationPayloadEntity::fromJson(const QJsonObject& json) {
  const JsonReader reader(json);
  // The message is looked up before organizationId, so when both are malformed the exception
  // concerns the message.
  const JsonReader messageReader = reader.object(QStringLiteral("message"));
  NotificationPayloadEntity payload;
  payload.organizationId = reader.integer(QStringLiteral("organizationId"));
  payload.message = MessageEntity::fromJson(messageReader.json());
  return payload;
}
