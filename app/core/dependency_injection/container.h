#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

// The one registry of long-lived objects. Registration functions may take a
// Container& to resolve their own dependencies, or nothing.
class Container {
public:
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  static Container& instance();

  // A new object on every get().
  template <class T, class F>
  void registerFactory(F fn) {
    add<T>(Kind::Factory, maker<T>(std::move(fn)));
  }

  // Built on the first get(), then shared.
  template <class T, class F>
  void registerLazySingleton(F fn) {
    add<T>(Kind::Lazy, maker<T>(std::move(fn)));
  }

  // Lazy singleton known by its interface I, built as Impl.
  template <class I, class Impl, class F>
  void registerLazySingletonAs(F fn) {
    static_assert(std::is_base_of_v<I, Impl>);
    registerLazySingleton<I>([fn = std::move(fn)](Container& c) -> std::shared_ptr<I> {
      return std::shared_ptr<Impl>(call(fn, c));
    });
  }

  template <class T>
  void registerSingleton(std::shared_ptr<T> instance) {
    if (!instance) throw std::logic_error("Container: null singleton for " + typeName(typeid(T)));
    Entry& e = add<T>(Kind::Eager, nullptr);
    e.instance = std::static_pointer_cast<void>(std::move(instance));
  }

  // Built now.
  template <class T, class F>
  void registerEagerSingleton(F fn) {
    registerSingleton<T>(std::shared_ptr<T>(call(fn, *this)));
  }

  // Started now; get() throws until it has finished. allReady() waits for all.
  template <class T, class F>
  void registerSingletonAsync(F fn) {
    auto state = std::make_shared<AsyncState>();
    add<T>(Kind::Async, nullptr).async = state;
    try {
      state->loading = load<T>(state, call(fn, *this));
    } catch (...) {
      unregister<T>();
      throw;
    }
  }

  // Waits until every asynchronous singleton is ready; rethrows the first failure.
  QCoro::Task<> allReady();

  template <class T>
  std::shared_ptr<T> get() {
    return std::static_pointer_cast<T>(resolve(typeid(T)));
  }

  // The singleton when it has been made; null otherwise, and nothing is made.
  template <class T>
  std::shared_ptr<T> existing() const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(typeid(T));
    if (it == entries_.end()) return nullptr;
    const Entry& e = it->second;
    if (e.kind == Kind::Async) return e.async->done ? std::static_pointer_cast<T>(e.async->instance) : nullptr;
    return std::static_pointer_cast<T>(e.instance);
  }

  template <class T>
  bool isRegistered() const {
    std::lock_guard lock(mutex_);
    return entries_.contains(typeid(T));
  }

  template <class T>
  bool unregister() {
    std::lock_guard lock(mutex_);
    return entries_.erase(typeid(T)) > 0;
  }

  // Every registered type, for checks that resolve them all.
  std::vector<std::type_index> registeredTypes() const;
  std::shared_ptr<void> getByType(std::type_index type) { return resolve(type); }
  static std::string typeName(std::type_index type);

  void reset();

private:
  enum class Kind { Factory, Lazy, Eager, Async };
  using Maker = std::function<std::shared_ptr<void>(Container&)>;

  struct AsyncState {
    QCoro::Task<> loading;
    std::shared_ptr<void> instance;
    std::exception_ptr error;
    bool done = false;
  };

  struct Entry {
    Kind kind;
    Maker make;
    std::shared_ptr<void> instance;
    std::shared_ptr<AsyncState> async;
    bool creating = false;
  };

  template <class F>
  static decltype(auto) call(F& fn, Container& c) {
    if constexpr (std::is_invocable_v<F&, Container&>) {
      return fn(c);
    } else {
      return fn();
    }
  }

  template <class T, class F>
  static Maker maker(F fn) {
    return [fn = std::move(fn)](Container& c) mutable -> std::shared_ptr<void> {
      return std::static_pointer_cast<void>(std::shared_ptr<T>(call(fn, c)));
    };
  }

  template <class T, class R>
  static QCoro::Task<> load(std::weak_ptr<AsyncState> weak, QCoro::Task<R> making) {
    std::shared_ptr<void> made;
    std::exception_ptr error;
    try {
      made = std::static_pointer_cast<void>(std::shared_ptr<T>(co_await std::move(making)));
      if (!made) throw std::logic_error("Container: asynchronous singleton " + typeName(typeid(T)) + " gave null");
    } catch (...) {
      error = std::current_exception();
    }
    // Unregistered meanwhile: nothing to store.
    if (auto state = weak.lock()) {
      state->instance = std::move(made);
      state->error = error;
      state->done = true;
    }
  }

  template <class T>
  Entry& add(Kind kind, Maker make) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.try_emplace(typeid(T), Entry{kind, std::move(make), {}, {}, false});
    if (!inserted) throw std::logic_error("Container: " + typeName(typeid(T)) + " is already registered");
    return it->second;
  }

  std::shared_ptr<void> resolve(std::type_index type);

  mutable std::recursive_mutex mutex_;
  std::unordered_map<std::type_index, Entry> entries_;
};
