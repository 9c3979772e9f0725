/*
 * Tells the container how to build the organizations area, from database access up to the cubit.
 * Nothing is built here: each maker looks up its dependencies only when its type is requested, so
 * registration order within the function does not matter. A request for WatchOrganizationsUseCase
 * resolves the repository, then its two data sources, then the dao and AppDatabase, with new
 * objects for the factory-made links.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "data/organizations/dao/organizations_dao.h"
#include "data/organizations/datasources/organizations_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/organizations/repositories_impl/organizations_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/organizations/organization_switcher_service.h"
#include "services/real_time/multi_polling_service.h"

void registerOrganizations(Container& c) {
  registerFactoryOf<OrganizationsDao, AppDatabase>(c);
  registerFactoryOf<OrganizationsLocalDataSource, OrganizationsDao>(c);
  c.registerFactory<OrganizationsDataSource>([] { return std::make_shared<OrganizationsDataSource>(); });
  // The pack order is the constructor's argument order: local source first, then
  // OrganizationsDataSource. Callers must ask for the interface, as the Impl is not registered
  // here.
  registerFactoryAs<OrganizationsRepository, OrganizationsRepositoryImpl, OrganizationsLocalDataSource,
                    OrganizationsDataSource>(c);
  registerFactoryOf<AddOrganizationUseCase, OrganizationsRepository>(c);
  registerFactoryOf<GetAllOrganizationsUseCase, OrganizationsRepository>(c);
  registerFactoryOf<GetOrganizationByIdUseCase, OrganizationsRepository>(c);
  registerFactoryOf<GetOrganizationEmojiListUseCase, OrganizationsRepository>(c);
  registerFactoryOf<GetOrganizationIdByUrlUseCase, OrganizationsRepository>(c);
  registerFactoryOf<GetOrganizationSettingsUseCase, OrganizationsRepository>(c);
  // Written out because registerFactoryOf passes exactly one dependency and this use case also
  // needs TokenStorage.
  c.registerFactory<RemoveOrganizationUseCase>([](Container& c) {
    return std::make_shared<RemoveOrganizationUseCase>(c.get<OrganizationsRepository>(), c.get<TokenStorage>());
  });
  registerFactoryOf<UpdateOrganizationEmojiServerUrlUseCase, OrganizationsRepository>(c);
  registerFactoryOf<UpdateOrganizationMeetingUrlUseCase, OrganizationsRepository>(c);
  registerFactoryOf<UpdateStreamSettingsUseCase, OrganizationsRepository>(c);
  registerFactoryOf<WatchOrganizationsUseCase, OrganizationsRepository>(c);
  c.registerLazySingleton<OrganizationSwitcherService>(
      [](Container& c) { return std::make_shared<OrganizationSwitcherService>(c.get<PreferenceStore>()); });
  // Making this cubit also makes MultiPollingService and ProfileCubit if they do not exist yet.
  // Neither may come to depend on OrganizationsCubit, or resolving it would run in a circle.
  c.registerLazySingleton<OrganizationsCubit>([](Container& c) {
    return std::make_shared<OrganizationsCubit>(
        c.get<WatchOrganizationsUseCase>(), c.get<AddOrganizationUseCase>(), c.get<GetOrganizationSettingsUseCase>(),
        c.get<RemoveOrganizationUseCase>(), c.get<OrganizationSwitcherService>(), c.get<MultiPollingService>(),
        c.get<ProfileCubit>(), c.get<PreferenceStore>());
  });
}
