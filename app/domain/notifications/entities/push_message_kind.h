#pragma once

#include <QJsonValue>
#include <QString>

// What a push notification is about.
enum class PushMessageKind { privateMessage, streamChatMessage, unknown };

// The value's text form, trimmed and lower-cased: "private_message",
// "private_chat_message", "dm_message" and "direct_message" give
// privateMessage; "stream_chat_message" and "stream_message" give
// streamChatMessage; anything else, absent and null included, gives unknown.
PushMessageKind pushMessageKindFromJson(const QJsonValue& value);

// The word written into a payload; pushMessageKindFromJson reads it back.
QString pushMessageKindWireWord(PushMessageKind kind);
