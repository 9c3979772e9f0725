#pragma once

#include "domain/common/entities/response_entity.h"
#include "domain/users/entities/presence_entity.h"

#include <QMap>
#include <QString>

#include <optional>

struct UserPresenceResponseEntity : ResponseEntity {
  PresenceEntity presence;
};

// Presences keyed by the users' e-mail addresses (UserEntity::email).
struct PresencesResponseEntity : ResponseEntity {
  QMap<QString, PresenceEntity> presences;
};

struct UpdatePresenceResponseEntity : ResponseEntity {
  // Sent back as "last_update_id" with the next report.
  std::optional<qint64> presenceLastUpdateId;
};
