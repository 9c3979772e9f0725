/*
 * Attaches the CSRF token kept for an organization to requests that go to its origin. A failed
 * read is logged and the request is returned with its headers unchanged.
 */
#include "core/network/interceptors/csrf_cookie_interceptor.h"

#include <QDebug>

#include "core/network/interceptors/organization_scope.h"
#include "services/token_storage/token_storage.h"

CsrfCookieInterceptor::CsrfCookieInterceptor(std::shared_ptr<TokenStorage> tokenStorage)
    : tokenStorage_(std::move(tokenStorage)) {}

QCoro::Task<RequestOptions> CsrfCookieInterceptor::onRequest(RequestOptions options) {
  const QString organization = organizationSnapshot(options);
  if (!goesToOrganization(options, organization)) co_return options;
  // Held in the coroutine frame, so the storage outlives the await even if the interceptor is
  // destroyed meanwhile.
  auto storage = tokenStorage_;
  try {
    const QString token = (co_await storage->getCsrftoken(organization)).value_or(QString());
    QString cookie;
    if (!token.isEmpty()) {
      cookie = QStringLiteral("__Host-csrftoken=") + token;
      options.headers.set("X-CSRFToken", token.toUtf8());
      options.headers.set("Referer", organization.toUtf8());
    }
    // Reached without a token too; the language cookie is then the one addition.
    options.headers.set("Cookie", cookieHeaderWith(options, cookie).toUtf8());
  } catch (const std::exception& error) {
    qDebug().noquote() << "CsrfCookieInterceptor error:" << error.what();
  }
  co_return options;
}
