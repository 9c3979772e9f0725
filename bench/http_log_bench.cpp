// Logging one large answer (a 5,000-message page) the way every HTTP answer is
// logged: the logging interceptor, the logger's history and the log file, against
// the floor of decoding the same page once.

#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/network/json_body.h"
#include "features/logs/logs_cubit.h"
#include "fixtures/message_fixture.h"
#include "fixtures/paired_timing.h"
#include "services/logging/app_logger.h"
#include "services/logging/http_log_sink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <memory>

namespace {

const QByteArray& page() {
  static const QByteArray answer = message_fixture::messagesAnswer(5000, 7);
  return answer;
}

void BM_HttpLogFloor_DecodePage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseJsonBody(page()));
  state.counters["page_mb"] = page().size() / 1048576.0;
}
BENCHMARK(BM_HttpLogFloor_DecodePage)->Unit(benchmark::kMillisecond);

// The UI thread's share: the interceptor, the history and the queueing for the file.
// The answer comes decoded, as the client hands it over.
void BM_HttpLogPage(benchmark::State& state) {
  QTemporaryDir dir;
  auto logger = std::make_shared<AppLogger>();
  auto cubit = std::make_unique<LogsCubit>(logger, buildLogFileWriter(dir.path()));
  while (!cubit->isInitialized()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  HttpLoggerInterceptor interceptor(std::make_shared<AppLoggerHttpLogSink>(logger));
  HttpResponse response;
  response.statusCode = 200;
  response.body = page();
  response.json = parseJsonBody(page());
  response.request.method = "GET";
  response.request.baseUrl = QStringLiteral("https://chat.example.test");
  response.request.path = QStringLiteral("/api/v1/messages");
  response.request.responseType = ResponseType::json;
  // Beside its floor, decoding the page once, in interleaved pairs.
  paired_timing::Pairs pairs(0);
  for (auto _ : state) {
    pairs.measure(
        state, [&] { benchmark::DoNotOptimize(parseJsonBody(page())); },
        [&] { auto logged = interceptor.onResponse(response); });
    cubit->writer().flush();
  }
  pairs.report(state);
}
BENCHMARK(BM_HttpLogPage)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
