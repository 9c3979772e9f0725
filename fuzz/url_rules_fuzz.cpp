// The link rules: a base URL on the first line, a link text after it.

#include "core/network/origin.h"
#include "core/utils/utils.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzzText(data, size);
  const qsizetype split = input.indexOf(QLatin1Char('\n'));
  const QString base = split < 0 ? input : input.left(split);
  const QString text = split < 0 ? QString() : input.mid(split + 1);

  const QUrl raw(text, QUrl::TolerantMode);
  (void)isExternalToBase(raw, base);
  (void)isAllowedUrlScheme(raw);
  const std::optional<QUrl> url = parseUrlWithBase(text, base);
  if (!url) return 0;
  const bool external = isExternalToBase(*url, base);
  const QUrl baseUrl(base, QUrl::StrictMode);
  // The same origin is symmetric, and a link of the base's own origin never leaves it.
  if (sameOrigin(*url, baseUrl) != sameOrigin(baseUrl, *url)) __builtin_trap();
  if (sameOrigin(*url, baseUrl) && external) __builtin_trap();
  return 0;
}
