#pragma once

#include "core/json/enum_table.h"

// Where a reaction's emoji comes from.
enum class ReactionType { unicode, realm, zulip };

// Wire words of ReactionType.
inline const EnumTable<ReactionType>& reactionTypeTable() {
  static const EnumTable<ReactionType> table{
      {QStringLiteral("unicode_emoji"), ReactionType::unicode},
      {QStringLiteral("realm_emoji"), ReactionType::realm},
      {QStringLiteral("zulip_extra_emoji"), ReactionType::zulip},
  };
  return table;
}
