/*
 * Sends the password sign-in as a form-encoded POST and parses the JSON answer; with no catch
 * here, a failed request or an unreadable answer reaches the awaiting caller as an exception.
 */
#include "features/authentication/data/api/auth_api_client.h"

#include "core/network/http_client.h"

AuthApiClient::AuthApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<FetchApiKeyResponseDto> AuthApiClient::fetchApiKey(ApiKeyRequestDto request) {
  // The coroutine keeps its own reference, so the client outlives the wait even if this object is
  // destroyed meanwhile.
  auto client = client_;
  RequestOptions options;
  options.headers.set("Content-Type", "application/x-www-form-urlencoded");
  // The sign-in form waits on it.
  options.deadline = kSignInDeadline;
  QueryParameters form;
  form.append({QStringLiteral("username"), request.username});
  form.append({QStringLiteral("password"), request.password});
  auto body = RequestBody::fromForm(std::move(form));
  const QString path = QStringLiteral("/fetch_api_key");
  auto task = client->post(path, std::move(body), std::move(options));
  const auto response = co_await std::move(task);
  co_return FetchApiKeyResponseDto::fromJson(JsonReader::parse(response.body));
}
