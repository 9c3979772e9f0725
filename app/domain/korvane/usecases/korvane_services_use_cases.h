/*
 * Exposes the service catalogue as two awaitable reads, the full list and a single service by id.
 * Both forward to the shared repository and return its task, so it must stay alive until that task
 * finishes.
 */
#pragma once

#include "domain/korvane/repositories/korvane_services_repository.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

class GetServicesUseCase {
 public:
  explicit GetServicesUseCase(std::shared_ptr<KorvaneServicesRepository> repository)
      : repository_(std::move(repository)) {}
  /* Nothing is cached here; each call asks the repository again. */
  QCoro::Task<QList<KorvaneServiceEntity>> call() { return repository_->getServices(); }

 private:
  std::shared_ptr<KorvaneServicesRepository> repository_;
};

class GetServiceByIdUseCase {
 public:
  explicit GetServiceByIdUseCase(std::shared_ptr<KorvaneServicesRepository> repository)
      : repository_(std::move(repository)) {}
  /* The request's id is the service's uuid, which KorvaneServiceEntity does not carry, so the
     caller must get it elsewhere. */
  QCoro::Task<KorvaneServiceEntity> call(KorvaneServiceRequestEntity request) {
    return repository_->getServiceById(std::move(request));
  }

 private:
  std::shared_ptr<KorvaneServicesRepository> repository_;
};
