// The screen reader's text of a message's HTML, read for every chat, topic and
// message row on the UI thread: any input is read within a time limit.

#include "core/widgets/message/message_spoken_text.h"
#include "fuzz_support.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Far above what the largest input the readers take costs here (sanitizers included);
// a case over it is a fault, as a window that stops answering is.
constexpr qint64 kLimitMs = 1500;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString html = fuzzRepeated(fuzzText(data, size));
  QElapsedTimer timer;
  timer.start();
  const QString spoken = message_html::spokenText(html);
  const qint64 elapsed = timer.elapsed();
  if (elapsed > kLimitMs) {
    std::fprintf(stderr, "spoken text took %lld ms for %lld characters\n", static_cast<long long>(elapsed),
                 static_cast<long long>(html.size()));
    std::abort();
  }
  if (spoken.size() > message_html::kSpokenTextLimit) std::abort();
  return 0;
}
