#pragma once

#include "domain/notifications/entities/push_message_kind.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The data map of a pushed chat message; its values are texts.
struct PushDataDto {
  PushMessageKind kind = PushMessageKind::unknown;
  qint64 streamId = -1;
  qint64 userId = -1;
  QString senderFullName{};
  qint64 messageId = 0;
  std::optional<QString> realmUrl{};
  qint64 senderId = 0;
  QString content{};
  std::optional<QString> topic{};

  // Throws FormatException naming the key when a required key is missing,
  // a value that must be text is not, or a number does not parse.
  // "stream_id" is taken before the misspelt "steram_id"; "time" must be
  // present and numeric but is not kept.
  static PushDataDto fromJson(const QJsonObject& data);
};
