#pragma once

#include "domain/users/entities/presence_status.h"

#include <optional>

// One presence report: its status and when it was made (Unix seconds).
struct PresenceDetailEntity {
  PresenceStatus status = PresenceStatus::offline;
  qint64 timestamp = 0;
};

// A user's presence over all clients, and the web client's own.
struct PresenceEntity {
  std::optional<PresenceDetailEntity> aggregated;
  std::optional<PresenceDetailEntity> website;
};
