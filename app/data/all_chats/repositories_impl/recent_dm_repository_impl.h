/*
 * Holds the local data source for recent direct chats behind the repository interface and adds no
 * operation of its own.
 */
#pragma once

#include "data/all_chats/datasources/recent_dm_local_data_source.h"
#include "domain/all_chats/repositories/recent_dm_repository.h"

#include <memory>

class RecentDmRepositoryImpl : public RecentDmRepository {
public:
  explicit RecentDmRepositoryImpl(std::shared_ptr<RecentDmLocalDataSource> local) : local_(std::move(local)) {}

private:
  std::shared_ptr<RecentDmLocalDataSource> local_;
};
