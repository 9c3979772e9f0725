#pragma once

// The request entities of the messages chain; each toDto gives the record the
// data source sends, with the values the server always gets fixed in place.

#include "core/enums/message_flag.h"
#include "core/enums/send_message_type.h"
#include "core/enums/update_message_flags_op.h"
#include "data/messages/dto/messages_request_dto.h"
#include "domain/messages/entities/message_anchor.h"
#include "domain/messages/entities/message_narrow_entity.h"

#include <QList>
#include <QString>

#include <optional>

// One page of messages: by anchor and counts, or by message ids.
struct MessagesRequestEntity {
  std::optional<MessageAnchor> anchor;
  std::optional<QList<MessageNarrowEntity>> narrow;
  std::optional<qint64> numBefore;
  std::optional<qint64> numAfter;
  bool applyMarkdown = true;
  bool clientGravatar = false;  // always sent as false
  bool includeAnchor = true;
  std::optional<QList<qint64>> messageIds;

  MessagesRequestDto toDto() const;
};

struct SingleMessageRequestEntity {
  qint64 messageId = 0;
  bool applyMarkdown = false;  // always sent as false: the raw Markdown is asked for

  SingleMessageRequestDto toDto() const { return SingleMessageRequestDto{messageId, false}; }
};

// `to`: the user ids of a direct or group message, or the one channel id.
struct SendMessageRequestEntity {
  SendMessageType type = SendMessageType::direct;
  QList<qint64> to;
  QString content;
  std::optional<QString> topicName;
  std::optional<qint64> channelId;
  // Both or neither: this client's event queue, and the id its message event will carry.
  std::optional<QString> queueId;
  std::optional<QString> localId;
  // How long the server's answer may take; the client's time-outs when none.
  std::optional<std::chrono::milliseconds> answerLimit;

  SendMessageRequestDto toDto() const {
    return SendMessageRequestDto{type, to, content, topicName, channelId, queueId, localId, answerLimit};
  }
};

struct UpdateMessageRequestEntity {
  qint64 id = 0;
  QString content;

  UpdateMessageRequestDto toDto() const { return UpdateMessageRequestDto{id, content}; }
};

struct DeleteMessageRequestEntity {
  qint64 id = 0;

  DeleteMessageRequestDto toDto() const { return DeleteMessageRequestDto{id}; }
};

struct UpdateMessagesFlagsRequestEntity {
  QList<qint64> messages;
  UpdateMessageFlagsOp op = UpdateMessageFlagsOp::add;
  MessageFlag flag = MessageFlag::read;

  UpdateMessagesFlagsRequestDto toDto() const { return UpdateMessagesFlagsRequestDto{messages, op, flag}; }
};

// Only the anchor and the narrow reach the server: the request always marks up to
// 1000 messages after the anchor (without it) read.
struct UpdateMessagesFlagsNarrowRequestEntity {
  MessageAnchor anchor = MessageAnchor::oldest();
  bool includeAnchor = false;
  qint64 numBefore = 0;
  qint64 numAfter = 1000;
  QList<MessageNarrowEntity> narrow;
  UpdateMessageFlagsOp op = UpdateMessageFlagsOp::add;
  MessageFlag flag = MessageFlag::read;

  UpdateMessagesFlagsNarrowRequestDto toDto() const;
};

struct EmojiReactionRequestEntity {
  qint64 messageId = 0;
  QString emojiName;  // the emoji's name as the server knows it

  EmojiReactionRequestDto toDto() const { return EmojiReactionRequestDto{messageId, emojiName}; }
};
