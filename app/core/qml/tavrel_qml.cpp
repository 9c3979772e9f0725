/*
 * Builds resource URLs for the module's views and runs the module's type registration once per
 * process.
 */
#include "core/qml/tavrel_qml.h"

void qml_register_types_Tavrel();

QUrl tavrelViewUrl(const QString& path) {
  return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tavrel/") + path);
}

void registerTavrelQmlTypes() {
  static const bool registered = [] {
    qml_register_types_Tavrel();
    return true;
  }();
  Q_UNUSED(registered);
}
