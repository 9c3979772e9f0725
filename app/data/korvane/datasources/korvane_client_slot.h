#pragma once

#include "data/korvane/api/korvane_api_client.h"

#include <QString>

#include <memory>

// The extension API client of a data source: made over the container's main
// HTTP client for the current organization's base URL, and kept until that URL changes.
class KorvaneClientSlot {
 public:
  // The client for AppConstants::baseUrl as it is now.
  std::shared_ptr<KorvaneApiClient> client();

  // The extension API's root under an organization's base URL.
  static QString apiBaseUrl(const QString& organizationBaseUrl);

 private:
  QString baseUrl_;
  std::shared_ptr<KorvaneApiClient> client_;
};
