#include "e2e/keyboard_walk.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The message controls of the pointer walk by keys: the message menu, select mode,
// forwarding, the attach menu, reactions, the viewers and the topics' Show more.

namespace e2e {

std::vector<KwTwin> kwMessageTwins() { return {}; }

}  // namespace e2e
