#pragma once

#include "core/enums/message_type.h"
#include "domain/messages/entities/display_recipient.h"
#include "domain/messages/entities/reaction_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One chat message. `content` is the server's rendered HTML, or the raw
// Markdown of a message fetched one by one without rendering.
struct MessageEntity {
  // Links to the meeting service start with this; such a message is a call.
  static constexpr QStringView meetingLinkPrefix = u"https://meet.korvane.ru/";

  qint64 id = 0;
  bool isMeMessage = false;
  std::optional<QString> avatarUrl{};
  QString content{};
  qint64 senderId = 0;
  QString senderFullName{};
  DisplayRecipient displayRecipient{};
  std::optional<QStringList> flags{};
  MessageType type = MessageType::stream;
  std::optional<qint64> streamId{};
  QString subject{};
  qint64 timestamp = 0;  // Unix seconds
  QList<ReactionEntity> reactions{};
  qint64 recipientId = 0;  // identifies the conversation
  // When the content was last edited (Unix seconds); none while never edited.
  std::optional<qint64> lastEditTimestamp{};

  // Lenient reader of the client's own notification payloads. Throws
  // FormatException only for a missing or mistyped required field or an
  // unsupported "display_recipient"; an unknown "type" reads as stream.
  static MessageEntity fromJson(const QJsonObject& json);
  // Absent values are written as null, but "last_edit_timestamp" only when
  // edited, as the server does; recipients as RecipientEntity::toJson.
  QJsonObject toJson() const;

  // The placeholder shown while a list loads.
  static MessageEntity fake(std::optional<QString> content = std::nullopt, bool isMe = false);

  // Fields a copy may change; an empty one keeps the old value.
  struct Changes {
    std::optional<QString> avatarUrl{};
    std::optional<QString> content{};
    std::optional<QStringList> flags{};
    std::optional<QList<ReactionEntity>> reactions{};
    std::optional<qint64> lastEditTimestamp{};
    std::optional<bool> isMeMessage{};
  };
  MessageEntity copyWith(const Changes& changes) const;

  bool isUnread() const;
  bool isMentioned() const;
  QDateTime messageDate() const;
  // Stream name; joined names of a group conversation; else the sender's name.
  // Throws std::logic_error when `type` and the recipient's kind disagree.
  QString displayTitle() const;
  bool isCall() const;
  std::optional<QString> callName() const;
  // One entry per emoji name, in the order the names first occur.
  QList<ReactionDetails> aggregatedReactions() const;
  // The Markdown that quotes this message in a forward.
  QString makeForwardedContent() const;
  // The content as the body and previews show it: a "/me" message's leading
  // "/me" becomes the sender's name.
  QString shownContent() const;

  // All fields but senderFullName.
  friend bool operator==(const MessageEntity& a, const MessageEntity& b);
};

// Every member is a Qt container, an optional of one or a plain value: a list grows
// by moving its buffer instead of moving message after message.
Q_DECLARE_TYPEINFO(MessageEntity, Q_RELOCATABLE_TYPE);

size_t qHash(const MessageEntity& message, size_t seed = 0) noexcept;
