#include "e2e/rows.h"

#include "features/notifications/notifications_cubit.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The program ends after the walk (Program's end checks that nothing outlives it);
// the notification sound has played by then.
E2E_TABLE(quit, Stage::signedIn) {
  return {
      {"program", "a message from someone else, then the window closes",
       "the notification sound plays; closing ends the program with nothing left behind", both,
       [](Program& p) {
         ASSERT_NE(holder<NotificationsCubit>(), nullptr);
         p.server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", "general"},
                                   {"topic", "good night"},
                                   {"content", "<p>see you tomorrow</p>"}});
         EXPECT_TRUE(listShows(p, "general", "see you tomorrow"));
         // The gathered notification and its sound.
         QTest::qWait(int(NotificationsCubit::kGatherWindow.count()) + 300);
       }},
  };
}

}  // namespace
}  // namespace e2e
