#pragma once

// Stores a set of message ids in a TEXT column as a compact JSON array.

#include "core/utils/ordered_id_set.h"

#include <QString>

class UnreadMessagesConverter {
public:
  // "[5,7]" in the set's order; "[]" for the empty set.
  static QString toSql(const OrderedIdSet& ids);
  // The integers of a JSON array in array order (fractions cut towards zero,
  // non-numbers skipped); anything that is not a JSON array gives the empty set.
  static OrderedIdSet fromSql(const QString& text);
};
