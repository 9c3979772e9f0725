#pragma once

// The state an event connection reports.
enum class ConnectionStatus { connecting, active, inactive };

// One status report of one organization's connection.
struct ConnectionEntity {
  qint64 organizationId = 0;
  ConnectionStatus status = ConnectionStatus::inactive;

  friend bool operator==(const ConnectionEntity&, const ConnectionEntity&) = default;
};
