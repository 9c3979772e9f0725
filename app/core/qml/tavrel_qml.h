#pragma once

// Where the views of the Tavrel QML module live, and its type registration.

#include <QString>
#include <QUrl>

// A file of the module by its path under app/, e.g. "features/app/view/TavrelApp.qml".
QUrl tavrelViewUrl(const QString& path);

// Registers the module's C++ types; safe to call more than once.
void registerTavrelQmlTypes();
