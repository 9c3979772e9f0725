// The application library's entry, called by the engine once its view exists.

#include "tavrel_app_entry.h"

#include "core/config/theme/app_fonts.h"
#include "core/qml/tavrel_qml.h"
#include "core/widgets/keys_in_view.h"
#include "desktop_entry.h"
#include "services/window/window_activity.h"
#include "startup/plugin_registrant.h"
#include "startup/profile_folders.h"
#include "startup/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickStyle>
#include <QQuickView>

extern "C" __attribute__((visibility("default"))) int tavrel_app_main(const TavrelAppHost* host) {
  if (!host || !host->view) return 1;
  // Before anything opens a file of the profile.
  moveDoubledProfileFolders(QCoreApplication::applicationName());
  PluginRegistrant::registerPlugins();
  auto* view = static_cast<QQuickView*>(host->view);
  registerTavrelQmlTypes();
  // Watches for the desktop's first activation from the start.
  WindowActivity::instance();
  loadAppFonts();
  // Our components style the Basic controls; pick it whatever the platform's default.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  view->setTitle(QStringLiteral("Tavrel"));
  // What has the keys is scrolled into view wherever it is.
  KeysInView::watch(view);
  // The installed theme icon, else the logo carried in the library.
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(TAVREL_DESKTOP_ID),
                                                  QIcon(QStringLiteral(":/tavrel/assets/images/korvane_logo.svg"))));
  // The start-up runs on the event loop; the view fills in when it is done.
  runMain(StartupSteps::forView(view));
  return 0;
}

extern "C" __attribute__((visibility("default"))) void tavrel_app_shutdown() { shutdownApp(); }
