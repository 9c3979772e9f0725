#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include "core/network/http_client.h"
#include "core/network/http_headers.h"

// What stands in for a secret in logs.
inline const QString kRedacted = QStringLiteral("[redacted]");
// Request flag: neither the request's nor the answer's body may be logged.
inline const QString kSensitiveExchange = QStringLiteral("sensitiveExchange");

// Authorization, Proxy-Authorization, Cookie, Set-Cookie and X-CSRFToken values replaced.
HttpHeaders redactHeaders(const HttpHeaders& headers);
// Without user info; "api_key" and "password" query values and the sign-in token of
// "/accounts/login/subdomain/" replaced.
QUrl redactUrl(const QUrl& url);
// Every "api_key" and "password" member, at any depth, replaced.
QJsonValue redactJson(const QJsonValue& value);
// The form text with "api_key" and "password" values replaced.
QString redactedFormText(const QueryParameters& fields);
// "/fetch_api_key", the web sign-in under "/accounts/login/", or a request flagged
// kSensitiveExchange: no body of the exchange is logged.
bool isSensitiveExchange(const RequestOptions& options);
