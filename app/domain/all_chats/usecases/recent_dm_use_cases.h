/*
 * Two use cases that each take a shared RecentDmRepository and keep it alive as long as they live;
 * neither does anything else with it.
 */
#pragma once

#include "domain/all_chats/repositories/recent_dm_repository.h"

#include <memory>

class GetRecentDmsUseCase {
public:
  explicit GetRecentDmsUseCase(std::shared_ptr<RecentDmRepository> repository) : repository_(std::move(repository)) {}

private:
  std::shared_ptr<RecentDmRepository> repository_;
};

class AddRecentDmUseCase {
public:
  explicit AddRecentDmUseCase(std::shared_ptr<RecentDmRepository> repository) : repository_(std::move(repository)) {}

private:
  std::shared_ptr<RecentDmRepository> repository_;
};
