#pragma once

// Start-up: what runs when the engine starts the library, in a fixed order.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QQuickView;
class QQuickWindow;

// The steps of startApp; tests replace them.
struct StartupSteps {
  std::function<void()> initMediaEngine;
  std::function<QCoro::Task<>()> initWindowManager;
  std::function<QCoro::Task<>()> initFirebase;
  std::function<QCoro::Task<>()> ensureDependenciesInitialized;
  std::function<QCoro::Task<>()> initLocalization;
  std::function<QCoro::Task<>()> initLocalNotifications;
  std::function<void()> takeLogService;
  std::function<void()> runApp;

  // The real steps; the root view goes into `view`.
  static StartupSteps forView(QQuickView* view);
};

class Main {
 public:
  // Each step awaited before the next; the first failure ends the sequence.
  static QCoro::Task<> startApp(StartupSteps steps);
};

class CoreModule;

// Sets the constants and builds the container once (with `core`'s stores when given).
QCoro::Task<> ensureDependenciesInitialized(std::shared_ptr<CoreModule> core = nullptr);

// Shows the failure in a small window; closing it calls `exit` with 1.
QQuickWindow* showStartupError(const QString& message, std::function<void(int)> exit);

// Releases the holders and every object of the container, the notification
// sound first; stops the event connections and ends the requests still in flight
// (turning the event loop a short, bounded while for them). Called while the
// application object still lives.
void shutdownApp();

// Schedules startApp; a failure is logged and shown by showStartupError.
// Returns at once.
void runMain(StartupSteps steps, std::function<void(int)> exit = {});
