#include "services/firebase/firebase_service.h"

QCoro::Task<> FirebaseService::initialize() {
  // Nothing to start while isFirebaseSupported is false.
  co_return;
}
