// The chat-list line of a message's HTML.

#include "features/messenger/message_preview.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QList<message_preview::Run> runs = message_preview::parse(fuzzText(data, size));
  (void)message_preview::styledText(runs, QColor(0x11, 0x22, 0x33));
  for (const message_preview::Run& run : runs) (void)message_preview::linkTarget(run.href, QStringLiteral("https://chat.example.test"));
  return 0;
}
