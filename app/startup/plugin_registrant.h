#pragma once

// The platform services the application library brings itself, registered
// once before start-up, each on its own: one that fails prints a warning and
// the next one runs.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct PluginRegistration {
  QString name;
  std::function<void()> registerPlugin;
};

class PluginRegistrant {
 public:
  // The fourteen, in order.
  static std::vector<PluginRegistration> defaultRegistrations();
  // Runs each registration inside its own guard; returns the names that succeeded.
  static QStringList registerAll(const std::vector<PluginRegistration>& registrations);
  // registerAll over the defaults, once per process.
  static void registerPlugins();
  // What registerPlugins registered.
  static QStringList registered();
};
