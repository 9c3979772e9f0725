#include "core/async/spawn.h"

#include "support/await.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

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

// Holds a task until the test lets it go on.
struct Gate {
  bool open = false;
  std::coroutine_handle<> waiting;
  void release() {
    open = true;
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
  struct Awaiter {
    Gate* gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting = handle; }
    void await_resume() const noexcept {}
  };
  Awaiter passed() { return {this}; }
};

QCoro::Task<> heldTask(Gate* gate, bool fail, bool* ended) {
  co_await gate->passed();
  *ended = true;
  if (fail) throw std::runtime_error("boom at the end");
}

// Waits for the task as a caller does; the result lands in the owner, which may be freed afterwards.
struct Owner {
  std::optional<bool> result;
  QCoro::Task<> waiting;
  void start(QCoro::Task<> task, std::chrono::milliseconds longest) {
    waiting = [](Owner* self, QCoro::Task<> task, std::chrono::milliseconds longest) -> QCoro::Task<> {
      self->result = co_await waitAtMost(std::move(task), longest, "SpawnTest.waitAtMost");
    }(this, std::move(task), longest);
  }
};

TEST_F(SpawnTest, WaitAtMostResumesAtTheTasksEndOrAtTheTimeOut) {
  struct Case {
    const char* name;
    bool endsFirst;
    bool fails;
  };
  for (const Case& c : {Case{"ends first", true, false}, Case{"fails first", true, true},
                        Case{"times out, then ends", false, false}, Case{"times out, then fails", false, true}}) {
    SCOPED_TRACE(c.name);
    g_warnings.clear();
    Gate gate;
    bool ended = false;
    auto owner = std::make_unique<Owner>();
    owner->start(heldTask(&gate, c.fails, &ended), c.endsFirst ? 1h : 1ms);
    EXPECT_FALSE(owner->result.has_value());
    if (c.endsFirst) {
      // The waiter goes on in the turn after the task's end (never inside the ending task's
      // frame), not at the time-out an hour away.
      gate.release();
      EXPECT_TRUE(ended);
      EXPECT_FALSE(owner->result.has_value());
      ASSERT_TRUE(testing_support::waitUntil([&] { return owner->result.has_value(); }));
      EXPECT_EQ(owner->result, std::optional<bool>(true));
    } else {
      ASSERT_TRUE(testing_support::waitUntil([&] { return owner->result.has_value(); }));
      EXPECT_EQ(owner->result, std::optional<bool>(false));
      EXPECT_FALSE(ended);
      // The task runs on to its end after its waiter and the waiter's owner are gone.
      owner.reset();
      gate.release();
      EXPECT_TRUE(ended);
    }
    EXPECT_EQ(g_warnings.size(), c.fails ? 1 : 0) << g_warnings.join(u'\n').toStdString();
    if (c.fails) {
      EXPECT_TRUE(g_warnings.value(0).contains("SpawnTest.waitAtMost"));
    }
  }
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
