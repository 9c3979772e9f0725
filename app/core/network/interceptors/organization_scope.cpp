/*
 * Ties a request to one organization and builds the cookie header that several interceptors extend
 * in turn.
 */
#include "core/network/interceptors/organization_scope.h"

#include "core/config/app_constants.h"
#include "core/network/origin.h"

QString organizationSnapshot(RequestOptions& options) {
  const auto it = options.extra.constFind(kOrganizationBaseUrlExtra);
  if (it != options.extra.constEnd()) return it->toString();
  const QString baseUrl = AppConstants::baseUrl.trimmed();
  // Stored even when empty, so a base URL set later does not change a request already under way.
  options.extra.insert(kOrganizationBaseUrlExtra, baseUrl);
  return baseUrl;
}

bool goesToOrganization(const RequestOptions& options, const QString& organizationBaseUrl) {
  if (organizationBaseUrl.isEmpty()) return false;
  return sameOrigin(options.uri(), QUrl(organizationBaseUrl));
}

QString normalizeCookies(const QStringList& parts) {
  QStringList pieces;
  // Joining first lets one part hold several cookies: "a=1; b=2" and "b=2" give "a=1; b=2".
  for (const auto& piece : parts.join(QStringLiteral("; ")).split(QLatin1Char(';'))) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty() && !pieces.contains(trimmed)) pieces.append(trimmed);
  }
  return pieces.join(QStringLiteral("; "));
}

QString cookieHeaderWith(const RequestOptions& options, const QString& extra) {
  QStringList parts;
  // Cookies set by an earlier interceptor are kept; a repeated language cookie is dropped by
  // normalizeCookies.
  const QString present = QString::fromUtf8(options.headers.value("Cookie")).trimmed();
  if (!present.isEmpty()) parts.append(present);
  parts.append(QStringLiteral("django_language=ru"));
  if (!extra.isEmpty()) parts.append(extra);
  return normalizeCookies(parts);
}
