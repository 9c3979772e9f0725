/*
 * Makes copies of headers, URLs, JSON and form fields with secrets replaced, for use in logs, and
 * decides which exchanges have their bodies withheld altogether. Field and header names are
 * matched whole and without regard to case, so "API_KEY" counts and "api_key_id" does not.
 */
#include "core/network/redaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

bool isSecretField(const QString& name) {
  return name.compare(QLatin1String("api_key"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

bool isSecretHeader(QByteArrayView name) {
  for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie", "X-CSRFToken"}) {
    if (name.compare(QByteArrayView(secret), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

HttpHeaders redactHeaders(const HttpHeaders& headers) {
  HttpHeaders out;
  for (const auto& [name, value] : headers) out.add(name, isSecretHeader(name) ? kRedacted.toUtf8() : value);
  return out;
}

QUrl redactUrl(const QUrl& url) {
  QUrl out = url.adjusted(QUrl::RemoveUserInfo);
  if (out.hasQuery()) {
    QStringList pairs;
    // The encoded form is split, so an "&" escaped as "%26" inside a value does not break a pair.
    for (const auto& pair : out.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
      const QString key = pair.section(QLatin1Char('='), 0, 0);
      // Decoded for the test alone: an escaped key is still recognised, while the text put back
      // keeps its escapes.
      const QString decodedKey = QUrl::fromPercentEncoding(key.toUtf8());
      pairs.append(isSecretField(decodedKey) ? key + QLatin1Char('=') + kRedacted : pair);
    }
    out.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  const QString path = out.path(QUrl::FullyEncoded);
  const QString marker = QStringLiteral("/accounts/login/subdomain/");
  const auto at = path.indexOf(marker, 0, Qt::CaseInsensitive);
  // The new path is cut right after the marker, so further segments go as well; a path that ends
  // at the marker stays.
  if (at >= 0 && path.size() > at + marker.size()) {
    out.setPath(path.left(at + marker.size()) + kRedacted, QUrl::StrictMode);
  }
  return out;
}

namespace {

// Read-only walk: large answers without a secret are never copied.
bool holdsSecret(const QJsonValue& value) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      // Stops at the first secret found; a secret name counts whatever its value, even null.
      if (isSecretField(it.key()) || holdsSecret(it.value())) return true;
    }
  } else if (value.isArray()) {
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
      if (holdsSecret(element)) return true;
    }
  }
  return false;
}

}  // namespace

QJsonValue redactJson(const QJsonValue& value) {
  // Scalars leave here as well, since holdsSecret is true for objects and arrays alone; what gets
  // past the object branch below is therefore an array.
  if (!holdsSecret(value)) return value;
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (isSecretField(it.key())) {
        // The whole member goes, be it a string, an object or an array.
        it.value() = QJsonValue(kRedacted);
      } else if (holdsSecret(it.value())) {
        it.value() = redactJson(it.value());
      }
    }
    return object;
  }
  QJsonArray array;
  for (const auto& element : value.toArray()) array.append(redactJson(element));
  return array;
}

QString redactedFormText(const QueryParameters& fields) {
  QueryParameters shown;
  // Keys, order and repeated fields are kept; just the value changes.
  for (const auto& [key, value] : fields) shown.append({key, isSecretField(key) ? QVariant(kRedacted) : value});
  return QString::fromLatin1(HttpClient::encodeParameters(shown));
}

bool isSensitiveExchange(const RequestOptions& options) {
  if (options.flag(kSensitiveExchange)) return true;
  // The path as given and the resolved one are both tested, so an endpoint that comes partly from
  // the base URL is caught too.
  for (const QString& text : {options.path.toLower(), options.uri().path().toLower()}) {
    if (text.contains(QLatin1String("/fetch_api_key")) || text.contains(QLatin1String("/accounts/login/"))) return true;
  }
  return false;
}
