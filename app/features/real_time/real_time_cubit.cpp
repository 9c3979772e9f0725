/*
 * Keeps the last report of each organization's connection and starts repairs for those that drop.
 * Reports enter through onStatus, which emits the new state and then either starts
 * ensureConnection or, during a run, sets repairAsked_. When a run ends with that flag set,
 * followUp_ schedules the next one; refresh, triggered by WakeWatch, skips that wait.
 * isCheckingConnection in the state is the lock that keeps runs from overlapping.
 */
#include "features/real_time/real_time_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "services/real_time/backoff_clock.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/wake_watch.h"

#include <QPointer>

#include <algorithm>

RealTimeCubit::RealTimeCubit(std::shared_ptr<MultiPollingService> service, QObject* parent)
    : Cubit<RealTimeState>(RealTimeState{}, parent),
      service_(std::move(service)),
      clock_(std::make_shared<BackoffClock>()) {
  followUp_.setSingleShot(true);
  connect(&followUp_, &QTimer::timeout, this, [this] { spawn(ensureConnection(), "RealTimeCubit repair"); });
  subscription_ = connect(service_.get(), &MultiPollingService::connectionStatusStream, this,
                          [this](const ConnectionEntity& report) { onStatus(report); });
}

RealTimeCubit::~RealTimeCubit() = default;

void RealTimeCubit::setBackoffClock(std::shared_ptr<BackoffClock> clock) {
  // Null is ignored because ensureConnection uses clock_ unchecked.
  if (clock) clock_ = std::move(clock);
}

void RealTimeCubit::onStatus(const ConnectionEntity& report) {
  auto connections = state().connections;
  ConnectionEntity kept = report;
  // A connection that replaces a failed one starts afresh; until it succeeds the
  // failure still stands.
  const auto previous = connections.constFind(report.organizationId);
  if (report.status == ConnectionStatus::connecting && report.error.isEmpty() && !report.unreachable &&
      !report.signedOut && previous != connections.constEnd() && previous->status != ConnectionStatus::active &&
      !previous->signedOut) {
    // After an unreachable failure, a plain connecting report is stored with unreachable still
    // true, so the state keeps showing the connection as unreachable during the retry.
    kept.error = previous->error;
    kept.unreachable = previous->unreachable;
    kept.noAnswer = previous->noAnswer;
  }
  // Inserting replaces the entry that previous points to, so its fields have to be copied before
  // this.
  connections.insert(report.organizationId, kept);
  emitState(state().copyWith(std::nullopt, std::move(connections)));
  // A refused sign-in waits for the user, not for a repair.
  if (report.status != ConnectionStatus::inactive || report.signedOut) return;
  if (state().isCheckingConnection) {
    repairAsked_ = true;
  } else if (!followUp_.isActive()) {
    // A scheduled run will see to it; otherwise repair now.
    spawn(ensureConnection(), "RealTimeCubit repair");
  }
}

QCoro::Task<> RealTimeCubit::init() {
  auto service = service_;
  // A second init must not add another watch, or each wake would refresh twice.
  if (!wakeWatch_) {
    wakeWatch_ = new WakeWatch(this);
    connect(wakeWatch_, &WakeWatch::resumed, this, [this] { spawn(refresh(), "RealTimeCubit refresh"); });
    wakeWatch_->start();
  }
  try {
    // Start-up waits for the selected organization only; the others connect beside it.
    co_await service->startAll(AppConstants::selectedOrganizationId, MultiPollingService::kStartupWait);
  } catch (...) {
  }
}

QCoro::Task<> RealTimeCubit::ensureConnection() {
  if (isClosed()) co_return;
  if (state().isCheckingConnection) {
    repairAsked_ = true;
    co_return;
  }
  // The cubit can be destroyed while the run is suspended, so self is checked before members are
  // touched again. The local service pointer keeps the service alive meanwhile.
  QPointer<RealTimeCubit> self(this);
  followUp_.stop();
  emitState(state().copyWith(true));
  auto service = service_;
  try {
    co_await service->ensureAllConnections();
  } catch (...) {
  }
  if (!self) co_return;
  emitState(state().copyWith(false));
  // close() may have run during the wait; starting followUp_ now would undo its stop.
  if (isClosed()) co_return;
  if (repairAsked_) {
    repairAsked_ = false;
    // Consecutive runs that were asked for more pass 2, 4, 8, 16 and then 20 s to the clock, as 32
    // is capped. A run without such a request resets the delay to 2 s.
    followUp_.start(clock_->realWait(nextRepairDelay_));
    nextRepairDelay_ = std::min(nextRepairDelay_ * 2, kMaxRepairDelay);
  } else {
    nextRepairDelay_ = kRepairDelay;
  }
}

QCoro::Task<> RealTimeCubit::refresh() {
  if (isClosed()) co_return;
  service_->repollAll();
  // A wait for the next repair is not waited out either.
  if (followUp_.isActive()) {
    followUp_.stop();
    nextRepairDelay_ = kRepairDelay;
  }
  // If a run is already going on, this only sets repairAsked_ and returns at once.
  auto repair = ensureConnection();
  co_await std::move(repair);
}

QCoro::Task<> RealTimeCubit::registerFcmToken() {
  co_return;
}

void RealTimeCubit::close() {
  // Disconnected first, so that no later report reaches onStatus and starts a repair.
  disconnect(subscription_);
  followUp_.stop();
  Cubit<RealTimeState>::close();
}
