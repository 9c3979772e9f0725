#include "core/utils/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>

namespace freed_memory {

namespace {

std::atomic<int> done = 0;
std::atomic<int> pending = 0;
std::atomic<bool> waiting = false;

}  // namespace

void release() {
  static QPointer<QThreadPool> worker;
  if (!worker && QCoreApplication::instance()) {
    worker = new QThreadPool(QCoreApplication::instance());
    worker->setMaxThreadCount(1);
  }
  if (waiting.exchange(true)) return;
  ++pending;
  auto run = [] {
    waiting = false;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    ++done;
    --pending;
  };
  if (worker) {
    worker->start(run);
  } else {
    run();
  }
}

bool releasing() { return pending.load() > 0; }

int releases() { return done.load(); }

}  // namespace freed_memory
