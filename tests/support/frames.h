#pragma once

// Waits for the window's next drawn frame: what was polished, laid out and
// animated before it is on screen.

#include "support/await.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace testing_support {

// Asks for a frame and waits until one has been drawn after the call.
inline bool waitForFrame(QQuickWindow* window, int frames = 1) {
  if (!window) return false;
  auto swapped = std::make_shared<std::atomic_int>(0);
  QObject context;
  // Swaps are reported on the render thread; the count is read here.
  QObject::connect(window, &QQuickWindow::frameSwapped, &context, [swapped, window] {
    ++*swapped;
    QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
  }, Qt::DirectConnection);
  window->update();
  return waitUntil([&] { return swapped->load() >= frames; });
}

// Waits until `value()` has stayed the same over at least `frames` frames drawn and
// `still` of time (longer than the animations that move it): what moved it has come
// to rest. Gives the value at rest; none when it never rested.
template <typename F>
auto waitForRest(QQuickWindow* window, F value, int frames = 3,
                 std::chrono::milliseconds still = std::chrono::milliseconds(250))
    -> std::optional<decltype(value())> {
  auto last = value();
  QElapsedTimer since;
  since.start();
  int stillFrames = 0;
  std::optional<decltype(value())> rest;
  (void)waitUntil([&] {
    if (!waitForFrame(window)) return false;
    auto now = value();
    if (!(now == last)) {
      last = std::move(now);
      since.restart();
      stillFrames = 0;
      return false;
    }
    if (++stillFrames < frames || since.elapsed() < still.count()) return false;
    rest = std::move(now);
    return true;
  }, std::chrono::seconds(20));
  return rest;
}

}  // namespace testing_support
