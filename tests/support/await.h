#pragma once

// Runs the Qt event loop until a task finishes, failing the test on time-out.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace testing_support {

struct AwaitTimeout : std::runtime_error {
  AwaitTimeout() : std::runtime_error("task did not finish in time") {}
};

// Waits for the task; rethrows what the task threw.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result = 0;
      } else {
        result = co_await std::move(task);
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) {
    QTimer::singleShot(timeout, &loop, [&] { loop.quit(); });
    loop.exec();
  }
  if (!done) throw AwaitTimeout();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Spins the event loop until the condition holds or the time runs out.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (pred()) loop.quit(); });
  QTimer::singleShot(timeout, &loop, [&] { loop.quit(); });
  if (pred()) return true;
  poll.start();
  loop.exec();
  return pred();
}

}  // namespace testing_support
