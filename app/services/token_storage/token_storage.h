#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The per-organization credentials: API token, web-session id and CSRF token,
// each filed under a scope (the organization's base URL).
class TokenStorage {
 public:
  virtual ~TokenStorage() = default;

  // Stores email + ":" + apiKey.
  virtual QCoro::Task<> saveToken(QString scope, QString email, QString apiKey) = 0;
  virtual QCoro::Task<std::optional<QString>> getToken(QString scope) = 0;
  virtual QCoro::Task<> deleteToken(QString scope) = 0;

  virtual QCoro::Task<> saveSessionIdCookie(QString scope, QString sessionId) = 0;
  virtual QCoro::Task<std::optional<QString>> getSessionId(QString scope) = 0;
  virtual QCoro::Task<> deleteSessionId(QString scope) = 0;

  virtual QCoro::Task<> saveCsrfTokenCookie(QString scope, QString csrfToken) = 0;
  virtual QCoro::Task<std::optional<QString>> getCsrftoken(QString scope) = 0;
  virtual QCoro::Task<> deleteCsrfToken(QString scope) = 0;
};
