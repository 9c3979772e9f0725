// tavrel-devserver: a development server that speaks the chat server's REST and
// event-queue API from in-memory state seeded by a JSON fixture.
//
//   tavrel-devserver --port 0 --fixture FILE [--host 127.0.0.1]
//                    [--tls-cert FILE --tls-key FILE] [--heartbeat-seconds N] [--update-root DIR]
//
// Listens on loopback only and prints the port it bound, alone, on the first
// line of standard output. SIGTERM or SIGINT stop it, open long-polls included.

#include "router.h"
#include "sockets.h"
#include "state.h"

#include <httplib.h>

#include <QFile>
#include <QJsonDocument>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>

namespace {

// Turns the command line into options, loads the fixture into the state, binds a plain or TLS
// server to loopback and serves until a signal stops it. The order in main matters: arguments and
// fixture are checked before a socket exists, signals are blocked before threads start, and routes
// are registered before listening. Request workers and the stopper thread share the state under
// its mutex. Bad arguments end the program with 2, a failed start or failed listening with 1, a
// normal stop with 0.
void usage() {
  std::fprintf(stderr,
               "usage: tavrel-devserver --port N --fixture FILE [--host 127.0.0.1|::1] "
               "[--tls-cert FILE --tls-key FILE] [--heartbeat-seconds N] [--update-root DIR] [--feature-level N]\n");
}

// Reads flags in pairs, each taking the argument after it, so "--port 0 --fixture f.json" is
// handled at i = 1 and i = 3. An unknown flag, a flag without a value or a number out of range
// gives false. A repeated flag keeps its last value.
bool parseArguments(int argc, char** argv, ServerOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (i + 1 >= argc) return false;
    const QString value = QString::fromLocal8Bit(argv[++i]);
    bool ok = true;
    if (arg == QLatin1String("--port")) {
      options.port = value.toInt(&ok);
      // 0 is accepted and asks for a free port; 65535 is the highest.
      ok = ok && options.port >= 0 && options.port < 65536;
    } else if (arg == QLatin1String("--fixture")) {
      options.fixturePath = value;
    } else if (arg == QLatin1String("--host")) {
      // main compares the host as text with two literal addresses and resolves no names, so
      // "localhost" has to become one of them here.
      options.host = value == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : value;
    } else if (arg == QLatin1String("--tls-cert")) {
      options.tlsCert = value;
    } else if (arg == QLatin1String("--tls-key")) {
      options.tlsKey = value;
    } else if (arg == QLatin1String("--update-root")) {
      options.updateRoot = value;
    } else if (arg == QLatin1String("--feature-level")) {
      options.featureLevel = value.toInt(&ok);
      ok = ok && *options.featureLevel > 0;
    } else if (arg == QLatin1String("--heartbeat-seconds")) {
      options.heartbeatSeconds = value.toDouble(&ok);
      ok = ok && options.heartbeatSeconds > 0;
    } else {
      return false;
    }
    if (!ok) return false;
  }
  // Certificate and key come together or not at all: a certificate alone compares false with true
  // and is refused.
  return !options.fixturePath.isEmpty() && options.tlsCert.isEmpty() == options.tlsKey.isEmpty();
}

