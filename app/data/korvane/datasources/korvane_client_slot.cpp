/*
 * Hands out a cached API client and builds a new one when the global base URL differs from the one
 * the cached client was made for.
 */
#include "data/korvane/datasources/korvane_client_slot.h"

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"

std::shared_ptr<KorvaneApiClient> KorvaneClientSlot::client() {
  const QString current = AppConstants::baseUrl;
  if (client_ && baseUrl_ == current) return client_;
  // Replacing the member drops just this slot's share; a call still running on the old client
  // keeps it alive.
  client_ = std::make_shared<KorvaneApiClient>(Container::instance().get<HttpClient>(), apiBaseUrl(current));
  baseUrl_ = current;
  return client_;
}

QString KorvaneClientSlot::apiBaseUrl(const QString& organizationBaseUrl) {
  return organizationBaseUrl + QStringLiteral("/tavrel/v1/");
}
