/*
 * Passes catalogue requests straight on to the data source and keeps no copy of the answers.
 */
#pragma once

#include "data/korvane/datasources/korvane_services_data_source.h"
#include "domain/korvane/repositories/korvane_services_repository.h"

#include <memory>

class KorvaneServicesRepositoryImpl : public KorvaneServicesRepository {
 public:
  explicit KorvaneServicesRepositoryImpl(std::shared_ptr<KorvaneServicesDataSource> dataSource)
      : dataSource_(std::move(dataSource)) {}

  /* Returns the source's task instead of awaiting it, so no coroutine frame here holds on to this
     repository. */
  QCoro::Task<QList<KorvaneServiceEntity>> getServices() override { return dataSource_->getServices(); }
  QCoro::Task<KorvaneServiceEntity> getServiceById(KorvaneServiceRequestEntity request) override {
    return dataSource_->getServiceByUUID(KorvaneServiceRequestDto::fromEntity(request));
  }

 private:
  std::shared_ptr<KorvaneServicesDataSource> dataSource_;
};
