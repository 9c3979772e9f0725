#pragma once

#include "core/json/enum_table.h"

// Whether flags are added to or removed from messages.
enum class UpdateMessageFlagsOp { add, remove };

// Wire words of UpdateMessageFlagsOp.
inline const EnumTable<UpdateMessageFlagsOp>& updateMessageFlagsOpTable() {
  static const EnumTable<UpdateMessageFlagsOp> table{
      {QStringLiteral("add"), UpdateMessageFlagsOp::add},
      {QStringLiteral("remove"), UpdateMessageFlagsOp::remove},
  };
  return table;
}
