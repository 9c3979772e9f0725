// The link-card metadata reader: a page (which may start with "*N" on a line of its
// own: the rest N times). Every page is read well within a second, even under the
// sanitizers; a slower one is a finding.

#include <QElapsedTimer>

#include "core/widgets/message/link_metadata.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray page = fuzzRepeated(fuzzText(data, size)).toUtf8();
  QElapsedTimer clock;
  clock.start();
  const link_preview::Metadata metadata = link_preview::parseMetadata(page, QUrl(QStringLiteral("https://site.example/a/")));
  if (clock.elapsed() > 1000) __builtin_trap();
  // Addresses come out absolute and web-only.
  for (const QString& address : {metadata.image, metadata.url}) {
    if (!address.isEmpty() && !address.startsWith(QLatin1String("http"))) __builtin_trap();
  }
  return 0;
}
