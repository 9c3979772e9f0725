#pragma once

#include <chrono>

// The waits between retries. Tests replace it to record the waits and shorten them.
class BackoffClock {
 public:
  virtual ~BackoffClock() = default;

  // A random extra wait of 0 to 299 ms.
  virtual int jitterMilliseconds();
  // How long to really wait for a back-off of `delay`.
  virtual std::chrono::milliseconds realWait(std::chrono::milliseconds delay) { return delay; }
};
