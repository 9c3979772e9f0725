/*
 * Fetches an organization's public server settings and its emoji list over HTTP and parses the raw
 * response bytes into DTOs. Both coroutines hold their own reference to the shared client while
 * they wait.
 */
#include "data/organizations/datasources/organizations_data_source.h"

#include "core/json/json_reader.h"

OrganizationsDataSource::OrganizationsDataSource() : client_(std::make_shared<HttpClient>()) {}

QCoro::Task<ServerSettingsResponseDto> OrganizationsDataSource::getOrganizationSettings(QString baseUrl) {
  const auto client = client_;  // outlives this object while the request runs
  RequestOptions options;
  options.responseType = ResponseType::bytes;
  options.deadline = kSettingsDeadline;
  // The path is appended as it is, so the base URL should come without a trailing slash.
  const HttpResponse response = co_await client->get(baseUrl + QStringLiteral("/api/v1/server_settings"), options);
  co_return ServerSettingsResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<ServerEmojiListDto> OrganizationsDataSource::getOrganizationEmojiList(QString emojiServerUrl) {
  const auto client = client_;
  RequestOptions options;
  // Raw bytes: the entries' order is read from the text itself.
  options.responseType = ResponseType::bytes;
  // No deadline is set for this read, unlike the settings read.
  const HttpResponse response = co_await client->get(emojiServerUrl, options);
  co_return ServerEmojiListDto::fromJson(response.body);
}
