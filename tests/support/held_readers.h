#pragma once

// Every worker of the message readers held busy, as by reads of huge bodies, until
// released (at the latest when this goes).

#include "core/widgets/message/html/message_html_blocks.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace testing_support {

class HeldReaders {
 public:
  HeldReaders() : count_(message_html::readers().maxThreadCount()), gates_(std::make_shared<Gates>()) {
    for (int i = 0; i < count_; ++i) {
      // The workers keep the semaphores alive: one may still be waking after this is gone.
      message_html::readers().start([gates = gates_] {
        gates->started.release();
        gates->held.acquire();
      });
    }
    gates_->started.acquire(count_);
  }
  ~HeldReaders() { release(); }
  HeldReaders(const HeldReaders&) = delete;
  HeldReaders& operator=(const HeldReaders&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    gates_->held.release(count_);
  }

 private:
  struct Gates {
    QSemaphore started;
    QSemaphore held;
  };
  const int count_;
  std::shared_ptr<Gates> gates_;
  bool released_ = false;
};

}  // namespace testing_support
