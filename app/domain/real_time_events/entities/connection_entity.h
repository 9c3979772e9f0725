#pragma once

#include <QString>

// The state an event connection reports.
enum class ConnectionStatus { connecting, active, inactive };

// One status report of one organization's connection.
struct ConnectionEntity {
  qint64 organizationId = 0;
  ConnectionStatus status = ConnectionStatus::inactive;
  // Why the last registration failed; empty once one succeeded.
  QString error;
  // The last attempt got no answer: no network, or the server cannot be reached.
  bool unreachable = false;
  // The server refused the credentials, or none are stored.
  bool signedOut = false;

  friend bool operator==(const ConnectionEntity&, const ConnectionEntity&) = default;
};
