#include "core/config/theme/app_fonts.h"

#include <QDebug>
#include <QDir>
#include <QFontDatabase>

void loadAppFonts() {
  static const bool loaded = [] {
    const QDir dir(QStringLiteral(":/tavrel/assets/fonts"));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
      if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
        qWarning().noquote() << "fonts: cannot load" << file;
    }
    return !files.isEmpty();
  }();
  Q_UNUSED(loaded);
}
