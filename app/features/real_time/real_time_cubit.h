#pragma once

#include "core/state/cubit.h"
#include "features/real_time/real_time_state.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <memory>

class BackoffClock;
class MultiPollingService;
class WakeWatch;

// The connections' states for the whole application; repairs connections when
// one reports inactive. One repair runs at a time: requests during a run
// collapse into one further run after it, and while runs keep asking for
// more, the wait before the next grows from 2 s to 20 s.
class RealTimeCubit : public Cubit<RealTimeState> {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kRepairDelay{2'000};
  static constexpr std::chrono::milliseconds kMaxRepairDelay{20'000};

  explicit RealTimeCubit(std::shared_ptr<MultiPollingService> service, QObject* parent = nullptr);
  ~RealTimeCubit() override;

  void setBackoffClock(std::shared_ptr<BackoffClock> clock);

  // Starts the connections and waits for the selected organization's, at most
  // MultiPollingService::kStartupWait; every failure is swallowed.
  QCoro::Task<> init();
  // The repair run: ensures every authorized organization's connection.
  QCoro::Task<> ensureConnection();
  // After a wake, the network's return or the user's return: every running loop asks
  // its queue again at once, then the repair run.
  QCoro::Task<> refresh();
  // Push messaging is switched off on the desktop: does nothing.
  QCoro::Task<> registerFcmToken();

  void close() override;

 private:
  void onStatus(const ConnectionEntity& report);

  std::shared_ptr<MultiPollingService> service_;
  std::shared_ptr<BackoffClock> clock_;
  bool repairAsked_ = false;
  std::chrono::milliseconds nextRepairDelay_ = kRepairDelay;
  QTimer followUp_;
  WakeWatch* wakeWatch_ = nullptr;
  QMetaObject::Connection subscription_;
};
