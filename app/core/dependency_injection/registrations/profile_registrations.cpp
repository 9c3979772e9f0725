/*
 * Registers one shared ProfileCubit, built on the first get(), by which time its four user and
 * status use cases must be registered.
 */
#include "core/dependency_injection/registrations/registrations.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/profile/profile_cubit.h"

void registerProfile(Container& c) {
  c.registerLazySingleton<ProfileCubit>([](Container& c) {
    return std::make_shared<ProfileCubit>(c.get<GetOwnUserUseCase>(), c.get<UpdatePresenceUseCase>(),
                                          c.get<GetUserStatusUseCase>(), c.get<UpdateMyStatusUseCase>());
  });
}
