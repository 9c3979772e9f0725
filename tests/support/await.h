#pragma once

// Runs the Qt event loop until a task finishes, failing the test on time-out.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QtGlobal>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

// An instrumented build (the sanitizer run sets ASAN_OPTIONS) runs several times
// slower: its deadlines are longer, the conditions the same.
inline bool instrumentedRun() { return qEnvironmentVariableIsSet("ASAN_OPTIONS"); }

inline std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout) {
  static const int factor = instrumentedRun() ? 4 : 1;
  return timeout * factor;
}

struct AwaitTimeout : std::runtime_error {
  AwaitTimeout() : std::runtime_error("task did not finish in time") {}
};

// Waits for the task; rethrows what the task threw. A task that ends after the
// time-out writes into state of its own, never into this frame.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    QEventLoop* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  auto runner = [](QCoro::Task<T> task, std::shared_ptr<State> s) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        s->result = 0;
      } else {
        s->result = co_await std::move(task);
      }
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
    if (s->loop) s->loop->quit();
  };
  auto running = runner(std::move(task), state);
  if (!state->done) {
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(scaledTimeout(timeout), &loop, [&] { loop.quit(); });
    loop.exec();
    state->loop = nullptr;
  }
  if (!state->done) throw AwaitTimeout();
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}

// Spins the event loop until the condition holds or the time runs out.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (pred()) loop.quit(); });
  QTimer::singleShot(scaledTimeout(timeout), &loop, [&] { loop.quit(); });
  if (pred()) return true;
  poll.start();
  loop.exec();
  return pred();
}

// Runs the event loop until what was posted before the call has run, and what
// that posted in turn, `turns` deep. A sentinel before checking that nothing came.
inline bool drainEvents(int turns = 3) {
  for (int i = 0; i < turns; ++i) {
    QObject context;
    bool turned = false;
    QTimer::singleShot(0, &context, [&turned] { turned = true; });
    if (!waitUntil([&turned] { return turned; })) return false;
  }
  return true;
}

}  // namespace testing_support
