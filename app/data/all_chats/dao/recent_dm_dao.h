#pragma once

// Holds the database for the "recent_dms" table; it has no statement.

#include "data/all_chats/tables/recent_dms_table.h"
#include "data/database/app_database.h"

#include <memory>

class RecentDmDao {
public:
  explicit RecentDmDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

  const std::shared_ptr<AppDatabase>& attachedDatabase() const { return db_; }

private:
  std::shared_ptr<AppDatabase> db_;
};
