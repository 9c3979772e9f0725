/*
 * Pairs each narrow operator with its wire word for translation both ways; the names match except
 * isFilter, written "is".
 */
#pragma once

#include "core/json/enum_table.h"

// Operators of a message narrow.
enum class NarrowOperator { dm, channel, isFilter, topic, has, sender, id };

// Wire words of NarrowOperator.
inline const EnumTable<NarrowOperator>& narrowOperatorTable() {
  // Built once, on first use. A new operator needs a row here, or toWire throws std::logic_error
  // for it.
  static const EnumTable<NarrowOperator> table{
      {QStringLiteral("dm"), NarrowOperator::dm},
      {QStringLiteral("channel"), NarrowOperator::channel},
      {QStringLiteral("is"), NarrowOperator::isFilter},
      {QStringLiteral("topic"), NarrowOperator::topic},
      {QStringLiteral("has"), NarrowOperator::has},
      {QStringLiteral("sender"), NarrowOperator::sender},
      {QStringLiteral("id"), NarrowOperator::id},
  };
  return table;
}
