#pragma once

#include <QString>

// The state an event connection reports.
enum class ConnectionStatus { connecting, active, inactive };

// Why an attempt got no answer at all.
enum class NoAnswerReason {
  none,
  // The system has no network, or no route or name lookup reaches the server.
  noNetwork,
  // The server's machine refused the connection.
  refused,
  // The server took the connection, or was being reached, and said nothing in time.
  silent,
};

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
  // Why no answer came, when `unreachable`.
  NoAnswerReason noAnswer = NoAnswerReason::none;

  friend bool operator==(const ConnectionEntity&, const ConnectionEntity&) = default;
};
