#pragma once

#include "data/korvane/dto/korvane_service_dto.h"
#include "domain/korvane/entities/korvane_service_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

// The maker's service catalogue on the extension API.
class KorvaneServicesDataSource {
 public:
  virtual ~KorvaneServicesDataSource() = default;

  // In answer order.
  virtual QCoro::Task<QList<KorvaneServiceEntity>> getServices() = 0;
  virtual QCoro::Task<KorvaneServiceEntity> getServiceByUUID(KorvaneServiceRequestDto request) = 0;
};
