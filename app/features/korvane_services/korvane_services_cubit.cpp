/*
 * Loads the service list through a use case and publishes each step as a state.
 */
#include "features/korvane_services/korvane_services_cubit.h"

#include "domain/korvane/usecases/korvane_services_use_cases.h"

#include <QDebug>
#include <QPointer>

KorvaneServicesCubit::KorvaneServicesCubit(std::shared_ptr<GetServicesUseCase> getServices, QObject* parent)
    : Cubit<KorvaneServicesState>(KorvaneServicesInitial{}, parent), getServices_(std::move(getServices)) {}

QCoro::Task<> KorvaneServicesCubit::loadServices() {
  QPointer<KorvaneServicesCubit> self(this);
  emitState(KorvaneServicesLoading{});
  // This copy keeps the use case alive during the wait, even if the cubit is destroyed.
  auto useCase = getServices_;
  // Error is the preset outcome; only a completed call replaces it.
  KorvaneServicesState next = KorvaneServicesError{};
  try {
    auto task = useCase->call();
    QList<KorvaneServiceEntity> services = co_await std::move(task);
    next = KorvaneServicesLoaded{std::move(services)};
  } catch (const std::exception& e) {
    qDebug() << "loadServices failed:" << e.what();
  }
  if (self) emitState(std::move(next));
}
