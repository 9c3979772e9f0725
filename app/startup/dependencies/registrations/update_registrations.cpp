/*
 * Registers the version lookups and the single UpdateCubit that uses them. The cubit keeps the two
 * use cases it was built with; other callers get new ones.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/update/usecases/update_use_cases.h"
#include "features/update/update_cubit.h"

void registerUpdate(Container& c) {
  c.registerFactory<GetVersionConfigUseCase>([](Container&) { return std::make_shared<GetVersionConfigUseCase>(); });
  c.registerFactory<GetVersionConfigShaUseCase>(
      [](Container&) { return std::make_shared<GetVersionConfigShaUseCase>(); });
  c.registerLazySingleton<UpdateCubit>([](Container& c) {
    return std::make_shared<UpdateCubit>(c.get<GetVersionConfigUseCase>(), c.get<GetVersionConfigShaUseCase>());
  });
}
