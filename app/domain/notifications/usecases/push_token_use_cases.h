#pragma once

// Push-token registration; push messaging is off in this build, so these
// have no operations.
class RegisterFcmTokenUseCase {
 public:
  RegisterFcmTokenUseCase() = default;
};

class RegisterApnsTokenUseCase {
 public:
  RegisterApnsTokenUseCase() = default;
};
