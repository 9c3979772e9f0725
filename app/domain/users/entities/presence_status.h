#pragma once

#include "core/json/enum_table.h"

// A user's presence; the wire words are the values' names.
enum class PresenceStatus { idle, active, offline };

inline const EnumTable<PresenceStatus>& presenceStatusTable() {
  static const EnumTable<PresenceStatus> table{
      {QStringLiteral("idle"), PresenceStatus::idle},
      {QStringLiteral("active"), PresenceStatus::active},
      {QStringLiteral("offline"), PresenceStatus::offline},
  };
  return table;
}
