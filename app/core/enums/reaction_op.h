#pragma once

#include "core/json/enum_table.h"

// The operation of a reaction event.
enum class ReactionOp { add, remove };

// Wire words of ReactionOp.
inline const EnumTable<ReactionOp>& reactionOpTable() {
  static const EnumTable<ReactionOp> table{
      {QStringLiteral("add"), ReactionOp::add},
      {QStringLiteral("remove"), ReactionOp::remove},
  };
  return table;
}
