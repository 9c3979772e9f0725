/*
 * Registers the application logger, the sink for HTTP logs that writes to it, and the LogsCubit,
 * which is made during registration.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "features/logs/logs_cubit.h"
#include "services/logging/app_logger.h"
#include "services/logging/http_log_sink.h"

void registerLogs(Container& c) {
  // Must stay above LogsCubit: the eager maker below asks for the logger while this function is
  // still running.
  c.registerLazySingleton<AppLogger>([] { return std::make_shared<AppLogger>(); });
  c.registerLazySingleton<HttpLogSink>(
      [](Container& c) -> std::shared_ptr<HttpLogSink> { return std::make_shared<AppLoggerHttpLogSink>(c.get<AppLogger>()); });
  // Made now: the log file follows the logger from the start.
  c.registerEagerSingleton<LogsCubit>([](Container& c) { return std::make_shared<LogsCubit>(c.get<AppLogger>()); });
}
