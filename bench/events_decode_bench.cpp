// Reading one poll answer of 1,000 mixed events (every kind the client hands
// on, plus heartbeats and a type it ignores) into event entities.

#include "fixtures/message_fixture.h"
#include "fixtures/paired_timing.h"

#include "core/json/json_reader.h"
#include "data/real_time_events/dto/events_by_queue_id_dto.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The remainder of n by 12 picks the kind, so the mix repeats every 12 events. Remainders 0, 1 and
// 2 all give messages, which makes 252 of them for n from 0 to 999. Only the message case uses the
// generator; the other kinds follow from n alone.
QJsonObject event(int n, std::mt19937& rng) {
  const QString op = n % 2 ? QStringLiteral("add") : QStringLiteral("remove");
  switch (n % 12) {
    case 0:
    case 1:
    case 2:
      return {{"type", "message"}, {"flags", QJsonArray{"mentioned"}}, {"message", message_fixture::message(n, rng)}};
    case 3:
      return {{"type", "typing"}, {"op", "start"}, {"message_type", "direct"},
              {"sender", QJsonObject{{"user_id", 7}, {"email", "ivan@example.com"}}},
              {"recipients", QJsonArray{QJsonObject{{"user_id", 3}, {"email", "anna@example.com"}},
                                        QJsonObject{{"user_id", 7}, {"email", "ivan@example.com"}}}}};
    case 4:
      return {{"type", "presence"}, {"user_id", 9}, {"email", "oleg@example.com"}, {"server_timestamp", 1700000000.5},
              {"presence", QJsonObject{{"website", QJsonObject{{"client", "website"}, {"status", "active"},
                                                               {"timestamp", 1700000000}, {"pushable", false}}}}}};
    case 5:
      return {{"type", "update_message_flags"}, {"op", op}, {"operation", op}, {"flag", "read"},
              {"messages", QJsonArray{n, n + 1, n + 2}}, {"all", false}};
    case 6:
      return {{"type", "reaction"}, {"op", op}, {"user_id", 11}, {"message_id", n}, {"emoji_name", "thumbs_up"},
              {"emoji_code", "1f44d"}, {"reaction_type", "unicode_emoji"}};
    case 7:
      return {{"type", "delete_message"}, {"message_id", n}, {"message_type", "stream"}, {"stream_id", 1},
              {"topic", "office"}};
    case 8:
      return {{"type", "update_message"}, {"user_id", 7}, {"message_id", n}, {"message_ids", QJsonArray{n}},
              {"content", "edited **text**"}, {"rendered_content", "<p>edited <strong>text</strong></p>"},
              {"flags", QJsonArray{"read"}}, {"rendering_only", false}};
    case 9:
      return {{"type", "subscription"}, {"op", "update"}, {"stream_id", 1}, {"property", "color"}, {"value", "#aabbcc"}};
    case 10:
      return {{"type", "user_topic"}, {"stream_id", 1}, {"topic_name", "office"}, {"last_updated", 1700000000},
              {"visibility_policy", 1}};
    default:
      // Only remainder 11 gets here, and it alternates: n = 11 and 35 give a heartbeat, 23 and 47
      // a realm_user event. Over 1,000 events that is 42 heartbeats and 41 realm_user events.
      return n % 24 == 11 ? QJsonObject{{"type", "heartbeat"}}
                          : QJsonObject{{"type", "realm_user"}, {"op", "update"},
                                        {"person", QJsonObject{{"user_id", 7}, {"full_name", "Ivan Petrov"}}}};
  }
}

// Built on the first call and then kept, so the benchmarks here read the same bytes. Each one
// fetches them before its timed loop, which keeps the building out of the measurement.
const QByteArray& answer() {
  static const QByteArray bytes = [] {
    // The fixed seed repeats the same random draws in every run, so results stay comparable.
    std::mt19937 rng(42);
    QJsonArray events;
    for (int n = 0; n < 1000; ++n) {
      QJsonObject e = event(n, rng);
      // event() leaves the queue's own id out, so it is added here, from 0 to 999 in list order.
      // It is a different field from the message_id some events carry, though both come from n.
      e.insert("id", n);
      events.append(e);
    }
    return QJsonDocument(QJsonObject{{"result", "success"}, {"msg", ""}, {"queue_id", "q"}, {"events", events}})
        .toJson(QJsonDocument::Compact);
  }();
  return bytes;
}

void BM_EventBatch_JsonParse(benchmark::State& state) {
  const QByteArray& bytes = answer();
  for (auto _ : state) {
    // The document dies inside the iteration, so freeing the parsed tree is timed along with the
    // parse.
    QJsonDocument doc = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_EventBatch_StrictDecodeToEntities(benchmark::State& state) {
  const QByteArray& bytes = answer();
  for (auto _ : state) {
    const auto entity = EventByQueueIdResponseDto::fromJson(JsonReader::parse(bytes)).toEntity();
    benchmark::DoNotOptimize(entity.events.constData());
    // Heartbeats and realm_user events must come back as entities too. A decoder that dropped them
    // would do less work, and this check reports that as an error instead of a better time.
    if (entity.events.size() != 1000) state.SkipWithError("wrong event count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
  state.counters["events"] = 1000;
}

// The decode beside its floor, the bare parse of the same bytes, in interleaved pairs.
void BM_EventBatch_DecodeBesideTheParse(benchmark::State& state) {
  const QByteArray& bytes = answer();
  paired_timing::Pairs pairs(2);
  for (auto _ : state) {
    pairs.measure(
        state,
        [&] {
          QJsonDocument doc = QJsonDocument::fromJson(bytes);
          benchmark::DoNotOptimize(doc);
        },
        [&] {
          const auto entity = EventByQueueIdResponseDto::fromJson(JsonReader::parse(bytes)).toEntity();
          benchmark::DoNotOptimize(entity.events.constData());
          if (entity.events.size() != 1000) state.SkipWithError("wrong event count");
        });
  }
  pairs.report(state);
}

}  // namespace

BENCHMARK(BM_EventBatch_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventBatch_StrictDecodeToEntities)->Unit(benchmark::kMillisecond);
// With manual time the library takes the iteration time set on the state, not its own clock around
// the loop body, which holds both halves of a pair.
BENCHMARK(BM_EventBatch_DecodeBesideTheParse)->Unit(benchmark::kMillisecond)->UseManualTime();
