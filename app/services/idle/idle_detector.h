#pragma once

// User-idle detection: an application-wide input filter. After `timeout`
// without keyboard, mouse, wheel or touch input it reports idle once; the
// next input reports activity.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class IdleDetector : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<std::chrono::milliseconds()>;

  explicit IdleDetector(std::chrono::milliseconds timeout, Clock clock = {}, QObject* parent = nullptr);
  ~IdleDetector() override;

  // Starts watching input; the time-out counts from now.
  void start();
  // Stops watching; reports nothing until started again.
  void pause();
  bool isIdle() const { return idle_; }

  // Compares the clock with the last input; the internal timer calls it.
  void check();
  // What an input event does; the event filter calls it.
  void recordInput();

 Q_SIGNALS:
  void becameIdle();
  void becameActive();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::chrono::milliseconds timeout_;
  Clock clock_;
  QTimer timer_;
  std::chrono::milliseconds lastInput_{0};
  bool idle_ = false;
  bool running_ = false;
};
