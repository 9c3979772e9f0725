/*
 * Downloads the release index, its signature and its digest from the update host. Both use cases
 * build their own client with equal time-outs and send requests made by one helper, which checks
 * the host settings before each request. The index is hashed and parsed first, then its signature
 * is fetched and verified against the same bytes.
 */
#include "domain/update/usecases/update_use_cases.h"

#include <QCryptographicHash>

#include "core/config/update_host.h"
#include "core/network/http_client.h"
#include "data/update/dto/version_config_dto.h"

namespace {

std::shared_ptr<HttpClient> updateClient() {
  BaseOptions options;
  options.connectTimeout = GetVersionConfigUseCase::kTimeout;
  options.sendTimeout = GetVersionConfigUseCase::kTimeout;
  options.receiveTimeout = GetVersionConfigUseCase::kTimeout;
  return std::make_shared<HttpClient>(std::move(options));
}

RequestOptions updateRequest(const QUrl& url) {
  UpdateHost::requireHttps();
  UpdateHost::requireReachableHost();
  RequestOptions request;
  request.path = url.toString(QUrl::FullyEncoded);
  request.responseType = ResponseType::bytes;
  // Static files: a redirect could only lead away from the update host.
  request.maxRedirects = 0;
  return request;
}

}  // namespace

GetVersionConfigUseCase::GetVersionConfigUseCase() : client_(updateClient()) {}
GetVersionConfigUseCase::~GetVersionConfigUseCase() = default;

QCoro::Task<VersionConfigEntity> GetVersionConfigUseCase::call() {
  // The local shared_ptr lives in the coroutine frame, so the client outlasts the use case if that
  // is destroyed while the download is suspended.
  auto client = client_;
  auto request = updateRequest(UpdateHost::indexUrl());
  auto fetching = client->request(std::move(request));
  const HttpResponse response = co_await std::move(fetching);
  // The digest covers the received bytes, not the parsed entity, since re-serialized JSON could
  // differ in spacing or key order and give another hash.
  const QString sha = QString::fromLatin1(QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
  VersionConfigEntity entity = VersionConfigDto::fromJson(JsonReader::parse(response.body)).toEntity();
  entity.sha256 = sha;
  // A missing or unreadable signature leaves the index unsigned; the check itself goes on.
  try {
    // Building the request is inside the try as well, so a host check that throws a std::exception
    // here also ends as unsigned. Failures of the index download or its parsing lie outside and
    // reach the awaiter.
    auto signatureRequest = updateRequest(UpdateHost::indexSignatureUrl());
    signatureRequest.responseType = ResponseType::plain;
    auto signing = client->request(std::move(signatureRequest));
    const HttpResponse signature = co_await std::move(signing);
    entity.signatureValid = UpdateHost::verifySignature(response.body, signature.body, UpdateHost::publicKey());
  } catch (const std::exception&) {
    entity.signatureValid = false;
  }
  co_return entity;
}

GetVersionConfigShaUseCase::GetVersionConfigShaUseCase() : client_(updateClient()) {}
GetVersionConfigShaUseCase::~GetVersionConfigShaUseCase() = default;

QCoro::Task<QString> GetVersionConfigShaUseCase::call() {
  auto client = client_;
  auto request = updateRequest(UpdateHost::indexShaUrl());
  request.responseType = ResponseType::plain;
  auto fetching = client->request(std::move(request));
  const HttpResponse response = co_await std::move(fetching);
  co_return response.text();
}
