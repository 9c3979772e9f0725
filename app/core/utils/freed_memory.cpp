#include "core/utils/freed_memory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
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
      // What the views no longer use goes first, so the trim gives back its memory
      // too: objects only the JS heap still holds (a closed page's items and
      // models), components no object uses and unreferenced cached pictures.
      for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (!view || !view->engine()) continue;
        view->engine()->collectGarbage();
        view->engine()->trimComponentCache();
        view->releaseResources();
      }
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
