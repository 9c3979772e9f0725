#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "services/token_storage/async_lock.h"
#include "services/token_storage/secure_store.h"
#include "services/token_storage/token_storage.h"

// TokenStorage over a secure store. Keys are kind + "::" + the scope key (the trimmed
// scope in unpadded URL-safe Base64); "token_storage_scopes" lists the scopes that
// hold entries. Values are cached after the first read or write; saves and deletes
// run one at a time so the scope list never loses a scope that holds an entry.
class SecureTokenStorage : public TokenStorage {
 public:
  static inline const QString kTokenKind = QStringLiteral("auth_token");
  static inline const QString kSessionIdKind = QStringLiteral("session_id");
  static inline const QString kCsrfTokenKind = QStringLiteral("csrftoken");
  static inline const QString kScopesKey = QStringLiteral("token_storage_scopes");

  explicit SecureTokenStorage(std::shared_ptr<SecureStore> store = std::make_shared<KeychainSecureStore>());

  QCoro::Task<> saveToken(QString scope, QString email, QString apiKey) override;
  QCoro::Task<std::optional<QString>> getToken(QString scope) override;
  QCoro::Task<> deleteToken(QString scope) override;

  QCoro::Task<> saveSessionIdCookie(QString scope, QString sessionId) override;
  QCoro::Task<std::optional<QString>> getSessionId(QString scope) override;
  QCoro::Task<> deleteSessionId(QString scope) override;

  QCoro::Task<> saveCsrfTokenCookie(QString scope, QString csrfToken) override;
  QCoro::Task<std::optional<QString>> getCsrftoken(QString scope) override;
  QCoro::Task<> deleteCsrfToken(QString scope) override;

  // The scopes as stored; a damaged list reads as empty.
  QCoro::Task<QStringList> scopes();

  static QString scopeKey(const QString& scope);
  static QString entryKey(const QString& kind, const QString& scope);
  // "Tavrel — <organization host> — <what>", the name a keyring manager shows.
  static QString entryLabel(const QString& kind, const QString& scope);

  const std::shared_ptr<SecureStore>& store() const { return d_->store; }

 private:
  // Outlives the object while an operation still runs.
  struct Shared {
    std::shared_ptr<SecureStore> store;
    QHash<QString, std::optional<QString>> cache;
    AsyncLock updates;
  };

  static QCoro::Task<std::optional<QString>> read(std::shared_ptr<Shared> d, QString key);
  static QCoro::Task<> write(std::shared_ptr<Shared> d, QString key, QString value);
  static QCoro::Task<> remove(std::shared_ptr<Shared> d, QString key);
  static QCoro::Task<QStringList> loadScopes(std::shared_ptr<Shared> d);
  static QCoro::Task<> save(std::shared_ptr<Shared> d, QString kind, QString scope, QString value);
  static QCoro::Task<> erase(std::shared_ptr<Shared> d, QString kind, QString scope);

  std::shared_ptr<Shared> d_;
};
