#pragma once

#include <QString>
#include <QStringList>

#include "core/network/http_client.h"

// Request flag of callers that pass full URLs: the base URL is left as given.
inline const QString kSkipBaseUrlInterceptor = QStringLiteral("skipBaseUrlInterceptor");
// Extra holding the organization base URL a request was started for.
inline const QString kOrganizationBaseUrlExtra = QStringLiteral("organizationBaseUrl");

// The selected organization's trimmed base URL, read once per request: the first call
// stores it in the request's extras and every later interceptor (and redirect hop)
// reuses it, so the address and the credentials always belong to one organization.
QString organizationSnapshot(RequestOptions& options);

// True when the request goes to the organization's scheme, host and port.
bool goesToOrganization(const RequestOptions& options, const QString& organizationBaseUrl);

// Joins the parts with "; ", splits at ";", trims, drops empty and repeated pieces
// (first occurrence kept) and joins the rest with "; ".
QString normalizeCookies(const QStringList& parts);

// The request's own cookie header (trimmed, when not empty), "django_language=ru" and
// `extra` when not empty, normalised.
QString cookieHeaderWith(const RequestOptions& options, const QString& extra);
