#pragma once

#include <QJsonObject>
#include <QString>

// One participant of a direct or group conversation.
struct RecipientEntity {
  qint64 userId = -1;
  QString email;
  QString fullName;

  // Lenient: the id is the first present of "id", "user_id" and "userId"
  // (else -1); a missing "email" or "full_name" is the empty text.
  static RecipientEntity fromJson(const QJsonObject& json);
  // {"email", "userId", "full_name"}: the id goes under the camel-case key.
  QJsonObject toJson() const;

  // Recipients are the same person when their user ids are equal.
  friend bool operator==(const RecipientEntity& a, const RecipientEntity& b) { return a.userId == b.userId; }
};
