#pragma once

#include "core/state/cubit.h"
#include "features/korvane_services/korvane_services_state.h"

#include <QCoro/QCoroTask>

#include <memory>

class GetServicesUseCase;

// The maker's service catalogue of the selected organization.
class KorvaneServicesCubit : public Cubit<KorvaneServicesState> {
  Q_OBJECT

 public:
  explicit KorvaneServicesCubit(std::shared_ptr<GetServicesUseCase> getServices, QObject* parent = nullptr);

  // Loading, then the list or the error. Never fails.
  QCoro::Task<> loadServices();

 private:
  std::shared_ptr<GetServicesUseCase> getServices_;
};
