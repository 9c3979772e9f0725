/*
 * Detects idleness by polling: an event filter on the application records the time of the last
 * input, and a one-second timer compares it with the clock. Both paths do nothing unless running_
 * is set, and idle_ keeps either signal from repeating while the state stays the same.
 */
#include "services/idle/idle_detector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {

// Counts from the first call, so only differences between readings mean anything.
std::chrono::milliseconds steadyNow() {
  static QElapsedTimer since = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return std::chrono::milliseconds(since.elapsed());
}

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

IdleDetector::IdleDetector(std::chrono::milliseconds timeout, Clock clock, QObject* parent)
    : QObject(parent), timeout_(timeout), clock_(clock ? std::move(clock) : Clock(steadyNow)) {
  timer_.setInterval(std::chrono::seconds(1));
  connect(&timer_, &QTimer::timeout, this, &IdleDetector::check);
}

IdleDetector::~IdleDetector() { pause(); }

void IdleDetector::start() {
  if (running_) return;
  running_ = true;
  // Clears an idle state left over from before a pause, without emitting becameActive.
  idle_ = false;
  lastInput_ = clock_();
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  timer_.start();
}

void IdleDetector::pause() {
  if (!running_) return;
  running_ = false;
  timer_.stop();
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void IdleDetector::check() {
  if (!running_ || idle_) return;
  // With a time-out of 5000 ms and the last input at 10400, a check at 15000 sees 4600 and waits;
  // one at 16000 sees 5600 and reports.
  if (clock_() - lastInput_ >= timeout_) {
    idle_ = true;
    Q_EMIT becameIdle();
  }
}

void IdleDetector::recordInput() {
  if (!running_) return;
  lastInput_ = clock_();
  if (idle_) {
    idle_ = false;
    Q_EMIT becameActive();
  }
}

bool IdleDetector::eventFilter(QObject* watched, QEvent* event) {
  // Every input event reaches the filter once per receiver; only windows count.
  if (isInput(event->type()) && watched && watched->isWindowType()) recordInput();
  // The base filter returns false, so the event still goes on to its receiver.
  return QObject::eventFilter(watched, event);
}
