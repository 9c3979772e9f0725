#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>

// Runs a task without waiting for it. Every exception it throws is caught and
// logged with `where`, so none ever reaches the event loop.
void spawn(QCoro::Task<> task, const char* where);

template <class T>
void spawn(QCoro::Task<T> task, const char* where) {
  spawn([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), where);
}

// Runs the task on by itself (as spawn does) and waits for its end at most
// `longest`; true when it ended in time, with or without a failure.
QCoro::Task<bool> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds longest, const char* where);
