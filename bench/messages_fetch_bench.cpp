// Fetching and decoding a 1,000-message page from the development server over
// loopback: the main HTTP client with its interceptors, the messages data source
// and the strict reader, then the entities.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/messages/datasources/messages_data_source.h"
#include "services/token_storage/in_memory_token_storage.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>
#include "support/test_paths.h"

namespace {

// Runs the event loop until the task ends; rethrows its failure.
template <class T>
T awaitTask(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  // The coroutine reaches its captures through this closure object, so the lambda needs a name and
  // must outlive the running task; a temporary would be gone after the first suspension.
  auto runner = [&]() -> QCoro::Task<> {
    try {
      result = co_await std::move(task);
    } catch (...) {
      // Kept and rethrown below, so a failure surfaces in the caller and the loop is still told to
      // quit.
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  // A QCoro task starts running at the call, so it may already have ended here. Its quit() would
  // then have come before exec() and had no effect, leaving the loop to wait for the timeout.
  if (!done) {
    // After 60 seconds the loop ends without a result, which becomes the "task did not finish"
    // error. With the loop as its context, the timer cannot fire once the loop is gone.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (error) std::rethrow_exception(error);
  if (!result) throw std::runtime_error("task did not finish");
  return std::move(*result);
}

// Drops every entry, so the client can be built with its logging sink without the cost of storing
// or writing logs.
class SilentLogSink : public HttpLogSink {
 public:
  void log(const HttpLogEntry&) override {}
};

// A development server with 1,000 more messages for the user iago: half of them
// direct, half in a channel, each with a paragraph, a link, emphasis and a mention.
class LoadedServer {
 public:
  LoadedServer() {
    // Only the server's error output is forwarded; its standard output stays readable here,
    // because the port arrives on it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice of a free port to the system. The server's first output line is
    // then read as the number it got.
    process_.start(testing_support::devserverPath(),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fixture"),
                    testing_support::devserverFixture()});
    if (!process_.waitForStarted(10'000) || !process_.waitForReadyRead(10'000)) {
      throw std::runtime_error("devserver did not start");
    }
    port_ = process_.readLine().trimmed().toInt();
    baseUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(port_);

    QFile fixture(testing_support::devserverFixture());
    fixture.open(QIODevice::ReadOnly);
    for (const QJsonValue& user : QJsonDocument::fromJson(fixture.readAll())["users"].toArray()) {
      // The key comes from the same fixture file the server was started with, so the two agree. It
      // stays empty if the user is not in the file.
      if (user["email"] == QLatin1String("iago@tavrel.test")) apiKey_ = user["api_key"].toString();
    }

    HttpClient control(BaseOptions{baseUrl_, {}, {}, {}, {}});
    const QString content = QStringLiteral(
        "<p>Status update {n}: the <strong>release</strong> build passed, see "
        "<a href=\"https://ci.example.com/builds/{n}\">the build log</a>. "
        "<span class=\"user-mention\" data-user-id=\"8\">@Iago</span> please review the "
        "<code>event_queue</code> changes before Friday.</p>");
    const QJsonObject batches[] = {
        {{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{"iago@tavrel.test"}}},
        {{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "general"}, {"topic", "releases"}},
    };
    // Taken by value, so the shared fields can be added to each batch while the array stays const.
    // Two batches of 500 make the 1,000 messages the benchmark asks for.
    for (QJsonObject batch : batches) {
      batch.insert(QStringLiteral("count"), 500);
      batch.insert(QStringLiteral("content"), content);
      awaitTask(control.post(QStringLiteral("/devserver/messages/bulk"), RequestBody::fromJson(batch)));
    }
  }

  ~LoadedServer() {
    process_.terminate();
    // The server gets five seconds to end by itself before it is killed.
    if (!process_.waitForFinished(5000)) process_.kill();
  }

  const QString& baseUrl() const { return baseUrl_; }
  const QString& apiKey() const { return apiKey_; }

 private:
  QProcess process_;
  int port_ = 0;
  QString baseUrl_;
  QString apiKey_;
};

void BM_MessagesFetch_1000MessagePage(benchmark::State& state) {
  LoadedServer server;
  // A process-wide setting, pointed at this server before the client is built and cleared at the
  // end, so later benchmarks do not inherit the address of a stopped server.
  AppConstants::baseUrl = server.baseUrl();
  auto tokens = std::make_shared<InMemoryTokenStorage>();
  // awaitTask needs a task with a value, so saving the token is wrapped in one that returns true.
  // The temporary lambda lives until the end of this full statement, which is after awaitTask has
  // returned.
  awaitTask([&]() -> QCoro::Task<bool> {
    co_await tokens->saveToken(server.baseUrl(), QStringLiteral("iago@tavrel.test"), server.apiKey());
    co_return true;
  }());
  MessagesDataSourceImpl dataSource(DioFactory::build(server.baseUrl(), tokens, std::make_shared<SilentLogSink>()));

  MessagesRequestDto request;
  request.anchor = QStringLiteral("newest");
  // Asks for the newest messages and nothing after them; the bulk posts guarantee that there are
  // enough to fill the page.
  request.numBefore = 1000;
  request.numAfter = 0;
  request.applyMarkdown = true;
  request.includeAnchor = true;
  qint64 bytes = 0;
  for (auto _ : state) {
    const MessagesResponseDto page = awaitTask(dataSource.getMessages(request));
    const MessagesResponseEntity entity = page.toEntity(std::nullopt);
    benchmark::DoNotOptimize(entity.messages.constData());
    if (entity.messages.size() != 1000) {
      state.SkipWithError("wrong message count");
      break;
    }
    // Reset for each page, so the counter shows the content size of one page, not a sum that grows
    // with the iterations.
    bytes = 0;
    for (const auto& m : entity.messages) bytes += m.content.size();
  }
  state.counters["messages"] = 1000;
  state.counters["content_chars"] = double(bytes);
  AppConstants::baseUrl.clear();
}

}  // namespace

// Wall-clock time is used because the server works in another process while this one waits in its
// event loop; CPU time here would leave that out.
BENCHMARK(BM_MessagesFetch_1000MessagePage)->Unit(benchmark::kMillisecond)->UseRealTime();
