/*
 * Hands out the use cases for registering, reading and deleting an event queue, chosen by server
 * address. The abstract class lets a caller ask for them without knowing how the HTTP client is
 * put together. The implementation passes token storage and log sink to the client factory, makes
 * a repository from the client and wraps that repository in each use case.
 */
#pragma once

#include <QHash>
#include <QString>

#include <memory>

class DeleteQueueUseCase;
class GetEventsByQueueIdUseCase;
class HttpLogSink;
class PerOrganizationDioFactory;
class RealTimeEventsRepository;
class RealTimeRepositoryFactory;
class RegisterQueueUseCase;
class TokenStorage;

// Gives each connection the queue use cases of its server.
class RealTimeConnectionFactory {
 public:
  virtual ~RealTimeConnectionFactory() = default;

  virtual std::shared_ptr<RegisterQueueUseCase> createRegisterQueueUseCase(const QString& baseUrl) = 0;
  virtual std::shared_ptr<GetEventsByQueueIdUseCase> createGetEventsByQueueIdUseCase(const QString& baseUrl) = 0;
  virtual std::shared_ptr<DeleteQueueUseCase> createDeleteQueueUseCase(const QString& baseUrl) = 0;
};

// Builds one per-organization HTTP client and repository per server address
// (the exact text) at its first use and keeps them.
class RealTimeConnectionFactoryImpl : public RealTimeConnectionFactory {
 public:
  // logSink may stay null; it is handed on to the client factory as it is.
  RealTimeConnectionFactoryImpl(std::shared_ptr<TokenStorage> tokenStorage,
                                std::shared_ptr<PerOrganizationDioFactory> dioFactory,
                                std::shared_ptr<RealTimeRepositoryFactory> repositoryFactory,
                                std::shared_ptr<HttpLogSink> logSink = nullptr);

  std::shared_ptr<RegisterQueueUseCase> createRegisterQueueUseCase(const QString& baseUrl) override;
  std::shared_ptr<GetEventsByQueueIdUseCase> createGetEventsByQueueIdUseCase(const QString& baseUrl) override;
  std::shared_ptr<DeleteQueueUseCase> createDeleteQueueUseCase(const QString& baseUrl) override;

  std::shared_ptr<RealTimeEventsRepository> repositoryFor(const QString& baseUrl);

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
  std::shared_ptr<PerOrganizationDioFactory> dioFactory_;
  std::shared_ptr<RealTimeRepositoryFactory> repositoryFactory_;
  std::shared_ptr<HttpLogSink> logSink_;
  // Keyed by the text as given, so an address with and without a trailing slash gets two
  // repositories. Entries are not removed, so each repository lives at least as long as this
  // factory. The map has no lock: calls from several threads must not overlap.
  QHash<QString, std::shared_ptr<RealTimeEventsRepository>> repositories_;
};
