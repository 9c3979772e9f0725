// 10,000 log entries through the logger into the log file: the UI-thread cost
// (logging, formatting, queueing) per entry, and the time until all are on disk.

#include "features/logs/logs_cubit.h"
#include "services/logging/app_logger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

// Logs batches of 10,000 entries through an AppLogger while a LogsCubit, given a file writer on a
// temporary directory, passes them on to disk. Both benchmarks wait for the cubit to be
// initialized before the first entry, and both flush the writer at the end of an iteration, so no
// batch starts behind the backlog of the one before. One keeps that flush out of its time; the
// other counts it.
constexpr int kEntries = 10'000;

std::unique_ptr<LogsCubit> readyCubit(const std::shared_ptr<AppLogger>& logger, const QString& dir) {
  // Initialization is waited for by pumping events here, since no event loop is running in the
  // benchmark. The wait has no time limit.
  auto cubit = std::make_unique<LogsCubit>(logger, buildLogFileWriter(dir));
  while (!cubit->isInitialized()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return cubit;
}

LogEntry sample(int i) {
  LogEntry entry;
  entry.key = i % 2 ? LogKeys::httpResponse : LogKeys::httpRequest;
  entry.message = QStringLiteral("https://chat.example.test/api/v1/messages?anchor=%1&num_before=50").arg(i);
  // Odd entries are responses with a small JSON body, even ones bare requests: 3 carries message
  // id 3, 4 has no body.
  if (i % 2) {
    entry.responseData = QJsonObject{{"result", "success"}, {"msg", ""},
                                     {"messages", QJsonArray{QJsonObject{{"id", i}, {"content", "<p>Hello</p>"}}}}};
  }
  return entry;
}

void BM_LogEntriesUiThread(benchmark::State& state) {
  QTemporaryDir dir;
  auto logger = std::make_shared<AppLogger>();
  auto cubit = readyCubit(logger, dir.path());
  QList<LogEntry> entries;
  // Built before the timed loop, so making the JSON is not counted as logging.
  for (int i = 0; i < kEntries; ++i) entries.append(sample(i));
  for (auto _ : state) {
    for (const LogEntry& entry : entries) logger->log(entry);
    state.PauseTiming();
    cubit->writer().flush();
    state.ResumeTiming();
  }
  // Seconds per entry on the UI thread.
  state.counters["ui_per_entry"] = benchmark::Counter(static_cast<double>(kEntries) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogEntriesUiThread)->Unit(benchmark::kMillisecond);

void BM_LogEntriesToDisk(benchmark::State& state) {
  QTemporaryDir dir;
  auto logger = std::make_shared<AppLogger>();
  auto cubit = readyCubit(logger, dir.path());
  for (auto _ : state) {
    // Here the entries are built inside the timed loop, unlike in the UI-thread benchmark.
    for (int i = 0; i < kEntries; ++i) logger->log(sample(i));
    cubit->writer().flush();
  }
  state.SetItemsProcessed(static_cast<int64_t>(kEntries) * state.iterations());
}
BENCHMARK(BM_LogEntriesToDisk)->Unit(benchmark::kMillisecond);

}  // namespace
