#include "core/async/spawn.h"

#include <QCoro/QCoroTimer>
#include <QDebug>

#include <exception>
#include <memory>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const char* where) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Unhandled failure in" << where << "-" << e.what();
  } catch (...) {
    qWarning().noquote() << "Unhandled failure in" << where << "- unknown exception";
  }
}

}  // namespace

void spawn(QCoro::Task<> task, const char* where) {
  // The returned task may be dropped: a running coroutine frees itself when done.
  guarded(std::move(task), where);
}

QCoro::Task<bool> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds longest, const char* where) {
  auto done = std::make_shared<bool>(false);
  auto run = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
    // Set however the task ends.
    struct Mark {
      std::shared_ptr<bool> done;
      ~Mark() { *done = true; }
    } mark{std::move(done)};
    co_await std::move(task);
  };
  spawn(run(std::move(task), done), where);
  const auto until = std::chrono::steady_clock::now() + longest;
  const std::chrono::milliseconds step(20);
  while (!*done && std::chrono::steady_clock::now() < until) {
    auto pause = QCoro::sleepFor(step);
    co_await std::move(pause);
  }
  co_return *done;
}
