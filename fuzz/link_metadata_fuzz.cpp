// The link-card metadata reader: a page (which may start with "*N" on a line of its
// own: the rest N times). Every page is read within the readers' time limit, even
// under the sanitizers; a slower one is a finding.

#include "core/widgets/message/links/link_metadata.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray page = fuzzRepeated(fuzzText(data, size)).toUtf8();
  link_preview::Metadata metadata;
  readWithinLimit("the page head", page, fuzzPlainPage, [&](const QByteArray& given) {
    metadata = link_preview::parseMetadata(given, QUrl(QStringLiteral("https://site.example/a/")));
  });
  // Addresses come out absolute and web-only.
  for (const QString& address : {metadata.image, metadata.url}) {
    if (!address.isEmpty() && !address.startsWith(QLatin1String("http"))) __builtin_trap();
  }
  return 0;
}
