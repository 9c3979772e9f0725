#pragma once

#include "core/json/enum_table.h"

// Per-user flags of a message that the client changes.
enum class MessageFlag { read, starred };

// Wire words of MessageFlag.
inline const EnumTable<MessageFlag>& messageFlagTable() {
  static const EnumTable<MessageFlag> table{
      {QStringLiteral("read"), MessageFlag::read},
      {QStringLiteral("starred"), MessageFlag::starred},
  };
  return table;
}
