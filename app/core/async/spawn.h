#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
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

// Turns the calling thread's event loop until `done` holds or `longest` has passed;
// true when it holds. For the end of the program (or of a test), where no loop
// runs any more but what was started should still wind down.
bool turnEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds longest);
