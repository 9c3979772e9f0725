/*
 * Signs requests to the organization with its stored token and reacts to 401 answers by running
 * the application's sign-out hook. A storage error stops the request with an exception instead of
 * letting it go out unauthenticated. The hook and the signing-out flag are static, hence shared by
 * all instances.
 */
#include "core/network/interceptors/token_interceptor.h"

#include <QDebug>

#include "core/config/app_constants.h"
#include "core/network/interceptors/organization_scope.h"
#include "i18n/locale_settings.h"
#include "services/token_storage/token_storage.h"

TokenInterceptor::TokenInterceptor(std::shared_ptr<TokenStorage> tokenStorage)
    : tokenStorage_(std::move(tokenStorage)) {}

QCoro::Task<RequestOptions> TokenInterceptor::onRequest(RequestOptions options) {
  const QString organization = organizationSnapshot(options);
  if (!goesToOrganization(options, organization)) co_return options;
  auto storage = tokenStorage_;
  try {
    const auto token = co_await storage->getToken(organization);
    // Basic credentials have the form "user:key"; a token without the colon is not sent, and the
    // request goes on without it.
    if (token && token->contains(QLatin1Char(':'))) {
      options.headers.set("Authorization", "Basic " + token->toUtf8().toBase64());
      options.headers.set("Accept", kAccept);
    }
  } catch (const std::exception& error) {
    // Without the stored key nothing is sent: an answer 401 would sign out and delete it.
    qDebug().noquote() << "TokenInterceptor error:" << error.what();
    throw keyringLocked(options);
  }
  co_return options;
}

HttpException TokenInterceptor::keyringLocked(const RequestOptions& options) {
  // Status 0 keeps this error from passing the 401 test in onError.
  return HttpException(HttpException::Kind::unknown, LocaleSettings::instance().translations().localData.keyringLocked, 0,
                       {}, {}, QString::fromLatin1(options.method), options.uri());
}

bool TokenInterceptor::isExemptPath(const RequestOptions& options) {
  static const QString exempt[] = {QStringLiteral("/fetch_api_key"), QStringLiteral("/server_settings"),
                                   QStringLiteral("/accounts/login/")};
  const QString path = options.path.toLower();
  // The resolved URL is tested as well, since part of the endpoint may come from the base URL.
  const QString urlPath = options.uri().path().toLower();
  for (const auto& word : exempt) {
    if (path.contains(word) || urlPath.contains(word)) return true;
  }
  return false;
}

QCoro::Task<> TokenInterceptor::onError(HttpException error, RequestOptions options) {
  if (error.statusCode() != 401 || isExemptPath(options) || signingOut_) co_return;
  // An answer for an organization the user has switched away from signs nobody out.
  const QVariant requested = options.extra.value(kOrganizationBaseUrlExtra);
  if (requested.isValid() && requested.toString() != AppConstants::baseUrl.trimmed()) co_return;
  // Set before the first await, so a 401 arriving while the sign-out is suspended returns at the
  // first test.
  signingOut_ = true;
  try {
    // A local copy keeps the callable and its captures alive until the awaited task ends, even if
    // the hook is replaced.
    if (const SignOut signOut = signOutHook()) {
      auto task = signOut();
      co_await std::move(task);
    }
  } catch (const std::exception& failure) {
    qDebug().noquote() << "TokenInterceptor sign-out failed:" << failure.what();
  } catch (...) {
  }
  // Reached after a failure too, as both handlers swallow it; otherwise later 401 answers would be
  // ignored.
  signingOut_ = false;
}
