/*
 * Checks that awaiting a Qt signal finishes once, with the first emission's arguments or with an
 * empty result. The first test runs a coroutine against several endings and records when and how
 * often it resumed; the second covers an emission made before the await and a null sender.
 */
#include "core/async/signal_wait.h"

#include "core/async/spawn.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

class Emitter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  void said(int value, QString text);
};

struct SignalWaitOutcome {
  int resumed = 0;
  // True when the coroutine resumed only after the code that ended the wait had returned.
  bool emissionReturnedFirst = false;
  std::optional<std::tuple<int, QString>> result;
};

// The shared outcome is held by the coroutine itself, so it stays valid for as long as the
// coroutine does.
QCoro::Task<> waitForSaid(Emitter* emitter, std::chrono::milliseconds longest,
                          std::shared_ptr<SignalWaitOutcome> outcome, const bool* emitting) {
  auto said = awaitSignal(emitter, &Emitter::said, longest);
  outcome->result = co_await std::move(said);
  // The test clears the flag right after the ending action. A resumption from inside that action
  // would still read true here and record false.
  outcome->emissionReturnedFirst = !*emitting;
  ++outcome->resumed;
}

}  // namespace

// Each way a wait ends resumes the waiter exactly once, on a later turn than the one that ended it.
TEST(SignalWait, ResumesOnceOnTheFirstOfSignalDestructionAndTimeOut) {
  struct Case {
    const char* name;
    std::chrono::milliseconds longest;
    // Takes the owning pointer by reference so that a case can destroy the sender.
    std::function<void(std::unique_ptr<Emitter>&)> end;
    std::optional<int> expected;
  };
  const std::vector<Case> cases = {
      {"two emissions in one turn", -1ms,
       [](std::unique_ptr<Emitter>& e) {
         Q_EMIT e->said(1, QStringLiteral("first"));
         Q_EMIT e->said(2, QStringLiteral("second"));
       },
       1},
      {"an emission, then the sender goes", -1ms,
       [](std::unique_ptr<Emitter>& e) {
         Q_EMIT e->said(3, QStringLiteral("last words"));
         e.reset();
       },
       3},
      {"the sender goes first", -1ms, [](std::unique_ptr<Emitter>& e) { e.reset(); }, std::nullopt},
      {"the time limit passes", 20ms, [](std::unique_ptr<Emitter>&) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto emitter = std::make_unique<Emitter>();
    auto outcome = std::make_shared<SignalWaitOutcome>();
    bool emitting = true;
    // The coroutine has to be waiting before c.end runs, because the sender may be destroyed
    // there.
    spawn(waitForSaid(emitter.get(), c.longest, outcome, &emitting), "SignalWait test");
    c.end(emitter);
    emitting = false;
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome->resumed > 0; }, 10s));
    // Later emissions and timers find nothing more to resume.
    if (emitter) Q_EMIT emitter->said(9, QStringLiteral("after the end"));
    // Several turns give a wrongly queued second resumption the chance to run and be counted.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(outcome->resumed, 1);
    EXPECT_TRUE(outcome->emissionReturnedFirst);
    ASSERT_EQ(outcome->result.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(std::get<0>(*outcome->result), *c.expected);
    }
  }
}

// A sender already gone, or a signal that came between the call and the co_await, ends the wait at once.
TEST(SignalWait, ASignalBeforeTheAwaitIsKept) {
  Emitter emitter;
  auto said = awaitSignal(&emitter, &Emitter::said);
  // Nothing awaits yet, so the value can reach the result only if awaitSignal connected when it
  // was called.
  Q_EMIT emitter.said(5, QStringLiteral("early"));
  const auto result = testing_support::await(std::move(said), 2s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(std::get<1>(*result), QStringLiteral("early"));

  // A typed null pointer, because the sender's type goes with the signal's.
  Emitter* none = nullptr;
  auto nothing = awaitSignal(none, &Emitter::said);
  EXPECT_FALSE(testing_support::await(std::move(nothing), 2s).has_value());
}

#include "signal_wait_test.moc"
