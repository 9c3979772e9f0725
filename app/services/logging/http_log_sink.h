#pragma once

#include <memory>

#include "core/network/interceptors/http_logger_interceptor.h"

class AppLogger;

// Feeds the HTTP logger's entries (already without secrets) into the application logger.
class AppLoggerHttpLogSink : public HttpLogSink {
 public:
  explicit AppLoggerHttpLogSink(std::shared_ptr<AppLogger> logger);
  void log(const HttpLogEntry& entry) override;

 private:
  std::shared_ptr<AppLogger> logger_;
};
