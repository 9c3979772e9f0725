#pragma once

// Hands the "pinned_chats" table to the pinned-chat mirror, which builds its
// own statements on it (see PinnedChatsCompanion).

#include "data/database/app_database.h"
#include "data/korvane/tables/pinned_chats_table.h"

#include <memory>

class PinnedChatsDao {
public:
  explicit PinnedChatsDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

  const std::shared_ptr<AppDatabase>& attachedDatabase() const { return db_; }
  static QString pinnedChats() { return PinnedChatsTable::tableName(); }

private:
  std::shared_ptr<AppDatabase> db_;
};
