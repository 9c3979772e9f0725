#pragma once

#include "core/json/enum_table.h"

// A draft to a channel topic, or to one or more users.
enum class DraftType { stream, private_ };

// "stream" and "private" on the wire.
inline const EnumTable<DraftType>& draftTypeTable() {
  static const EnumTable<DraftType> table{
      {QStringLiteral("stream"), DraftType::stream},
      {QStringLiteral("private"), DraftType::private_},
  };
  return table;
}
