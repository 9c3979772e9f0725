#pragma once

#include <QString>
#include <QVariant>

// Route entries of the application log: every push, pop, replace and removal
// of a page on the root stack; false while there is no logger. Refused
// navigations go to the debug console.
bool logRouteChange(const QString& operation, const QString& route, const QVariant& arguments = {});
void logRouteRefused(const QString& operation, const QString& target, const QString& reason);
