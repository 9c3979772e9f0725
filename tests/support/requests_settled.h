#pragma once

// Waits until this process has no request in flight.

#include "core/network/http_client.h"
#include "support/await.h"

namespace testing_support {

// Every request started so far has been answered and its answer handled. Not
// while an event connection is open: its poll stays in flight.
inline bool requestsSettled() {
  return drainEvents() && waitUntil([] { return HttpClient::requestsInFlight() == 0; }) && drainEvents();
}

}  // namespace testing_support
