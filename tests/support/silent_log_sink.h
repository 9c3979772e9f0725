#pragma once

#include "core/network/interceptors/http_logger_interceptor.h"

namespace testing_support {

// An HTTP log that keeps nothing, for clients built in tests.
class SilentLogSink : public HttpLogSink {
 public:
  void log(const HttpLogEntry&) override {}
};

}  // namespace testing_support
