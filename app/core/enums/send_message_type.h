#pragma once

#include "core/json/enum_table.h"

// The recipient kind of a message being sent.
enum class SendMessageType { direct, stream, channel };

// Wire words of SendMessageType.
inline const EnumTable<SendMessageType>& sendMessageTypeTable() {
  static const EnumTable<SendMessageType> table{
      {QStringLiteral("direct"), SendMessageType::direct},
      {QStringLiteral("stream"), SendMessageType::stream},
      {QStringLiteral("channel"), SendMessageType::channel},
  };
  return table;
}
