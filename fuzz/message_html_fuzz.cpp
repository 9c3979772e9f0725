// The message HTML block builder: a base URL on the first line, the HTML after it
// (which may start with "*N" on a line of its own: the rest N times). Every body is
// read within the readers' time limit.

#include "core/widgets/message/html/message_html_blocks.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzzText(data, size);
  const qsizetype split = input.indexOf(QLatin1Char('\n'));
  const QString base = split < 0 ? QStringLiteral("https://chat.example.test") : input.left(split);
  const QString html = fuzzRepeated(split < 0 ? input : input.mid(split + 1));

  readWithinLimit("the body", html, fuzzPlainBody, [&](const QString& given) { (void)message_html::parseMessage(given, base); });
  readWithinLimit("the plain text", html, fuzzPlainBody, [&](const QString& given) {
    (void)message_html::plainMessage(given);
    (void)message_html::plainLine(given);
  });
  (void)message_html::extractPreviewLinks(html, base);
  (void)message_html::routeLinkTap(html.left(200), base);
  return 0;
}
