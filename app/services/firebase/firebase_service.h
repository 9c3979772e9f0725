#pragma once

#include <QCoro/QCoroTask>

// Push messaging is off in this build: no token, no push messages.
inline constexpr bool isFirebaseSupported = false;

class FirebaseService {
 public:
  // Starts push messaging where it is supported; does nothing here.
  static QCoro::Task<> initialize();
};
