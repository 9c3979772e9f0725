/*
 * Registers one shared MessengerCubit, built on the first get(), by which time its use case and
 * polling service must be registered.
 */
#include "core/dependency_injection/registrations/registrations.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"

void registerMessenger(Container& c) {
  c.registerLazySingleton<MessengerCubit>([](Container& c) {
    return std::make_shared<MessengerCubit>(c.get<GetMessagesUseCase>(), c.get<MultiPollingService>());
  });
}
