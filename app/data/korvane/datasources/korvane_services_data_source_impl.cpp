/*
 * Fetches catalogue entries through the client for the current base URL and returns them as
 * entities rather than DTOs.
 */
#include "data/korvane/datasources/korvane_services_data_source_impl.h"

QCoro::Task<QList<KorvaneServiceEntity>> KorvaneServicesDataSourceImpl::getServices() {
  auto api = slot_.client();
  const QList<KorvaneServiceDto> services = co_await api->getServices();
  QList<KorvaneServiceEntity> out;
  out.reserve(services.size());
  for (const auto& service : services) out.append(service.toEntity());
  co_return out;
}

QCoro::Task<KorvaneServiceEntity> KorvaneServicesDataSourceImpl::getServiceByUUID(KorvaneServiceRequestDto request) {
  auto api = slot_.client();
  // The request is this coroutine's own copy, so its id can be moved out.
  const KorvaneServiceDto service = co_await api->getServiceById(std::move(request.id));
  co_return service.toEntity();
}
