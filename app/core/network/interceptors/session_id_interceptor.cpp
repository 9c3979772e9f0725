/*
 * Attaches the stored web session to requests for the organization's origin and, when there is
 * one, moves them to the "/json" root. A failed read is logged and leaves the headers and base URL
 * as they were.
 */
#include "core/network/interceptors/session_id_interceptor.h"

#include <QDebug>

#include "core/network/interceptors/organization_scope.h"
#include "services/token_storage/token_storage.h"

SessionIdInterceptor::SessionIdInterceptor(std::shared_ptr<TokenStorage> tokenStorage)
    : tokenStorage_(std::move(tokenStorage)) {}

QCoro::Task<RequestOptions> SessionIdInterceptor::onRequest(RequestOptions options) {
  const QString organization = organizationSnapshot(options);
  if (!goesToOrganization(options, organization)) co_return options;
  const bool skipBaseUrl = options.flag(kSkipBaseUrlInterceptor);
  auto storage = tokenStorage_;
  try {
    const QString sessionId = (co_await storage->getSessionId(organization)).value_or(QString());
    const QString cookie = sessionId.isEmpty() ? QString() : QStringLiteral("__Host-sessionid=") + sessionId;
    // Three cases keep the given base URL: no session, a caller that passed a full URL, and a base
    // containing "/tavrel/".
    if (!sessionId.isEmpty() && !skipBaseUrl && !options.baseUrl.contains(QStringLiteral("/tavrel/"))) {
      options.baseUrl = organization + QStringLiteral("/json");
    }
    options.headers.set("Cookie", cookieHeaderWith(options, cookie).toUtf8());
  } catch (const std::exception& error) {
    qDebug().noquote() << "SessionIdInterceptor error:" << error.what();
  }
  co_return options;
}
