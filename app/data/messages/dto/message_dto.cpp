#include "data/messages/dto/message_dto.h"

#include "core/utils/whole_number.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {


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

// Names, topics and avatar addresses repeat from message to message: equal texts
// share one string, so a history holds each once (and reading it stays in cache).
QString sharedText(const QString& text) {
  thread_local QSet<QString> seen;
  if (text.isEmpty()) return text;
  const auto found = seen.constFind(text);
  if (found != seen.cend()) return *found;
  if (seen.size() >= 16384) seen.clear();
  seen.insert(text);
  return text;
}

DisplayRecipientDto readDisplayRecipient(const JsonReader& json) {
  const QString key = QStringLiteral("display_recipient");
  const auto value = json.json().value(key);
  if (value.isString()) return sharedText(value.toString());
  if (!value.isArray()) DisplayRecipient::throwUnsupported(value, json.keyPath(key));
  QList<RecipientDto> recipients =
      JsonArrayReader(value.toArray(), json.keyPath(key)).map([](const JsonReader& recipient) {
        RecipientDto dto = RecipientDto::fromJson(recipient);
        dto.email = sharedText(dto.email);
        if (dto.fullName) dto.fullName = sharedText(*dto.fullName);
        return dto;
      });
  // A conversation's messages carry the same participants: equal lists share one copy.
  thread_local QHash<size_t, QList<RecipientDto>> seen;
  size_t hash = 0;
  for (const auto& recipient : std::as_const(recipients)) {
    hash = qHashMulti(hash, recipient.userId, recipient.email, recipient.fullName.value_or(QString()));
  }
  const auto found = seen.constFind(hash);
  if (found != seen.cend()) {
    const QList<RecipientDto>& known = *found;
    const bool same = std::equal(known.cbegin(), known.cend(), recipients.cbegin(), recipients.cend(),
                                 [](const RecipientDto& a, const RecipientDto& b) {
                                   return a.userId == b.userId && a.email == b.email && a.fullName == b.fullName;
                                 });
    if (same) return known;
  }
  if (seen.size() >= 4096) seen.clear();
  seen.insert(hash, recipients);
  return recipients;
}

// A conversation's messages carry the same participants: equal lists share one copy.
QList<RecipientEntity> sharedRecipients(QList<RecipientEntity> recipients) {
  thread_local QHash<size_t, QList<RecipientEntity>> seen;
  size_t key = 0;
  for (const auto& recipient : std::as_const(recipients)) {
    key = qHashMulti(key, recipient.userId, recipient.email, recipient.fullName);
  }
  const auto found = seen.constFind(key);
  if (found != seen.cend()) {
    const QList<RecipientEntity>& known = *found;
    const bool same = std::equal(known.cbegin(), known.cend(), recipients.cbegin(), recipients.cend(),
                                 [](const RecipientEntity& a, const RecipientEntity& b) {
                                   return a.userId == b.userId && a.email == b.email && a.fullName == b.fullName;
                                 });
    if (same) return known;
  }
  if (seen.size() >= 4096) seen.clear();
  seen.insert(key, recipients);
  return recipients;
}

}  // namespace

MessageDto MessageDto::fromJson(const JsonReader& json) {
  MessageDto dto;
  dto.id = wholeNumber(json, QStringLiteral("id"));
  dto.isMeMessage = json.boolean(QStringLiteral("is_me_message"));
  // Repeated texts are shared as they are read: the copy just read goes at once, so a
  // page's long-lived texts (the contents) are not left between freed duplicates.
  if (auto avatar = json.optStr(QStringLiteral("avatar_url"))) dto.avatarUrl = sharedText(*avatar);
  dto.content = json.str(QStringLiteral("content"));
  dto.senderId = wholeNumber(json, QStringLiteral("sender_id"));
  dto.senderFullName = sharedText(json.str(QStringLiteral("sender_full_name")));
  dto.displayRecipient = readDisplayRecipient(json);
  if (const auto flags = json.optArray(QStringLiteral("flags"))) dto.flags = sharedFlags(flags->strings());
  dto.type = json.enumValue(QStringLiteral("type"), messageTypeTable());
  dto.streamId = optWholeNumber(json, QStringLiteral("stream_id"));
  dto.subject = sharedText(json.str(QStringLiteral("subject")));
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
  if (avatarUrl) message.avatarUrl = sharedText(*avatarUrl);
  message.content = content;
  message.senderId = senderId;
  message.senderFullName = sharedText(senderFullName);
  if (const auto* stream = std::get_if<QString>(&displayRecipient)) {
    message.displayRecipient = StreamDisplayRecipient{sharedText(*stream)};
  } else {
    const auto& recipients = std::get<QList<RecipientDto>>(displayRecipient);
    QList<RecipientEntity> entities;
    entities.reserve(recipients.size());
    for (const auto& recipient : recipients) {
      entities.append(RecipientEntity{recipient.userId, sharedText(recipient.email),
                                      sharedText(recipient.fullName.value_or(QString()))});
    }
    message.displayRecipient = DirectMessageRecipients{sharedRecipients(std::move(entities))};
  }
  message.flags = flags;
  message.type = type;
  message.streamId = streamId;
  message.subject = sharedText(subject);
  message.timestamp = timestamp;
  message.reactions.reserve(reactions.size());
  for (const auto& reaction : reactions) message.reactions.append(reaction.toEntity());
  message.recipientId = recipientId;
  message.lastEditTimestamp = lastEditTimestamp;
  return message;
}
