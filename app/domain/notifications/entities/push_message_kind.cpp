/*
 * Folds the several spellings of a push message's kind into one enum value and writes a single
 * spelling back. A round trip therefore normalizes: "dm_message" is read as privateMessage and
 * written as "private_message".
 */
#include "domain/notifications/entities/push_message_kind.h"

#include "core/json/json_text_form.h"

PushMessageKind pushMessageKindFromJson(const QJsonValue& value) {
  const QString word = jsonTextForm(value).trimmed().toLower();
  if (word == u"private_message" || word == u"private_chat_message" || word == u"dm_message" ||
      word == u"direct_message") {
    return PushMessageKind::privateMessage;
  }
  if (word == u"stream_chat_message" || word == u"stream_message") return PushMessageKind::streamChatMessage;
  return PushMessageKind::unknown;
}

QString pushMessageKindWireWord(PushMessageKind kind) {
  switch (kind) {
    case PushMessageKind::privateMessage: return QStringLiteral("private_message");
    case PushMessageKind::streamChatMessage: return QStringLiteral("stream_chat_message");
    case PushMessageKind::unknown: break;
  }
  // This word matches none of those the reader compares, so it is read back as unknown.
  return QStringLiteral("unknown");
}
