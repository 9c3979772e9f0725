#pragma once

#include "core/json/enum_table.h"

// `all`: the one built-in folder that shows every chat; `created`: a folder the user made.
enum class FolderSystemType { all, created };

// "all" and "created" on the wire and in the local folder rows.
inline const EnumTable<FolderSystemType>& folderSystemTypeTable() {
  static const EnumTable<FolderSystemType> table{
      {QStringLiteral("all"), FolderSystemType::all},
      {QStringLiteral("created"), FolderSystemType::created},
  };
  return table;
}
