#pragma once

// The request records of the messages chain: the values each operation sends,
// with the fixed values already in place.

#include "core/enums/message_flag.h"
#include "core/enums/send_message_type.h"
#include "core/enums/update_message_flags_op.h"
#include "data/messages/dto/message_narrow_dto.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct MessagesRequestDto {
  std::optional<QString> anchor;
  std::optional<QList<MessageNarrowDto>> narrow;
  std::optional<qint64> numBefore;
  std::optional<qint64> numAfter;
  bool applyMarkdown = true;
  bool clientGravatar = false;
  bool includeAnchor = true;
  std::optional<QList<qint64>> messageIds;
};

struct SingleMessageRequestDto {
  qint64 messageId = 0;
  bool applyMarkdown = false;
};

struct SendMessageRequestDto {
  SendMessageType type = SendMessageType::direct;
  QList<qint64> to;
  QString content;
  std::optional<QString> topicName;
  std::optional<qint64> channelId;
  // Both or neither: the event queue the message's event names it in, and the id it has there.
  std::optional<QString> queueId;
  std::optional<QString> localId;
  // How long the answer may take; the client's time-outs when none.
  std::optional<std::chrono::milliseconds> answerLimit;
};

struct UpdateMessageRequestDto {
  qint64 id = 0;
  QString content;
};

struct DeleteMessageRequestDto {
  qint64 id = 0;
};

struct UpdateMessagesFlagsRequestDto {
  QList<qint64> messages;
  UpdateMessageFlagsOp op = UpdateMessageFlagsOp::add;
  MessageFlag flag = MessageFlag::read;
};

// Marks a narrow read from an anchor onwards, 1000 messages per call.
struct UpdateMessagesFlagsNarrowRequestDto {
  QString anchor;
  bool includeAnchor = false;
  qint64 numBefore = 0;
  qint64 numAfter = 1000;
  QList<MessageNarrowDto> narrow;
  UpdateMessageFlagsOp op = UpdateMessageFlagsOp::add;
  MessageFlag flag = MessageFlag::read;
};

struct EmojiReactionRequestDto {
  qint64 messageId = 0;
  QString emojiName;
};
