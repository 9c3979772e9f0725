/*
 * Sends route changes to the container's AppLogger, and prints refusals through qWarning, which
 * works without that logger.
 */
#include "navigation/route_log.h"

#include "core/dependency_injection/container.h"
#include "services/logging/app_logger.h"

#include <QDebug>

bool logRouteChange(const QString& operation, const QString& route, const QVariant& arguments) {
  auto& container = Container::instance();
  // Changes that come before the logger is registered are dropped, not queued.
  if (!container.isRegistered<AppLogger>()) return false;
  // A push or replace opens a route; a pop or removal closes one.
  const bool opened = operation == QStringLiteral("push") || operation == QStringLiteral("replace");
  // A "pop" passes false and an empty QVariant, even if the caller gave arguments.
  container.get<AppLogger>()->logRoute(opened, route, opened ? arguments : QVariant());
  return true;
}

void logRouteRefused(const QString& operation, const QString& target, const QString& reason) {
  qWarning().noquote() << "route" << operation << target << "refused:" << reason;
}
