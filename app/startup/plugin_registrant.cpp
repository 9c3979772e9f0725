/*
 * Runs a list of named start-up checks and remembers which ones passed. registerPlugins feeds the
 * default list through registerAll once and stores the resulting names in a process-wide list,
 * which registered() reads. The application object has to exist before that single run, since a
 * failed entry is not tried again.
 */
#include "startup/plugin_registrant.h"

#include <QDebug>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QSysInfo>

#include <stdexcept>

namespace {

// Created on first call, so registered() may run before registerPlugins and then gives an empty
// list.
QStringList& registeredNames() {
  static QStringList names;
  return names;
}

// Throwing is how an entry reports failure: registerAll turns it into a warning. Without an
// application object the five entries using this are left out.
void requireApplication() {
  if (!QCoreApplication::instance()) throw std::runtime_error("no application object");
}

}  // namespace

std::vector<PluginRegistration> PluginRegistrant::defaultRegistrations() {
  // Our Qt services, or stand-ins where the desktop has no such service.
  return {
      {QStringLiteral("device_info"), [] { (void)QSysInfo::machineHostName(); }},
      {QStringLiteral("file_picker"), requireApplication},
      {QStringLiteral("file_selector"), requireApplication},
      {QStringLiteral("webview"), requireApplication},
      {QStringLiteral("local_notifications"), requireApplication},
      {QStringLiteral("secure_storage"), [] {}},
      {QStringLiteral("image_picker"), requireApplication},
      {QStringLiteral("open_file"), [] {}},
      {QStringLiteral("package_info"), [] { (void)QCoreApplication::applicationVersion(); }},
      {QStringLiteral("path_provider"),
       [] {
         // Qt gives an empty path when it cannot determine the location. The folder itself is not
         // created here.
         if (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).isEmpty()) {
           throw std::runtime_error("no application data folder");
         }
       }},
      {QStringLiteral("share"), [] {}},
      {QStringLiteral("shared_preferences"), [] {}},
      {QStringLiteral("url_launcher"), [] {}},
      {QStringLiteral("wakelock"), [] {}},
  };
}

QStringList PluginRegistrant::registerAll(const std::vector<PluginRegistration>& registrations) {
  QStringList done;
  for (const auto& registration : registrations) {
    try {
      // The name is added only if this call returns. An empty function throws
      // std::bad_function_call, which the first handler catches like any other failure.
      registration.registerPlugin();
      done.append(registration.name);
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("plugin %1 failed to register: %2")
                                  .arg(registration.name, QString::fromUtf8(e.what()));
    } catch (...) {
      qWarning().noquote() << QStringLiteral("plugin %1 failed to register").arg(registration.name);
    }
  }
  return done;
}

void PluginRegistrant::registerPlugins() {
  // The initializer of a local static runs once, and other threads arriving meanwhile wait for it.
  static const bool once = [] {
    registeredNames() = registerAll(defaultRegistrations());
    return true;
  }();
  (void)once;
}

QStringList PluginRegistrant::registered() { return registeredNames(); }
