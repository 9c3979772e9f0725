/*
 * Drives the state holder through two small subclasses, one whose state can be compared and one
 * whose state cannot, and counts its signals with QSignalSpy. The spies are attached before the
 * first set(), so no notification is missed.
 */
#include "core/state/cubit.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct CounterState {
  int count = 0;
  QString label;
  // Compares both fields, so a new label with the same count is still a change.
  bool operator==(const CounterState&) const = default;
};

class CounterCubit : public Cubit<CounterState> {
public:
  CounterCubit() : Cubit(CounterState{}) {}
  void set(int count, QString label = {}) { emitState({count, std::move(label)}); }
};

// A state without operator== is always emitted.
struct Opaque {
  int value = 0;
};

class OpaqueCubit : public Cubit<Opaque> {
public:
  OpaqueCubit() : Cubit(Opaque{}) {}
  void set(int value) { emitState({value}); }
};

TEST(CubitTest, NotifiesOnlyOnRealChanges) {
  CounterCubit cubit;
  QSignalSpy changes(&cubit, &CubitBase::stateChanged);
  cubit.set(1, "a");
  cubit.set(1, "a");  // equal: no notification
  cubit.set(1, "b");
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(cubit.state().label, "b");

  OpaqueCubit opaque;
  QSignalSpy opaqueChanges(&opaque, &CubitBase::stateChanged);
  // The state already holds 0, yet both calls notify: nothing can tell the values apart.
  opaque.set(0);
  opaque.set(0);
  EXPECT_EQ(opaqueChanges.count(), 2);
}

TEST(CubitTest, IgnoresStatesAfterClose) {
  CounterCubit cubit;
  QSignalSpy changes(&cubit, &CubitBase::stateChanged);
  QSignalSpy closed(&cubit, &CubitBase::closed);
  cubit.set(1);
  cubit.close();
  cubit.close();
  cubit.set(2);
  EXPECT_TRUE(cubit.isClosed());
  EXPECT_EQ(closed.count(), 1);
  // The one change is set(1); the later set(2) neither notified nor replaced the state.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(cubit.state().count, 1);
}

}  // namespace
