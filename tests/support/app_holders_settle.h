#pragma once

#include "features/app/app_holders.h"
#include "features/authentication/auth_cubit.h"
#include "support/await.h"

namespace testing_support {

// Lets the sign-in check that the first read of the sign-in holder started run to
// its end, so no suspended task outlives the holders of a test.
inline void settleAppHolders(AppHolders* holders = AppHolders::instance()) {
  if (!holders || !holders->wasRead<AuthCubit>()) return;
  AuthCubit* auth = holders->get<AuthCubit>();
  (void)waitUntil([auth] { return !auth->state().isPending; }, std::chrono::seconds(10));
}

}  // namespace testing_support
