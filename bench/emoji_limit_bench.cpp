// Limiting the full emoji set to an organization's 1,800 server codes, as the
// reaction and status pickers do on every open.

#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/emoji/emoji_set.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace {

const EmojiSet& fullSet() {
  static const EmojiSet set = [] {
    QFile file(QStringLiteral(":/tavrel/assets/emoji/emoji.json"));
    file.open(QIODevice::ReadOnly);
    return readEmojiSet(file.readAll());
  }();
  return set;
}

// 1,800 codes: every third built-in emoji (upper case, some with "-FE0F"), the rest custom.
QSet<QString> serverCodes() {
  QSet<QString> codes;
  int n = 0;
  for (const EmojiCategory& c : fullSet()) {
    for (const EmojiEntry& e : c.emoji) {
      if (n++ % 3 == 0 && codes.size() < 1200) {
        const QString server = n % 2 ? e.code.toUpper() + QStringLiteral("-FE0F") : e.code.toUpper();
        codes.insert(normalizeEmojiCode(server));
      }
    }
  }
  for (int i = 0; codes.size() < 1800; ++i) codes.insert(QStringLiteral("custom_%1").arg(i));
  return codes;
}

void BM_LimitEmojiSet(benchmark::State& state) {
  const EmojiSet& set = fullSet();
  const QSet<QString> codes = serverCodes();
  for (auto _ : state) {
    EmojiSet limited = limitEmojiSet(set, codes);
    benchmark::DoNotOptimize(limited);
  }
}
BENCHMARK(BM_LimitEmojiSet)->Unit(benchmark::kMicrosecond);

}  // namespace
