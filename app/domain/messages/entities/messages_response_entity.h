#pragma once

// The answer entities of the messages chain.

#include "domain/common/entities/response_entity.h"
#include "domain/messages/entities/message_entity.h"

#include <QList>

#include <optional>

// A page of messages, tagged with the stored organization that answered.
struct MessagesResponseEntity {
  QList<MessageEntity> messages;
  bool foundOldest = false;
  bool foundNewest = false;
  // Absent when no stored organization has the answering base URL.
  std::optional<qint64> organizationId;
};

struct SingleMessageResponseEntity : ResponseEntity {
  MessageEntity message;
};

struct UpdateMessageResponseEntity : ResponseEntity {};

struct DeleteMessageResponseEntity : ResponseEntity {};

struct UpdateMessagesFlagsNarrowResponseEntity : ResponseEntity {
  qint64 lastProcessedId = 0;
  bool foundNewest = false;
};

struct EmojiReactionResponseEntity : ResponseEntity {};
