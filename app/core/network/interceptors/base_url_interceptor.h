#pragma once

#include "core/network/http_client.h"

// Points every request of the main client at the selected organization's "/api/v1"
// root, unless the request asks to skip it or targets the extension API.
class BaseUrlInterceptor : public Interceptor {
 public:
  static inline const QString kNoBaseUrlMessage =
      QStringLiteral("Base URL is not set. Navigate to PasteBaseUrl first.");

  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;
};
