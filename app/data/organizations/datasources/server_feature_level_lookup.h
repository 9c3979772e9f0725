#pragma once

// The feature level a request's form depends on. A registration records it; a
// request that may go before that (at start, or with no event connection) asks
// the server's public settings for it first, so an older server never gets a
// form it does not know.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class ServerFeatureLevelLookup {
 public:
  // The longest the settings read may hold the request that waits for it.
  static constexpr std::chrono::milliseconds kDeadline{15'000};

  // The level of the server at `baseUrl` (an organization's address): the recorded
  // one, else the settings' (recorded then; one read at a time per server). None
  // when the settings cannot be read: the caller takes the current forms then.
  static QCoro::Task<std::optional<int>> of(QString baseUrl);
};
