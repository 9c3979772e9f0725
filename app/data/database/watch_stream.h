#pragma once

// A stream of results that a listener receives one after another on the UI
// thread; watched database queries are delivered this way. A stream does
// nothing until listened to, and each listener gets a run of its own.

#include <QList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Keeps a listener attached; cancelling (or destroying the subscription) stops
// every later delivery.
class StreamSubscription {
public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  StreamSubscription(StreamSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  void cancel() {
    if (auto f = std::exchange(cancel_, {})) f();
  }
  bool isActive() const { return bool(cancel_); }

private:
  std::function<void()> cancel_;
};

template <class T>
class WatchStream {
public:
  using DataListener = std::function<void(T)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;
  using Start = std::function<StreamSubscription(DataListener, ErrorListener)>;

  WatchStream() = default;
  explicit WatchStream(Start start) : start_(std::move(start)) {}

  // onData gets each result; onError each failure (the stream goes on after one).
  [[nodiscard]] StreamSubscription listen(DataListener onData, ErrorListener onError = {}) const {
    if (!start_) return {};
    return start_(std::move(onData), std::move(onError));
  }

  // A stream of f applied to each result. An exception thrown by f reaches onError.
  template <class F>
  auto map(F f) const -> WatchStream<std::invoke_result_t<F, T>> {
    using R = std::invoke_result_t<F, T>;
    auto start = start_;
    return WatchStream<R>([start, f = std::move(f)](std::function<void(R)> onData,
                                                    std::function<void(std::exception_ptr)> onError) {
      if (!start) return StreamSubscription();
      return start(
          [f, onData = std::move(onData), onError](T value) {
            std::optional<R> mapped;
            try {
              mapped.emplace(f(std::move(value)));
            } catch (...) {
              if (onError) onError(std::current_exception());
              return;
            }
            onData(std::move(*mapped));
          },
          onError);
    });
  }

private:
  Start start_;
};
