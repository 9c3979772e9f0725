#pragma once

#include "domain/korvane/entities/korvane_service_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

// The maker's service catalogue (read only, not stored).
class KorvaneServicesRepository {
 public:
  virtual ~KorvaneServicesRepository() = default;

  virtual QCoro::Task<QList<KorvaneServiceEntity>> getServices() = 0;
  virtual QCoro::Task<KorvaneServiceEntity> getServiceById(KorvaneServiceRequestEntity request) = 0;
};
