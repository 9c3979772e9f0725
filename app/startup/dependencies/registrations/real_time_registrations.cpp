/*
 * Wires live event delivery: connection factory, event queue repository and the polling service on
 * top. MultiPollingService draws on organization and authentication use cases from other areas,
 * which must be registered before it is first requested, not before this function runs. As a lazy
 * singleton it is the same object for RealTimeCubit, OrganizationsCubit and ProfileCubit.
 */
#include "core/dependency_injection/core_module.h"
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/real_time_events/repositories_impl/real_time_events_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/real_time_events/usecases/real_time_events_use_cases.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "features/real_time/real_time_cubit.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/per_organization_dio_factory.h"
#include "services/real_time/real_time_connection_factory.h"
#include "services/token_storage/token_storage.h"

void registerRealTime(Container& c, const std::shared_ptr<RealTimeModule>& realTime) {
  c.registerLazySingleton<PerOrganizationDioFactory>([] { return std::make_shared<PerOrganizationDioFactory>(); });
  // The captured shared_ptr keeps the module alive as long as this maker is held. The module is
  // first used when the factory is requested, not during registration.
  c.registerLazySingleton<RealTimeRepositoryFactory>([realTime] { return realTime->realTimeRepositoryFactory(); });
  c.registerLazySingletonAs<RealTimeConnectionFactory, RealTimeConnectionFactoryImpl>([](Container& c) {
    // The log sink is optional, so its registration is checked before asking for it. The check
    // runs once, when the factory is made: a sink registered later is not picked up.
    auto logSink = c.isRegistered<HttpLogSink>() ? c.get<HttpLogSink>() : nullptr;
    return std::make_shared<RealTimeConnectionFactoryImpl>(c.get<TokenStorage>(), c.get<PerOrganizationDioFactory>(),
                                                           c.get<RealTimeRepositoryFactory>(), std::move(logSink));
  });
  // One repository on the container's HttpClient, shared by the three queue use cases below even
  // though those are made new each time.
  c.registerLazySingleton<RealTimeEventsRepository>(
      [](Container& c) { return c.get<RealTimeRepositoryFactory>()->create(c.get<HttpClient>()); });
  registerFactoryOf<DeleteQueueUseCase, RealTimeEventsRepository>(c);
  registerFactoryOf<GetEventsByQueueIdUseCase, RealTimeEventsRepository>(c);
  registerFactoryOf<RegisterQueueUseCase, RealTimeEventsRepository>(c);
  c.registerLazySingleton<MultiPollingService>([](Container& c) {
    return std::make_shared<MultiPollingService>(
        c.get<GetAllOrganizationsUseCase>(), c.get<GetTokenUseCase>(), c.get<GetCsrftokenUseCase>(),
        c.get<GetSessionIdUseCase>(), c.get<RealTimeConnectionFactory>(),
        c.get<UpdateOrganizationEmojiServerUrlUseCase>(), c.get<UpdateOrganizationMeetingUrlUseCase>(),
        c.get<UpdateStreamSettingsUseCase>());
  });
  c.registerLazySingleton<RealTimeCubit>(
      [](Container& c) { return std::make_shared<RealTimeCubit>(c.get<MultiPollingService>()); });
}
