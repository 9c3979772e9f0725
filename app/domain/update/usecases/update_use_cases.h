#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

#include "domain/update/entities/version_config_entity.h"

class HttpClient;

// Fetches the release index from the update host on a client of its own (10 s
// time-outs, no interceptors), fills in the SHA-256 of the exact bytes and whether
// its signature (".sig" beside it) verifies with the maker's public key.
class GetVersionConfigUseCase {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};
  GetVersionConfigUseCase();
  virtual ~GetVersionConfigUseCase();
  virtual QCoro::Task<VersionConfigEntity> call();

 private:
  std::shared_ptr<HttpClient> client_;
};

// Fetches the index's digest file as text, with the same time-outs.
class GetVersionConfigShaUseCase {
 public:
  GetVersionConfigShaUseCase();
  virtual ~GetVersionConfigShaUseCase();
  virtual QCoro::Task<QString> call();

 private:
  std::shared_ptr<HttpClient> client_;
};
