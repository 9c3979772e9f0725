#pragma once

#include "core/enums/message_type.h"
#include "core/json/json_reader.h"
#include "data/messages/dto/reaction_dto.h"
#include "data/messages/dto/recipient_dto.h"
#include "domain/messages/entities/message_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A stream name or the direct recipients, as the server sends them.
using DisplayRecipientDto = std::variant<QString, QList<RecipientDto>>;

// The server's message object, read strictly: a missing key, a null where a
// value is required, a wrong type or an unknown "type" or "reaction_type"
// throws FormatException naming the key path.
struct MessageDto {
  qint64 id = 0;
  bool isMeMessage = false;
  std::optional<QString> avatarUrl;
  QString content;
  qint64 senderId = 0;
  QString senderFullName;
  DisplayRecipientDto displayRecipient;
  std::optional<QStringList> flags;
  MessageType type = MessageType::stream;
  std::optional<qint64> streamId;
  QString subject;
  qint64 timestamp = 0;
  QList<ReactionDto> reactions;
  qint64 recipientId = 0;
  std::optional<qint64> lastEditTimestamp;  // absent until the content is edited

  static MessageDto fromJson(const JsonReader& json);
  MessageEntity toEntity() const;
};
