#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Resumes `handle` on a later turn of the current thread's event loop, never
// inside the caller's frame: a coroutine that is ending, or code inside a
// signal's emission, hands the resume over instead of running it.
void postResume(std::coroutine_handle<> handle);

namespace async_detail {

// One wait for one emission. It settles once, on the first of: the signal, the
// sender's destruction, the time limit. Settling disconnects everything first,
// then posts the resume, so a second emission in the same turn (or a queued
// one) finds nothing to resume. It lives as a named local of the waiting
// coroutine; the awaiter co_await takes is only a view of it.
template <class... Args>
class SignalWait {
 public:
  using Result = std::optional<std::tuple<std::decay_t<Args>...>>;

  template <class Sender, class Signal>
  SignalWait(Sender* sender, Signal signal, std::chrono::milliseconds longest) {
    if (!sender) {
      settled_ = true;
      return;
    }
    // The anchor lives in the waiting thread: every callback runs there and
    // goes with this object.
    signal_ = QObject::connect(sender, signal, &anchor_, [this](const std::decay_t<Args>&... args) {
      settle(Result(std::in_place, args...));
    });
    destroyed_ = QObject::connect(sender, &QObject::destroyed, &anchor_, [this] { settle(std::nullopt); });
    if (longest.count() >= 0) {
      timer_.setSingleShot(true);
      QObject::connect(&timer_, &QTimer::timeout, &anchor_, [this] { settle(std::nullopt); });
      timer_.start(longest);
    }
  }
  SignalWait(const SignalWait&) = delete;
  SignalWait& operator=(const SignalWait&) = delete;

  struct Awaiter {
    SignalWait* wait;
    bool await_ready() const noexcept { return wait->settled_; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter_ = handle; }
    Result await_resume() const { return std::move(wait->result_); }
  };

 private:
  void settle(Result value) {
    if (settled_) return;
    settled_ = true;
    QObject::disconnect(signal_);
    QObject::disconnect(destroyed_);
    timer_.stop();
    result_ = std::move(value);
    if (auto handle = std::exchange(waiter_, {})) postResume(handle);
  }

  QObject anchor_;
  QTimer timer_;
  QMetaObject::Connection signal_;
  QMetaObject::Connection destroyed_;
  std::coroutine_handle<> waiter_;
  Result result_;
  bool settled_ = false;
};

}  // namespace async_detail

// Waits for the sender's next emission of `signal` and gives its arguments, or
// nothing when the sender was destroyed first or `longest` passed. The wait
// starts at the call: keep the task in a named local, then co_await it.
//   auto answered = awaitSignal(dialog, &Dialog::answered);
//   const auto result = co_await std::move(answered);
template <class Sender, class Owner, class... Args>
QCoro::Task<std::optional<std::tuple<std::decay_t<Args>...>>> awaitSignal(Sender* sender,
                                                                          void (Owner::*signal)(Args...),
                                                                          std::chrono::milliseconds longest) {
  static_assert(std::is_base_of_v<Owner, Sender>, "the signal belongs to the sender");
  async_detail::SignalWait<Args...> wait(sender, signal, longest);
  typename async_detail::SignalWait<Args...>::Awaiter awaiter{&wait};
  co_return co_await awaiter;
}

template <class Sender, class Owner, class... Args>
QCoro::Task<std::optional<std::tuple<std::decay_t<Args>...>>> awaitSignal(Sender* sender,
                                                                          void (Owner::*signal)(Args...)) {
  return awaitSignal(sender, signal, std::chrono::milliseconds(-1));
}
