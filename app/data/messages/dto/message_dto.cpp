#include "data/messages/dto/message_dto.h"

#include "core/utils/whole_number.h"

#include <vector>

namespace {

DisplayRecipientDto readDisplayRecipient(const JsonReader& json) {
  const QString key = QStringLiteral("display_recipient");
  const auto value = json.json().value(key);
  if (value.isString()) return value.toString();
  if (!value.isArray()) DisplayRecipient::throwUnsupported(value, json.keyPath(key));
  return JsonArrayReader(value.toArray(), json.keyPath(key)).map(&RecipientDto::fromJson);
}

// Messages repeat a handful of flag lists; equal lists share one copy, so a
// page holds a few lists instead of one per message and reading a flag stays in cache.
QStringList sharedFlags(QStringList flags) {
  thread_local std::vector<QStringList> seen;
  for (const QStringList& list : seen) {
    if (list == flags) return list;
  }
  if (seen.size() < 64) seen.push_back(flags);
  return flags;
}

}  // namespace

MessageDto MessageDto::fromJson(const JsonReader& json) {
  MessageDto dto;
  dto.id = wholeNumber(json, QStringLiteral("id"));
  dto.isMeMessage = json.boolean(QStringLiteral("is_me_message"));
  dto.avatarUrl = json.optStr(QStringLiteral("avatar_url"));
  dto.content = json.str(QStringLiteral("content"));
  dto.senderId = wholeNumber(json, QStringLiteral("sender_id"));
  dto.senderFullName = json.str(QStringLiteral("sender_full_name"));
  dto.displayRecipient = readDisplayRecipient(json);
  if (const auto flags = json.optArray(QStringLiteral("flags"))) dto.flags = sharedFlags(flags->strings());
  dto.type = json.enumValue(QStringLiteral("type"), messageTypeTable());
  dto.streamId = optWholeNumber(json, QStringLiteral("stream_id"));
  dto.subject = json.str(QStringLiteral("subject"));
  dto.timestamp = wholeNumber(json, QStringLiteral("timestamp"));
  dto.reactions = json.array(QStringLiteral("reactions")).map(&ReactionDto::fromJson);
  dto.recipientId = wholeNumber(json, QStringLiteral("recipient_id"));
  dto.lastEditTimestamp = optWholeNumber(json, QStringLiteral("last_edit_timestamp"));
  return dto;
}

MessageEntity MessageDto::toEntity() const {
  MessageEntity message;
  message.id = id;
  message.isMeMessage = isMeMessage;
  message.avatarUrl = avatarUrl;
  message.content = content;
  message.senderId = senderId;
  message.senderFullName = senderFullName;
  if (const auto* stream = std::get_if<QString>(&displayRecipient)) {
    message.displayRecipient = StreamDisplayRecipient{*stream};
  } else {
    DirectMessageRecipients direct;
    const auto& recipients = std::get<QList<RecipientDto>>(displayRecipient);
    direct.recipients.reserve(recipients.size());
    for (const auto& recipient : recipients) direct.recipients.append(recipient.toEntity());
    message.displayRecipient = std::move(direct);
  }
  message.flags = flags;
  message.type = type;
  message.streamId = streamId;
  message.subject = subject;
  message.timestamp = timestamp;
  message.reactions.reserve(reactions.size());
  for (const auto& reaction : reactions) message.reactions.append(reaction.toEntity());
  message.recipientId = recipientId;
  message.lastEditTimestamp = lastEditTimestamp;
  return message;
}
