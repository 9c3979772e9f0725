/*
 * Registers one shared ProfileCubit, fed by use cases from the users area, and a
 * KorvaneServicesCubit made anew for each request.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/users/usecases/users_use_cases.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"
#include "features/korvane_services/korvane_services_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/real_time/multi_polling_service.h"

void registerProfile(Container& c) {
  c.registerLazySingleton<ProfileCubit>([](Container& c) {
    auto cubit = std::make_shared<ProfileCubit>(c.get<GetOwnUserUseCase>(), c.get<UpdatePresenceUseCase>(),
                                                c.get<GetUserStatusUseCase>(), c.get<UpdateMyStatusUseCase>());
    // Connected before the cubit is handed out, so its first user already gets one that follows
    // live changes.
    cubit->followLiveChanges(c.get<MultiPollingService>());
    return cubit;
  });
  c.registerFactory<KorvaneServicesCubit>(
      [](Container& c) { return std::make_shared<KorvaneServicesCubit>(c.get<GetServicesUseCase>()); });
}
