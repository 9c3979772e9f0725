// Decoding a 1,000-message GET /messages answer: the bare JSON parse next to
// the strict read into entities.

#include "fixtures/message_fixture.h"

#include "core/json/json_reader.h"
#include "data/messages/dto/message_dto.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

namespace {

// Times two readings of the same 1,000-message answer: QJsonDocument alone, and JsonReader
// followed by a DTO and an entity for each message. The bytes are generated once, on first use,
// and shared, so both benchmarks work on identical input and generation stays outside their loops.
const QByteArray& answer() {
  static const QByteArray bytes = message_fixture::messagesAnswer(1000);
  return bytes;
}

void BM_MessagePage_JsonParse(benchmark::State& state) {
  const QByteArray& bytes = answer();
  for (auto _ : state) {
    QJsonDocument doc = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
  state.counters["messages"] = 1000;
}

void BM_MessagePage_StrictDecodeToEntities(benchmark::State& state) {
  const QByteArray& bytes = answer();
  for (auto _ : state) {
    // The text is parsed anew in each iteration, so this figure includes parsing as well as the
    // conversion.
    const JsonReader reader = JsonReader::parse(bytes);
    const auto messages = reader.array(QStringLiteral("messages")).map([](const JsonReader& m) {
      return MessageDto::fromJson(m).toEntity();
    });
    benchmark::DoNotOptimize(messages.constData());
    // A wrong count marks the run as failed, so an incomplete decode cannot pass for a fast one.
    if (messages.size() != 1000) state.SkipWithError("wrong message count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

}  // namespace

BENCHMARK(BM_MessagePage_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagePage_StrictDecodeToEntities)->Unit(benchmark::kMillisecond);
