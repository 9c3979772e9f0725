/*
 * Builds the three queue use cases for a server address on top of one cached repository. Each
 * create method goes through repositoryFor(), so registering, reading and deleting a queue at the
 * same address share a repository, while the use case object is new on every call.
 */
#include "services/real_time/real_time_connection_factory.h"

#include "data/real_time_events/repositories_impl/real_time_events_repository_impl.h"
#include "domain/real_time_events/usecases/real_time_events_use_cases.h"
#include "services/real_time/per_organization_dio_factory.h"

RealTimeConnectionFactoryImpl::RealTimeConnectionFactoryImpl(std::shared_ptr<TokenStorage> tokenStorage,
                                                             std::shared_ptr<PerOrganizationDioFactory> dioFactory,
                                                             std::shared_ptr<RealTimeRepositoryFactory> repositoryFactory,
                                                             std::shared_ptr<HttpLogSink> logSink)
    : tokenStorage_(std::move(tokenStorage)),
      dioFactory_(std::move(dioFactory)),
      repositoryFactory_(std::move(repositoryFactory)),
      logSink_(std::move(logSink)) {}

std::shared_ptr<RealTimeEventsRepository> RealTimeConnectionFactoryImpl::repositoryFor(const QString& baseUrl) {
  // The reference is the map entry itself, which operator[] adds as null for a new address, so the
  // assignment below fills the cache. If creation throws, the null stays and the next call tries
  // again. Nothing may insert into repositories_ while the reference is in use.
  auto& repository = repositories_[baseUrl];
  if (!repository) repository = repositoryFactory_->create(dioFactory_->build(baseUrl, tokenStorage_, logSink_));
  return repository;
}

std::shared_ptr<RegisterQueueUseCase> RealTimeConnectionFactoryImpl::createRegisterQueueUseCase(const QString& baseUrl) {
  return std::make_shared<RegisterQueueUseCase>(repositoryFor(baseUrl));
}

std::shared_ptr<GetEventsByQueueIdUseCase> RealTimeConnectionFactoryImpl::createGetEventsByQueueIdUseCase(
    const QString& baseUrl) {
  return std::make_shared<GetEventsByQueueIdUseCase>(repositoryFor(baseUrl));
}

std::shared_ptr<DeleteQueueUseCase> RealTimeConnectionFactoryImpl::createDeleteQueueUseCase(const QString& baseUrl) {
  return std::make_shared<DeleteQueueUseCase>(repositoryFor(baseUrl));
}