// Throws std::runtime_error when the file can't be opened, isn't JSON or has something other than
// an object at its top; main prints the text and exits with 1.
QJsonObject readFixture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read fixture " + path.toStdString());
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    throw std::runtime_error("fixture " + path.toStdString() + " is not a JSON object: " + error.errorString().toStdString());
  }
  return doc.object();
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  if (!parseArguments(argc, argv, options)) {
    usage();
    return 2;
  }
  if (options.host != QLatin1String("127.0.0.1") && options.host != QLatin1String("::1")) {
    std::fprintf(stderr, "devserver: only loopback addresses may be bound (127.0.0.1 or ::1)\n");
    return 2;
  }

  // Declared before the server and the router, so it is destroyed after both.
  State state;
  state.featureLevel = options.featureLevel;
  try {
    state.fixture = readFixture(options.fixturePath);
    // No lock is needed yet, as no other thread runs. Inside the try, so that an exception thrown
    // while resetting is reported like an unreadable fixture.
    state.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devserver: %s\n", e.what());
    return 1;
  }

  // Signals are taken by one thread with sigwait; every other thread blocks them.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Writing to a client that has gone then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Threads inherit the mask of the thread that creates them, so this must come before the stopper
  // and the workers exist. A thread with SIGTERM unblocked could take it with its default action
  // and end the process without an orderly stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<httplib::Server> http;
  if (options.tls()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.toLocal8Bit().constData(),
                                                    options.tlsKey.toLocal8Bit().constData());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "devserver: cannot use the TLS certificate or key\n");
      return 1;
    }
    http = std::move(tls);
  } else {
    http = std::make_unique<httplib::Server>();
  }
  // Long-polls hold a worker each.
  http->new_task_queue = [] { return new httplib::ThreadPool(64); };
  http->set_keep_alive_max_count(1000);
  http->set_tcp_nodelay(true);

  // Each answer's time, from its request's head to its last byte, in the log.
  static thread_local std::chrono::steady_clock::time_point requestStart;
  // This and the logger run on the worker that serves the request, so the thread-local start time
  // needs no lock. Unhandled lets the routing go on.
  http->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
    // A web sign-in's token is part of its path.
    static const std::string tokenPath = "/accounts/login/subdomain/";
    const std::string path = req.path.rfind(tokenPath, 0) == 0 ? tokenPath + "[redacted]" : req.path;
    const std::string encoding = res.get_header_value("Content-Encoding");
    // An answer written by a content provider has an empty body; its declared length is logged
    // then, even if fewer bytes went out.
    const size_t bytes = res.body.empty() ? res.content_length_ : res.body.size();
    std::fprintf(stderr, "devserver: %s %s %d %zu bytes%s%s %.1f ms\n", req.method.c_str(), path.c_str(), res.status,
                 bytes, encoding.empty() ? "" : " ", encoding.c_str(), ms);
  });

  Router router(*http, state, options);
  registerAuthRoutes(router);
  registerUserRoutes(router);
  registerChannelRoutes(router);
  registerEventRoutes(router);
  registerStaticRoutes(router);
  registerControlRoutes(router);
  registerTestHttpRoutes(router);
  registerLiveEventRoutes(router);
  registerMessageRoutes(router);
  registerUploadRoutes(router);
  registerExtensionRoutes(router);
  registerDraftRoutes(router);
  registerWebLoginRoutes(router);
  registerFixtureGeneratorRoutes(router);
  registerUpdateRoutes(router);
  registerMeetRoutes(router);
  // Must stay last: it adds catch-all patterns, and the library takes the first pattern that
  // matches. A route registered later would be answered with 405 instead of reaching its handler.
  router.finish();

  const std::string host = options.host.toStdString();
  if (options.port == 0) {
    options.port = http->bind_to_any_port(host);
  } else if (!http->bind_to_port(host, options.port)) {
    options.port = -1;
  }
  if (options.port <= 0) {
    std::fprintf(stderr, "devserver: cannot bind %s\n", host.c_str());
    return 1;
  }
  {
    QUrl other(options.origin());
    other.setHost(QStringLiteral("localhost"));
    std::lock_guard<std::mutex> lock(state.mutex);
    state.otherOrigin = other.toString(QUrl::RemovePath);
    // The reset before binding ran without otherOrigin; this one runs with it set.
    state.reset();
  }
  std::printf("%d\n", options.port);
  // Standard output to a pipe is buffered, so without the flush a parent waiting for the port
  // would keep waiting.
  std::fflush(stdout);
  std::fprintf(stderr, "devserver: %s (fixture %s)\n", qPrintable(options.origin()), qPrintable(options.fixturePath));

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    {
      // The flag is set under the lock so that a waiting request can't miss the wakeup. The lock
      // is released before stop(), because workers need it to finish their requests.
      std::lock_guard<std::mutex> lock(state.mutex);
      state.stopping = true;
      state.changed.notify_all();
    }
    http->stop();
    // Idle keep-alive connections would otherwise hold their workers until they time out.
    shutdownAllConnections(options.port);
  });

  const bool listened = http->listen_after_bind();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // If listening ended without a signal, the stopper still sits in sigwait and join would block
    // forever. The signal is blocked in all threads, so it stays pending until sigwait takes it.
    if (!state.stopping) kill(getpid(), SIGTERM);  // lets the stopper thread finish
  }
  stopper.join();
  return listened ? 0 : 1;
}
