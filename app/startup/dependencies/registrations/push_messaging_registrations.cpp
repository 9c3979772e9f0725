/*
 * Registers the use cases for APNs and FCM push tokens, both built per request without any
 * dependencies.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/notifications/usecases/push_token_use_cases.h"

void registerPushMessaging(Container& c) {
  c.registerFactory<RegisterApnsTokenUseCase>([] { return std::make_shared<RegisterApnsTokenUseCase>(); });
  c.registerFactory<RegisterFcmTokenUseCase>([] { return std::make_shared<RegisterFcmTokenUseCase>(); });
}
