#include "core/utils/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>

namespace freed_memory {

namespace {

// How long the program stays quiet before the trim runs.
constexpr int kIdleMs = 1500;

std::atomic<int> done = 0;
std::atomic<int> pending = 0;
std::atomic<bool> waiting = false;

void trim() {
  static QPointer<QThreadPool> worker;
  if (!worker && QCoreApplication::instance()) {
    worker = new QThreadPool(QCoreApplication::instance());
    worker->setMaxThreadCount(1);
  }
  if (waiting.exchange(true)) return;
  ++pending;
  auto run = [] {
    waiting = false;
    releaseNow();
    ++done;
    --pending;
  };
  if (worker) {
    worker->start(run);
  } else {
    run();
  }
}

}  // namespace

void tuneAllocator() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseNow() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void release() {
  auto* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    trim();
    return;
  }
  static QPointer<QTimer> idle;
  static std::atomic<bool> asked = false;
  if (!idle) {
    idle = new QTimer(app);
    idle->setSingleShot(true);
    idle->setInterval(kIdleMs);
    QObject::connect(idle, &QTimer::timeout, app, [] {
      trim();
      asked = false;
      --pending;
    });
  }
  if (!asked.exchange(true)) ++pending;
  idle->start();
}

bool releasing() { return pending.load() > 0; }

int releases() { return done.load(); }

}  // namespace freed_memory
