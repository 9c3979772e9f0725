/*
 * Exposes the shared router and holders to QML as existing objects, while QML constructs each
 * NavigationScaffold itself.
 */
#include "navigation/navigation_qml.h"

#include "features/app/app_holders.h"
#include "features/app/navigation_scaffold.h"
#include "navigation/app_router.h"

#include <QQmlEngine>

void registerNavigationQmlTypes() {
  // The static's initializer runs once, so later calls register nothing again.
  static const bool registered = [] {
    const char* uri = "Tavrel.Navigation";
    qmlRegisterSingletonInstance(uri, 1, 0, "Router", AppRouter::router());
    qmlRegisterSingletonInstance(uri, 1, 0, "Holders", AppHolders::instance());
    qmlRegisterType<NavigationScaffold>(uri, 1, 0, "NavigationScaffold");
    return true;
  }();
  (void)registered;
}
