#pragma once

// Recent direct chats kept locally; the application has no operation on them yet.

#include "data/all_chats/dao/recent_dm_dao.h"

#include <memory>

class RecentDmLocalDataSource {
public:
  explicit RecentDmLocalDataSource(std::shared_ptr<RecentDmDao> dao) : dao_(std::move(dao)) {}

private:
  std::shared_ptr<RecentDmDao> dao_;
};
