/*
 * Implements the catalogue interface over the extension API, with its own client slot that follows
 * the current base URL.
 */
#pragma once

#include "data/korvane/datasources/korvane_client_slot.h"
#include "data/korvane/datasources/korvane_services_data_source.h"

class KorvaneServicesDataSourceImpl : public KorvaneServicesDataSource {
 public:
  QCoro::Task<QList<KorvaneServiceEntity>> getServices() override;
  QCoro::Task<KorvaneServiceEntity> getServiceByUUID(KorvaneServiceRequestDto request) override;

 private:
  KorvaneClientSlot slot_;
};
