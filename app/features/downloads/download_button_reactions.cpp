/*
 * Compares each cubit state with the last values seen and turns the differences into a pulse or a
 * check mark, which a single-shot timer takes down again.
 */
#include "features/downloads/download_button_reactions.h"

#include "features/downloads/download_files_cubit.h"

DownloadButtonReactions::DownloadButtonReactions(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { setShowFinishedMark(false); });
}

QObject* DownloadButtonReactions::cubit() const { return cubit_; }

void DownloadButtonReactions::setCubit(QObject* cubit) {
  auto* typed = qobject_cast<DownloadFilesCubit*>(cubit);
  if (typed == cubit_) return;
  disconnect(connection_);
  cubit_ = typed;
  timer_.stop();
  // A mark earned by the previous cubit must not show for the new one.
  setShowFinishedMark(false);
  if (typed) {
    // Read before connecting: a cubit that already stands at tick 3 pulses only when the tick
    // moves on from 3.
    lastIsFinished_ = typed->isFinished();
    lastTick_ = typed->duplicateRequestTick();
    connection_ = connect(typed, &CubitBase::stateChanged, this, &DownloadButtonReactions::react);
  }
  Q_EMIT cubitChanged();
}

void DownloadButtonReactions::setMarkDuration(int ms) {
  if (timer_.interval() == ms) return;
  timer_.setInterval(ms);
  Q_EMIT markDurationChanged();
}

void DownloadButtonReactions::setShowFinishedMark(bool value) {
  if (showFinishedMark_ == value) return;
  showFinishedMark_ = value;
  Q_EMIT showFinishedMarkChanged();
}

void DownloadButtonReactions::react() {
  if (!cubit_) return;
  const int tick = cubit_->duplicateRequestTick();
  if (tick != lastTick_) {
    lastTick_ = tick;
    Q_EMIT pulse();
  }
  const bool finished = cubit_->isFinished();
  if (finished == lastIsFinished_) return;
  lastIsFinished_ = finished;
  timer_.stop();
  // New downloads take the mark down at once, without waiting for the timer.
  if (!finished) {
    setShowFinishedMark(false);
  } else if (!cubit_->isEmpty() && !cubit_->lastEndFailed()) {
    setShowFinishedMark(true);
    timer_.start();
  }
}
