// The release of freed memory: on a worker, one at a time, and asked for when a
// conversation closes.

#include "core/utils/freed_memory.h"
#include "features/chat/chat_view_state.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

TEST(FreedMemoryTest, ReleasesRunOnAWorkerAndABurstWhileOneWaitsIsThatOne) {
  const int before = freed_memory::releases();
  for (int i = 0; i < 50; ++i) freed_memory::release();
  ASSERT_TRUE(QTest::qWaitFor([] { return !freed_memory::releasing(); }, 10000));
  const int done = freed_memory::releases() - before;
  EXPECT_GE(done, 1);
  // The worker takes one release at a time; calls that came while one still waited to start joined it.
  EXPECT_LT(done, 50);
}

TEST(FreedMemoryTest, AClosedConversationHandsWhatItHeldBack) {
  ASSERT_TRUE(QTest::qWaitFor([] { return !freed_memory::releasing(); }, 10000));
  const int before = freed_memory::releases();
  auto conversation = std::make_unique<ChatViewState>();
  conversation.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return freed_memory::releases() > before && !freed_memory::releasing(); }, 10000));
}
