/*
 * Keeps each credential as one SecureStore entry per kind and scope, plus one entry that lists the
 * scopes as JSON. Getters go through read, which answers from the shared cache when it can; savers
 * go through save and deleters through erase, and both hold the updates lock while they read,
 * change and rewrite the list. The coroutines take Shared by value, so one still running keeps the
 * store, cache and lock alive. A scope is listed before its value is written and unlisted only
 * after its entries read as empty, so a failure in between can leave a listed scope without
 * entries, not an entry without a listed scope.
 */
#include "services/token_storage/secure_token_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// All or nothing: missing or empty text, text that is not a JSON array, and an array with one
// element that is not a string give an empty list. For example ["a",1] gives no scopes, not "a"
// alone.
QStringList decodeScopes(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  const auto doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isArray()) return {};
  QStringList scopes;
  for (const auto& value : doc.array()) {
    if (!value.isString()) return {};
    scopes.append(value.toString());
  }
  return scopes;
}

QString encodeScopes(const QStringList& scopes) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(scopes)).toJson(QJsonDocument::Compact));
}

const QString kScopesLabel = QStringLiteral("Tavrel \u2014 list of signed-in organizations");

}  // namespace

SecureTokenStorage::SecureTokenStorage(std::shared_ptr<SecureStore> store) : d_(std::make_shared<Shared>()) {
  d_->store = std::move(store);
}

// Trimming first makes spellings that differ only in outer whitespace share one key: " ab " and
// "ab" both give "YWI".
QString SecureTokenStorage::scopeKey(const QString& scope) {
  return QString::fromLatin1(
      scope.trimmed().toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SecureTokenStorage::entryKey(const QString& kind, const QString& scope) {
  return kind + QStringLiteral("::") + scopeKey(scope);
}

QString SecureTokenStorage::entryLabel(const QString& kind, const QString& scope) {
  const QString trimmed = scope.trimmed();
  // QUrl finds no host in text without a scheme: "example.org" parses as a path, so the label then
  // shows the trimmed scope itself.
  const QString host = QUrl(trimmed).host();
  const QString what = kind == kTokenKind       ? QStringLiteral("API key")
                       : kind == kSessionIdKind ? QStringLiteral("session cookie")
                       : kind == kCsrfTokenKind ? QStringLiteral("CSRF cookie")
                                                : kind;
  return QStringLiteral("Tavrel \u2014 %1 \u2014 %2").arg(host.isEmpty() ? trimmed : host, what);
}

// A missing entry is cached too, as nullopt, so it is not asked for again. If the store throws,
// nothing is cached and the next call asks the store anew.
QCoro::Task<std::optional<QString>> SecureTokenStorage::read(std::shared_ptr<Shared> d, QString key) {
  const auto cached = d->cache.constFind(key);
  if (cached != d->cache.constEnd()) co_return *cached;
  auto value = co_await d->store->read(key);
  // A write or delete that finished meanwhile is newer than this read.
  if (!d->cache.contains(key)) d->cache.insert(key, value);
  co_return d->cache.value(key);
}

QCoro::Task<> SecureTokenStorage::write(std::shared_ptr<Shared> d, QString key, QString value) {
  // The store goes first: if it throws, the cache keeps what it held before.
  co_await d->store->write(key, value);
  d->cache.insert(key, value);
}

QCoro::Task<> SecureTokenStorage::remove(std::shared_ptr<Shared> d, QString key) {
  try {
    co_await d->store->remove(key);
  } catch (...) {
    // The store's state is unknown now: read it again next time.
    d->cache.remove(key);
    throw;
  }
  // Absence is recorded rather than the key dropped: a read that was already waiting for the store
  // then finds the key present and does not put the deleted value back.
  d->cache.insert(key, std::nullopt);
}

QCoro::Task<QStringList> SecureTokenStorage::loadScopes(std::shared_ptr<Shared> d) {
  co_return decodeScopes(co_await read(d, kScopesKey));
}

QCoro::Task<QStringList> SecureTokenStorage::scopes() {
  return loadScopes(d_);
}

QCoro::Task<> SecureTokenStorage::save(std::shared_ptr<Shared> d, QString kind, QString scope, QString value) {
  auto guard = co_await d->updates.acquire();
  // Arguments of awaited calls are named: GCC 12 may destroy such temporaries twice.
  const QString key = entryKey(kind, scope);
  QStringList list = co_await loadScopes(d);
  // Compared as written, while erase compares trimmed text.
  if (!list.contains(scope)) {
    list.append(scope);
    const QString listText = encodeScopes(list);
    co_await write(d, kScopesKey, listText);
    co_await d->store->label(kScopesKey, kScopesLabel);
  }
  co_await write(d, key, value);
  const QString label = entryLabel(kind, scope);
  co_await d->store->label(key, label);
}

QCoro::Task<> SecureTokenStorage::erase(std::shared_ptr<Shared> d, QString kind, QString scope) {
  auto guard = co_await d->updates.acquire();
  const QString key = entryKey(kind, scope);
  co_await remove(d, key);
  // The scope stays listed as long as one of the three kinds holds a value; an empty string counts
  // as none.
  for (const QString& other : {kTokenKind, kSessionIdKind, kCsrfTokenKind}) {
    const QString otherKey = entryKey(other, scope);
    const auto value = co_await read(d, otherKey);
    if (value && !value->isEmpty()) co_return;
  }
  // Every spelling of the scope shares the entries just found empty.
  QStringList list = co_await loadScopes(d);
  const QString trimmed = scope.trimmed();
  const auto removed = list.removeIf([&](const QString& listed) { return listed.trimmed() == trimmed; });
  // Erasing for a scope that was not listed leaves the stored list unwritten.
  if (removed > 0) {
    const QString listText = encodeScopes(list);
    co_await write(d, kScopesKey, listText);
    co_await d->store->label(kScopesKey, kScopesLabel);
  }
}

QCoro::Task<> SecureTokenStorage::saveToken(QString scope, QString email, QString apiKey) {
  return save(d_, kTokenKind, std::move(scope), email + QLatin1Char(':') + apiKey);
}

// Getters do not take the updates lock, so during a save they may still return the earlier value.
QCoro::Task<std::optional<QString>> SecureTokenStorage::getToken(QString scope) {
  return read(d_, entryKey(kTokenKind, scope));
}

QCoro::Task<> SecureTokenStorage::deleteToken(QString scope) {
  return erase(d_, kTokenKind, std::move(scope));
}

QCoro::Task<> SecureTokenStorage::saveSessionIdCookie(QString scope, QString sessionId) {
  return save(d_, kSessionIdKind, std::move(scope), std::move(sessionId));
}

QCoro::Task<std::optional<QString>> SecureTokenStorage::getSessionId(QString scope) {
  return read(d_, entryKey(kSessionIdKind, scope));
}

QCoro::Task<> SecureTokenStorage::deleteSessionId(QString scope) {
  return erase(d_, kSessionIdKind, std::move(scope));
}

QCoro::Task<> SecureTokenStorage::saveCsrfTokenCookie(QString scope, QString csrfToken) {
  return save(d_, kCsrfTokenKind, std::move(scope), std::move(csrfToken));
}

QCoro::Task<std::optional<QString>> SecureTokenStorage::getCsrftoken(QString scope) {
  return read(d_, entryKey(kCsrfTokenKind, scope));
}

QCoro::Task<> SecureTokenStorage::deleteCsrfToken(QString scope) {
  return erase(d_, kCsrfTokenKind, std::move(scope));
}
