// The application library's entry, called by the engine once its view exists.

#include "tavrel_app_entry.h"

#include "core/config/theme/app_fonts.h"
#include "core/qml/tavrel_qml.h"
#include "services/window/app_window.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>

extern "C" __attribute__((visibility("default"))) int tavrel_app_main(const TavrelAppHost* host) {
  if (!host || !host->view) return 1;
  auto* view = static_cast<QQuickView*>(host->view);
  registerTavrelQmlTypes();
  loadAppFonts();
  // Our components style the Basic controls; pick it whatever the platform's default.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  view->setTitle(QStringLiteral("Tavrel"));
  mainAppWindow()->attach(view);
  view->setSource(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
  return view->status() == QQuickView::Error ? 1 : 0;
}
