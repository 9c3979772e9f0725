// The route target's stand-in for the router's log: the application's logger
// is not part of this build.

#include "navigation/route_log.h"

void logRouteChange(const QString&, const QString&, const QVariant&) {}
void logRouteRefused(const QString&, const QString&, const QString&) {}
