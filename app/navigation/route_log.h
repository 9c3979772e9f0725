#pragma once

#include <QString>
#include <QVariant>

// Route entries of the application log: every push, pop, replace and removal
// of a page on the root stack. Refused navigations go to the debug console.
void logRouteChange(const QString& operation, const QString& route, const QVariant& arguments = {});
void logRouteRefused(const QString& operation, const QString& target, const QString& reason);
