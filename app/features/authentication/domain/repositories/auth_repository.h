/*
 * Describes signing in and keeping credentials without naming a server client or a storage. API
 * key, session id and CSRF token are saved and deleted separately, each under a base URL.
 */
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "features/authentication/domain/entities/api_key_entity.h"
#include "features/authentication/domain/entities/api_key_request_entity.h"

class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  /* Takes no base URL: which server is asked is up to the implementation. */
  virtual QCoro::Task<ApiKeyEntity> fetchApiKey(ApiKeyRequestEntity request) = 0;
  virtual QCoro::Task<> saveToken(QString baseUrl, QString email, QString apiKey) = 0;
  virtual QCoro::Task<> deleteToken(QString baseUrl) = 0;
  virtual QCoro::Task<> saveSessionId(QString baseUrl, QString sessionId) = 0;
  virtual QCoro::Task<> deleteSessionId(QString baseUrl) = 0;
  virtual QCoro::Task<> saveCsrfToken(QString baseUrl, QString csrfToken) = 0;
  virtual QCoro::Task<> deleteCsrfToken(QString baseUrl) = 0;
};
