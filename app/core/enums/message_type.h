#pragma once

#include "core/json/enum_table.h"

// The kind of a message: a direct (private) message or a channel message.
enum class MessageType { private_, stream };

// Wire words of MessageType.
inline const EnumTable<MessageType>& messageTypeTable() {
  static const EnumTable<MessageType> table{
      {QStringLiteral("private"), MessageType::private_},
      {QStringLiteral("stream"), MessageType::stream},
  };
  return table;
}

// The type whose wire word equals the text; any other text reads as stream.
inline MessageType messageTypeFromJson(QStringView text) {
  return text == u"private" ? MessageType::private_ : MessageType::stream;
}
