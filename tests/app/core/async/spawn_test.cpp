#include "core/async/spawn.h"

#include "support/await.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) g_warnings.append(message);
}

class SpawnTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_warnings.clear();
    previous_ = qInstallMessageHandler(collectWarnings);
  }
  void TearDown() override { qInstallMessageHandler(previous_); }

private:
  QtMessageHandler previous_ = nullptr;
};

QCoro::Task<> failLater(bool* reached) {
  co_await QCoro::sleepFor(5ms);
  *reached = true;
  throw std::runtime_error("boom after a wait");
}

QCoro::Task<> failAtOnce() {
  throw std::runtime_error("boom at once");
  co_return;
}

QCoro::Task<int> answerLater(int* out) {
  co_await QCoro::sleepFor(5ms);
  *out = 42;
  co_return 42;
}

TEST_F(SpawnTest, CatchesAndLogsFailuresNamingWhere) {
  bool reached = false;
  spawn(failLater(&reached), "SpawnTest.later");
  spawn(failAtOnce(), "SpawnTest.atOnce");
  spawn([]() -> QCoro::Task<int> { throw 7; co_return 0; }(), "SpawnTest.notAnException");

  ASSERT_TRUE(testing_support::waitUntil([&] { return g_warnings.size() == 3; }));
  EXPECT_TRUE(reached);
  const auto all = g_warnings.join(u'\n');
  EXPECT_TRUE(all.contains("SpawnTest.later") && all.contains("boom after a wait")) << all.toStdString();
  EXPECT_TRUE(all.contains("SpawnTest.atOnce") && all.contains("boom at once")) << all.toStdString();
  EXPECT_TRUE(all.contains("SpawnTest.notAnException")) << all.toStdString();

  // The event loop keeps running normally afterwards.
  bool ticked = false;
  QTimer::singleShot(1ms, [&] { ticked = true; });
  EXPECT_TRUE(testing_support::waitUntil([&] { return ticked; }));
}

TEST_F(SpawnTest, RunsTasksToTheEndWithoutLogging) {
  int answer = 0;
  spawn(answerLater(&answer), "SpawnTest.value");
  ASSERT_TRUE(testing_support::waitUntil([&] { return answer == 42; }));
  EXPECT_TRUE(g_warnings.isEmpty());
}

// The test helper's wait: a task that ends after the time-out must not write
// into the frame of the wait that gave up on it.
TEST(AwaitHelper, ATaskEndingAfterTheTimeOutIsHarmless) {
  auto late = [](bool fail) -> QCoro::Task<int> {
    co_await QCoro::sleepFor(60ms);
    if (fail) throw std::runtime_error("late failure");
    co_return 7;
  };
  for (const bool fail : {false, true}) {
    EXPECT_THROW(testing_support::await(late(fail), 5ms), testing_support::AwaitTimeout);
    // The late task ends here, inside another wait that reuses the stack.
    EXPECT_FALSE(testing_support::waitUntil([] { return false; }, 150ms));
  }
  EXPECT_EQ(testing_support::await(late(false)), 7);
}

}  // namespace
