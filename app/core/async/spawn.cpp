#include "core/async/spawn.h"

#include "core/async/signal_wait.h"

#include <QDebug>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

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

// What the task and its waiter share: the task may end long after the waiter
// gave up and is gone, so it only ever touches this.
struct Race {
  bool ended = false;
  std::coroutine_handle<> waiter;
  QTimer timer;

  Race() {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { wake(); });
  }
  void end() {
    ended = true;
    wake();
  }
  // Called from the ending task too: the waiter goes on in a turn of its own.
  void wake() {
    timer.stop();
    if (auto handle = std::exchange(waiter, {})) postResume(handle);
  }
};

// Resumes at the task's end or at the time-out, whichever comes first.
class RaceAwaiter {
 public:
  RaceAwaiter(std::shared_ptr<Race> race, std::chrono::milliseconds longest)
      : race_(std::move(race)), longest_(longest) {}
  // The coroutine machinery may move the awaiter before it suspends.
  RaceAwaiter(RaceAwaiter&&) = default;
  RaceAwaiter& operator=(RaceAwaiter&&) = delete;
  // A waiter destroyed while suspended is never resumed.
  ~RaceAwaiter() {
    if (!race_) return;
    race_->waiter = {};
    race_->timer.stop();
  }

  bool await_ready() const noexcept { return race_->ended || longest_.count() <= 0; }
  void await_suspend(std::coroutine_handle<> handle) {
    race_->waiter = handle;
    race_->timer.start(longest_);
  }
  bool await_resume() const noexcept { return race_->ended; }

 private:
  std::shared_ptr<Race> race_;
  std::chrono::milliseconds longest_;
};

}  // namespace

void postResume(std::coroutine_handle<> handle) {
  // Without a context the call is queued to the current thread's event loop.
  QTimer::singleShot(0, [handle] { handle.resume(); });
}

void spawn(QCoro::Task<> task, const char* where) {
  // The returned task may be dropped: a running coroutine frees itself when done.
  guarded(std::move(task), where);
}

QCoro::Task<bool> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds longest, const char* where) {
  auto race = std::make_shared<Race>();
  auto run = [](QCoro::Task<> task, std::shared_ptr<Race> race) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    race->end();
    // Logged by spawn, with `where`.
    if (failure) std::rethrow_exception(failure);
  };
  spawn(run(std::move(task), race), where);
  co_return co_await RaceAwaiter(race, longest);
}
