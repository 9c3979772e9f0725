/*
 * Replaces a request's base URL with the organization's API root, unless the request opts out by
 * flag or its base URL already contains "/tavrel/".
 */
#include "core/network/interceptors/base_url_interceptor.h"

#include "core/network/interceptors/organization_scope.h"

QCoro::Task<RequestOptions> BaseUrlInterceptor::onRequest(RequestOptions options) {
  const QString organization = organizationSnapshot(options);
  if (options.flag(kSkipBaseUrlInterceptor) || options.baseUrl.contains(QStringLiteral("/tavrel/"))) {
    co_return options;
  }
  if (organization.isEmpty()) {
    // Status 0 makes hasResponse() false although the kind is badResponse.
    throw HttpException(HttpException::Kind::badResponse, kNoBaseUrlMessage, 0, {}, {},
                        QString::fromLatin1(options.method), options.uri());
  }
  options.baseUrl = organization + QStringLiteral("/api/v1");
  co_return options;
}
