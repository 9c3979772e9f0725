/*
 * Keeps one early load for several readers, each a bit in a mask. A generation number marks which
 * load is current, so the end of a replaced or dropped one cannot change the state of its
 * successor.
 */
#include "core/async/kept_load.h"

#include "core/async/signal_wait.h"
#include "core/async/spawn.h"

#include <QPointer>

void KeptLoad::begin(std::optional<qint64> organization, unsigned readers, QCoro::Task<> load) {
  const quint64 generation = ++generation_;
  organization_ = organization;
  readers_ = readers;
  running_ = true;
  auto run = [](QPointer<KeptLoad> self, quint64 generation, QCoro::Task<> load) -> QCoro::Task<> {
    try {
      co_await std::move(load);
    } catch (...) {
      // The load reports its own failures; its readers go on without it.
    }
    if (!self) co_return;
    // A replaced load still emits ended, but leaves the running flag to the newer one.
    if (self->generation_ == generation) self->running_ = false;
    Q_EMIT self->ended();
  };
  spawn(run(this, generation, std::move(load)), "KeptLoad");
}

bool KeptLoad::isKeptFor(unsigned reader, std::optional<qint64> organization) const {
  return (readers_ & reader) != 0 && organization_ == organization;
}

bool KeptLoad::isRunningFor(std::optional<qint64> organization) const {
  return running_ && organization_ == organization;
}

QCoro::Task<> KeptLoad::take(unsigned reader) {
  // Cleared before the wait, so the same reader asking again meanwhile finds nothing kept.
  readers_ &= ~reader;
  const quint64 generation = generation_;
  QPointer<KeptLoad> self(this);
  // Checked again after each signal, since ended may come from an older load or this object may be
  // gone.
  while (self && self->generation_ == generation && self->running_) {
    auto ended = awaitSignal(self.data(), &KeptLoad::ended);
    co_await std::move(ended);
  }
}

void KeptLoad::drop() {
  ++generation_;
  readers_ = 0;
  running_ = false;
  organization_.reset();
}
