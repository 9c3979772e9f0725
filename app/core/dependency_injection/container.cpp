/*
 * Resolves registered types to shared objects, building lazy and factory ones on demand and
 * handing out eager and finished asynchronous ones as stored. The mutex guards the entry map, and
 * resolve holds it while a factory runs. allReady and reset move what they need out of the map
 * first, then wait or destroy without the lock.
 */
#include "core/dependency_injection/container.h"

#include <QList>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

Container& Container::instance() {
  static Container container;
  return container;
}

std::string Container::typeName(std::type_index type) {
#if defined(__GNUG__)
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it must be released with free, not delete.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

std::shared_ptr<void> Container::resolve(std::type_index type) {
  // The mutex is recursive because a factory may call get() for its own dependencies on this
  // thread.
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(type);
  if (it == entries_.end()) throw std::logic_error("Container: " + typeName(type) + " is not registered");
  Entry& e = it->second;
  switch (e.kind) {
    case Kind::Eager:
      return e.instance;
    case Kind::Async:
      if (!e.async->done) {
        throw std::logic_error("Container: " + typeName(type) + " is not ready yet; await allReady() first");
      }
      if (e.async->error) std::rethrow_exception(e.async->error);
      return e.async->instance;
    case Kind::Lazy:
      if (e.instance) return e.instance;
      break;
    case Kind::Factory:
      break;
  }
  // If A's factory gets B and B's gets A, the second request for A finds the flag set and throws.
  // Both catch blocks then clear their flags, so a later get() can try again.
  if (e.creating) throw std::logic_error("Container: cyclic dependency while building " + typeName(type));
  e.creating = true;
  std::shared_ptr<void> made;
  try {
    made = e.make(*this);
  } catch (...) {
    e.creating = false;
    throw;
  }
  e.creating = false;
  if (!made) throw std::logic_error("Container: the factory of " + typeName(type) + " gave null");
  if (e.kind == Kind::Lazy) e.instance = made;
  return made;
}

QCoro::Task<> Container::allReady() {
  QList<std::shared_ptr<AsyncState>> states;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [type, e] : entries_) {
      if (e.kind == Kind::Async) states.append(e.async);
    }
  }
  for (const auto& state : states) {
    if (!state->done) co_await state->loading;
  }
  // Errors are rethrown only after every load has finished, so a failure leaves none of them still
  // running.
  for (const auto& state : states) {
    if (state->error) std::rethrow_exception(state->error);
  }
}

std::vector<std::type_index> Container::registeredTypes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::type_index> types;
  types.reserve(entries_.size());
  for (const auto& [type, e] : entries_) types.push_back(type);
  return types;
}

void Container::reset() {
  std::unordered_map<std::type_index, Entry> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(entries_);
  }
  // Instances are released outside the lock; their destructors may use the container.
}
