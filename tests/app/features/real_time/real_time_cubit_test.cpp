// The connection-state holder: the status map and the serialised repair runs.

#include "../../services/real_time/real_time_harness.h"

#include "core/async/spawn.h"
#include "features/real_time/real_time_cubit.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace real_time_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class RealTimeCubitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cubit->setBackoffClock(harness.clock);
    QObject::connect(cubit.get(), &CubitBase::stateChanged, [this] {
      if (cubit->state().isCheckingConnection && !checking) {
        ++runs;
        if (runs <= reportsDuringRuns) report(ConnectionStatus::inactive);
      }
      checking = cubit->state().isCheckingConnection;
    });
  }
  void TearDown() override { cubit->close(); }

  void report(ConnectionStatus status) { Q_EMIT service->connectionStatusStream(ConnectionEntity{7, status}); }
  bool idle() { return !cubit->state().isCheckingConnection; }

  // No organizations: every repair run finds nothing to do.
  Harness harness;
  std::shared_ptr<MultiPollingService> service = harness.service();
  std::shared_ptr<RealTimeCubit> cubit = std::make_shared<RealTimeCubit>(service);
  int runs = 0;
  bool checking = false;
  // The first runs of this many each see an inactive report while they run.
  int reportsDuringRuns = 0;
};

TEST_F(RealTimeCubitTest, KeepsTheLastReportOfEachOrganization) {
  report(ConnectionStatus::connecting);
  Q_EMIT service->connectionStatusStream(ConnectionEntity{8, ConnectionStatus::active});
  report(ConnectionStatus::active);
  EXPECT_EQ(cubit->state().connections,
            (QMap<qint64, ConnectionEntity>{{7, {7, ConnectionStatus::active}}, {8, {8, ConnectionStatus::active}}}));
  EXPECT_EQ(runs, 0);
}

TEST_F(RealTimeCubitTest, RequestsDuringARunCollapseIntoOneLaterRun) {
  spawn(cubit->ensureConnection(), "test repair");
  ASSERT_TRUE(cubit->state().isCheckingConnection);
  // Two reports and one more request while the run goes on.
  report(ConnectionStatus::inactive);
  report(ConnectionStatus::inactive);
  spawn(cubit->ensureConnection(), "test repair");
  ASSERT_TRUE(waitUntil([&] { return runs == 2 && idle(); }));
  EXPECT_EQ(harness.clock->waits, QList<qint64>{2000});
  // Nothing asked for a third.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(runs, 2);
}

TEST_F(RealTimeCubitTest, RepairsThatKeepFailingBackOff) {
  reportsDuringRuns = 7;
  report(ConnectionStatus::inactive);
  ASSERT_TRUE(waitUntil([&] { return runs == 8 && idle(); }));
  EXPECT_EQ(harness.clock->waits, (QList<qint64>{2000, 4000, 8000, 16000, 20000, 20000, 20000}));

  // A clean run ends the row: the next report repairs at once and waits 2 s again.
  reportsDuringRuns = 9;
  report(ConnectionStatus::inactive);
  ASSERT_TRUE(waitUntil([&] { return runs == 10 && idle(); }));
  EXPECT_EQ(harness.clock->waits.mid(7), QList<qint64>{2000});
}

}  // namespace
