// The screen reader's text of a message's HTML, read for every chat, topic and
// message row on the UI thread: any input is read within a time limit.

#include "core/widgets/message/html/message_spoken_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString html = fuzzRepeated(fuzzText(data, size));
  QString spoken;
  readWithinLimit("the spoken text", html, fuzzPlainBody, [&](const QString& given) { spoken = message_html::spokenText(given); });
  if (spoken.size() > message_html::kSpokenTextLimit) std::abort();
  return 0;
}
