#include "core/async/spawn.h"

#include "core/async/signal_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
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

// Resumes at the task's end or at the time-out, whichever comes first. A view
// of the race, which the waiting coroutine holds.
struct RaceAwaiter {
  Race* race;
  std::chrono::milliseconds longest;

  bool await_ready() const noexcept { return race->ended || longest.count() <= 0; }
  void await_suspend(std::coroutine_handle<> handle) {
    race->waiter = handle;
    race->timer.start(longest);
  }
  bool await_resume() const noexcept { return race->ended; }
};

// A waiter destroyed while suspended is never resumed.
struct ForgetWaiter {
  Race& race;
  ~ForgetWaiter() {
    race.waiter = {};
    race.timer.stop();
  }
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
  const ForgetWaiter forget{*race};
  RaceAwaiter awaiter{race.get(), longest};
  co_return co_await awaiter;
}

bool turnEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds longest) {
  const QDeadlineTimer deadline(longest);
  // Wakes the wait for events now and then, so the deadline is met without one.
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // No QEventLoop: the application may already have been told to quit, which ends one at once.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}
