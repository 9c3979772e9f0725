/*
 * Wires sign-in: the remote source, the repository, the token use cases and the AuthCubit that
 * brings them together. Writing and deleting credentials goes through AuthRepository, while
 * reading them goes straight to TokenStorage. Besides registering, it hands TokenInterceptor the
 * action that signs the user out.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/token_interceptor.h"
#include "core/preferences/preference_store.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/authentication/auth_cubit.h"
#include "features/authentication/data/api/auth_api_client.h"
#include "features/authentication/data/datasources/auth_remote_data_source.h"
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/token_storage.h"

void registerAuthentication(Container& c) {
  // The lambda names its return type so that it yields the interface pointer and not one to the
  // implementation.
  c.registerFactory<AuthRemoteDataSource>([](Container& c) -> std::shared_ptr<AuthRemoteDataSource> {
    return std::make_shared<AuthRemoteDataSourceImpl>(std::make_shared<AuthApiClient>(c.get<HttpClient>()));
  });
  // One repository stands behind the save, delete and fetch use cases, although those are
  // factories.
  c.registerLazySingletonAs<AuthRepository, AuthRepositoryImpl>([](Container& c) {
    return std::make_shared<AuthRepositoryImpl>(c.get<AuthRemoteDataSource>(), c.get<TokenStorage>());
  });
  registerFactoryOf<DeleteTokenUseCase, AuthRepository>(c);
  registerFactoryOf<FetchApiKeyUseCase, AuthRepository>(c);
  registerFactoryOf<SaveTokenUseCase, AuthRepository>(c);
  registerFactoryOf<DeleteCsrftokenUseCase, AuthRepository>(c);
  registerFactoryOf<DeleteSessionIdUseCase, AuthRepository>(c);
  registerFactoryOf<SaveCsrftokenUseCase, AuthRepository>(c);
  registerFactoryOf<SaveSessionIdUseCase, AuthRepository>(c);
  // The three readers skip the repository. They see what it stores because TokenStorage is a lazy
  // singleton and both are given the same object.
  registerFactoryOf<GetTokenUseCase, TokenStorage>(c);
  registerFactoryOf<GetCsrftokenUseCase, TokenStorage>(c);
  registerFactoryOf<GetSessionIdUseCase, TokenStorage>(c);
  // Several of these dependencies, such as UpdatePresenceUseCase, are not registered here. That
  // works because the lambda runs at the first get, after the other areas have registered theirs.
  c.registerLazySingleton<AuthCubit>([](Container& c) {
    return std::make_shared<AuthCubit>(
        c.get<PreferenceStore>(), c.get<FetchApiKeyUseCase>(), c.get<SaveTokenUseCase>(), c.get<GetTokenUseCase>(),
        c.get<DeleteTokenUseCase>(), c.get<MultiPollingService>(), c.get<UpdatePresenceUseCase>(),
        c.get<GetOrganizationSettingsUseCase>(), c.get<SaveSessionIdUseCase>(), c.get<DeleteSessionIdUseCase>(),
        c.get<SaveCsrftokenUseCase>(), c.get<GetCsrftokenUseCase>(), c.get<GetSessionIdUseCase>(),
        c.get<DeleteCsrftokenUseCase>(), c.get<AddOrganizationUseCase>(), c.get<GetOrganizationByIdUseCase>(),
        c.get<GetAllOrganizationsUseCase>(), c.get<HttpClient>());
  });
  // A 401 answer of the organization signs out through the holder registered at that moment.
  TokenInterceptor::setSignOut([]() -> QCoro::Task<> {
    // Looks in the global container and not in c, so a cubit registered in a separate container is
    // not found here. The lambda captures nothing, so the suspended coroutine relies on no closure
    // staying alive.
    auto& container = Container::instance();
    // Without this check, a 401 that arrives while no AuthCubit is registered would ask the
    // container for an unknown type.
    if (!container.isRegistered<AuthCubit>()) co_return;
    // The local shared_ptr lives in the coroutine frame and keeps the cubit alive until logout has
    // finished, even if the container drops it meanwhile.
    auto cubit = container.get<AuthCubit>();
    co_await cubit->logout();
  });
}
