// The chat-list line of a message's HTML (which may start with "*N" on a line of its
// own: the rest N times), read within the readers' time limit.

#include "features/messenger/message_preview.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString html = fuzzRepeated(fuzzText(data, size));
  QList<message_preview::Run> runs;
  readWithinLimit("the chat-list line", html, fuzzPlainBody, [&](const QString& given) { runs = message_preview::parse(given); });
  (void)message_preview::styledText(runs, QColor(0x11, 0x22, 0x33));
  for (const message_preview::Run& run : runs) (void)message_preview::linkTarget(run.href, QStringLiteral("https://chat.example.test"));
  return 0;
}
