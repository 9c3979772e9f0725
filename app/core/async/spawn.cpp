#include "core/async/spawn.h"

#include <QDebug>

#include <exception>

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

}  // namespace

void spawn(QCoro::Task<> task, const char* where) {
  // The returned task may be dropped: a running coroutine frees itself when done.
  guarded(std::move(task), where);
}
