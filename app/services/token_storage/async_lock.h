#pragma once

#include "core/async/signal_wait.h"

#include <coroutine>
#include <deque>

// A lock for coroutines on one thread: waiters get it in arrival order.
class AsyncLock {
 public:
  class Guard {
   public:
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->unlock();
    }

   private:
    AsyncLock* lock_;
  };

  struct Acquire {
    AsyncLock* lock;
    bool await_ready() {
      if (lock->locked_) return false;
      lock->locked_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { lock->waiters_.push_back(handle); }
    Guard await_resume() { return Guard(lock); }
  };

  // co_await lock.acquire() gives a guard that releases on destruction.
  Acquire acquire() { return Acquire{this}; }

 private:
  void unlock() {
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes straight to the next waiter, which goes on in a turn of
    // its own: the guard may be released by a coroutine that is ending.
    auto next = waiters_.front();
    waiters_.pop_front();
    postResume(next);
  }

  bool locked_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};
