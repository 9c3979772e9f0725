#include "core/config/theme/app_fonts.h"

#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QResource>

void loadAppFonts() {
  static const bool loaded = [] {
    const QDir dir(QStringLiteral(":/tavrel/assets/fonts"));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
      // An uncompressed resource is handed over in place rather than copied onto the heap.
      const QResource resource(dir.filePath(file));
      const bool inPlace = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
      const int id = inPlace ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                   reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                             : QFontDatabase::addApplicationFont(dir.filePath(file));
      if (id < 0)
        qWarning().noquote() << "fonts: cannot load" << file;
    }
    // Emoji in any text (the composer's field too) come from the colour font
    // before any font that only has them in black.
    QFont::insertSubstitution(QStringLiteral("Montserrat"), QStringLiteral("Noto Color Emoji"));
    return !files.isEmpty();
  }();
  Q_UNUSED(loaded);
}
