#pragma once

#include "core/config/app_constants.h"
#include "domain/real_time_events/entities/connection_entity.h"

#include <QMap>

#include <optional>

// The last status each organization's connection reported, and whether a
// repair run is going on.
struct RealTimeState {
  bool isCheckingConnection = false;
  QMap<qint64, ConnectionEntity> connections;

  // The selected organization's status; inactive when it has reported none.
  ConnectionStatus connectionStatus() const {
    if (!AppConstants::selectedOrganizationId) return ConnectionStatus::inactive;
    const auto it = connections.constFind(*AppConstants::selectedOrganizationId);
    return it == connections.constEnd() ? ConnectionStatus::inactive : it->status;
  }

  RealTimeState copyWith(std::optional<bool> newIsCheckingConnection,
                         std::optional<QMap<qint64, ConnectionEntity>> newConnections = std::nullopt) const {
    return RealTimeState{newIsCheckingConnection.value_or(isCheckingConnection),
                         newConnections.value_or(connections)};
  }

  friend bool operator==(const RealTimeState&, const RealTimeState&) = default;
};
