// The confinement check of ZIP entry names: a name it lets through must stay
// inside the extraction folder once joined and cleaned.

#include "features/update/update_installer.h"
#include "fuzz_support.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString name = fuzzText(data, size);
  if (!update_installer::isConfinedEntryName(name)) return 0;
  const QString root = QStringLiteral("/tmp/extract");
  const QString unified = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString target = QDir::cleanPath(root + QLatin1Char('/') + unified);
  if (target != root && !target.startsWith(root + QLatin1Char('/'))) __builtin_trap();
  return 0;
}
