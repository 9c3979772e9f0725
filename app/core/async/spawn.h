#pragma once

#include <QCoro/QCoroTask>

#include <utility>

// Runs a task without waiting for it. Every exception it throws is caught and
// logged with `where`, so none ever reaches the event loop.
void spawn(QCoro::Task<> task, const char* where);

template <class T>
void spawn(QCoro::Task<T> task, const char* where) {
  spawn([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), where);
}
