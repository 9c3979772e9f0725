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

  // The selected organization's connection is down and being tried again: it
  // registers or retries, or its registration failed (not a refused sign-in).
  bool isSelectedReconnecting() const {
    const auto report = selectedReport();
    if (!report || report->signedOut) return false;
    return report->status == ConnectionStatus::connecting ||
           (report->status == ConnectionStatus::inactive && (report->unreachable || !report->error.isEmpty()));
  }
  // ... and its last attempt got no answer at all.
  bool isSelectedUnreachable() const { return isSelectedReconnecting() && selectedReport()->unreachable; }
  // ... for want of a network: not a server that refuses connections or stays silent.
  bool isSelectedOffline() const {
    if (!isSelectedUnreachable()) return false;
    const NoAnswerReason reason = selectedReport()->noAnswer;
    return reason != NoAnswerReason::refused && reason != NoAnswerReason::silent;
  }

  std::optional<ConnectionEntity> selectedReport() const {
    if (!AppConstants::selectedOrganizationId) return std::nullopt;
    const auto it = connections.constFind(*AppConstants::selectedOrganizationId);
    if (it == connections.constEnd()) return std::nullopt;
    return *it;
  }

  RealTimeState copyWith(std::optional<bool> newIsCheckingConnection,
                         std::optional<QMap<qint64, ConnectionEntity>> newConnections = std::nullopt) const {
    return RealTimeState{newIsCheckingConnection.value_or(isCheckingConnection),
                         newConnections.value_or(connections)};
  }

  friend bool operator==(const RealTimeState&, const RealTimeState&) = default;
};
