/*
 * Turns each user, presence, status, subscription and topic call into one HTTP request, and the
 * answer body into a DTO. The methods share one path: copy the client pointer, build the path with
 * its query or form, create the request, await it, then parse the body. Two of the POST calls wait
 * only for completion and drop the body. The HTTP client is the sole state, so calls do not depend
 * on each other, and exceptions surface where the caller awaits.
 */
#include "data/users/api/users_api_client.h"

#include "core/network/http_client.h"

namespace {

// Only none is skipped. A value that is present but empty is still sent, so a caller can tell "set
// to nothing" from "not mentioned".
void addIfPresent(QueryParameters& parameters, const QString& key, const std::optional<QString>& value) {
  if (value) parameters.append({key, *value});
}

// Prefix "/users/", id 7 and suffix "/status" give "/users/7/status"; without a suffix the path
// ends at the id. The number is plain digits in any locale, so it needs no percent-encoding.
QString idPath(const QString& prefix, qint64 id, const QString& suffix = {}) {
  return prefix + QString::number(id) + suffix;
}

}  // namespace

// The client must not be null, since every method dereferences it without a check.
UsersApiClient::UsersApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<UsersResponseDto> UsersApiClient::getUsers(bool clientGravatar, bool includeCustomProfileFields,
                                                       std::optional<QString> userIds) {
  // This copy keeps the HTTP client alive across the await. The object itself may be gone when the
  // coroutine resumes, so the methods here touch no member after taking the copy.
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("client_gravatar"), clientGravatar},
                             {QStringLiteral("include_custom_profile_fields"), includeCustomProfileFields}};
  // The id list travels as one text value, passed on as given; encoding it is up to the caller.
  addIfPresent(options.queryParameters, QStringLiteral("user_ids"), userIds);
  // Creating the request and awaiting it are separate statements, so temporaries of the call end
  // here and do not live on through the suspension.
  auto request = client->get(QStringLiteral("/users"), std::move(options));
  const auto response = co_await std::move(request);
  // The DTO is built only after the whole body has been parsed; whatever parsing throws reaches
  // the awaiting caller.
  co_return UsersResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<UserByIdResponseDto> UsersApiClient::getUserById(qint64 userId, bool includeCustomProfileFields) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("include_custom_profile_fields"), includeCustomProfileFields}};
  auto request = client->get(idPath(QStringLiteral("/users/"), userId), std::move(options));
  const auto response = co_await std::move(request);
  co_return UserByIdResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<OwnUserResponseDto> UsersApiClient::getOwnUser() {
  auto client = client_;
  // No id is passed: the server takes the user from the credentials sent with the request.
  auto request = client->get(QStringLiteral("/users/me"));
  const auto response = co_await std::move(request);
  co_return OwnUserResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<UserStatusResponseDto> UsersApiClient::getUserStatus(qint64 userId) {
  auto client = client_;
  auto request = client->get(idPath(QStringLiteral("/users/"), userId, QStringLiteral("/status")));
  const auto response = co_await std::move(request);
  co_return UserStatusResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> UsersApiClient::updateMyStatus(std::optional<QString> statusText, std::optional<QString> emojiName,
                                             std::optional<QString> emojiCode) {
  auto client = client_;
  QueryParameters form;
  // Each field is left out on its own. With all three none the form is empty, and the POST is
  // still sent.
  addIfPresent(form, QStringLiteral("status_text"), statusText);
  addIfPresent(form, QStringLiteral("emoji_name"), emojiName);
  addIfPresent(form, QStringLiteral("emoji_code"), emojiCode);
  auto request = client->post(QStringLiteral("/users/me/status"), RequestBody::fromForm(std::move(form)));
  // Awaited for completion and for its exceptions: UsersRemoteDataSourceImpl::updateMyStatus
  // relies on an HttpException surfacing here.
  co_await std::move(request);
}

QCoro::Task<UserPresenceResponseDto> UsersApiClient::getUserPresence(qint64 userId) {
  auto client = client_;
  auto request = client->get(idPath(QStringLiteral("/users/"), userId, QStringLiteral("/presence")));
  const auto response = co_await std::move(request);
  co_return UserPresenceResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<PresencesResponseDto> UsersApiClient::getAllPresences() {
  auto client = client_;
  // One request covers the presences of the whole realm, so no user id goes into the path.
  auto request = client->get(QStringLiteral("/realm/presence"));
  const auto response = co_await std::move(request);
  co_return PresencesResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<UpdatePresenceResponseDto> UsersApiClient::updatePresence(std::optional<qint64> lastUpdateId,
                                                                      bool newUserInput, QString status,
                                                                      bool pingOnly) {
  auto client = client_;
  RequestOptions options;
  // Appended directly because addIfPresent takes only strings. An id of 0 is sent; only none is
  // left out.
  if (lastUpdateId) options.queryParameters.append({QStringLiteral("last_update_id"), *lastUpdateId});
  options.queryParameters.append({QStringLiteral("new_user_input"), newUserInput});
  options.queryParameters.append({QStringLiteral("status"), status});
  options.queryParameters.append({QStringLiteral("ping_only"), pingOnly});
  // The empty body fills the argument before the options, which carry all the values as query
  // parameters.
  auto request = client->post(QStringLiteral("/users/me/presence"), RequestBody{}, std::move(options));
  const auto response = co_await std::move(request);
  co_return UpdatePresenceResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<SubscriptionsResponseDto> UsersApiClient::getSubscribedChannels(bool includeSubscribers) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("include_subscribers"), includeSubscribers}};
  auto request = client->get(QStringLiteral("/users/me/subscriptions"), std::move(options));
  const auto response = co_await std::move(request);
  co_return SubscriptionsResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<UpdateSubscriptionSettingsResponseDto> UsersApiClient::updateSubscriptionSettings(
    QString subscriptionData) {
  auto client = client_;
  // Sent unchanged as a single form value, so the caller must have serialised the settings
  // already.
  QueryParameters form{{QStringLiteral("subscription_data"), subscriptionData}};
  auto request =
      client->post(QStringLiteral("/users/me/subscriptions/properties"), RequestBody::fromForm(std::move(form)));
  const auto response = co_await std::move(request);
  co_return UpdateSubscriptionSettingsResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> UsersApiClient::addSubscribersToChannel(QString subscriptions, QString principals) {
  auto client = client_;
  // Both texts arrive encoded. For `subscriptions` that is a JSON array, as built in
  // UsersRemoteDataSourceImpl::addSubscribersToChannel.
  QueryParameters form{{QStringLiteral("subscriptions"), subscriptions}, {QStringLiteral("principals"), principals}};
  auto request = client->post(QStringLiteral("/users/me/subscriptions"), RequestBody::fromForm(std::move(form)));
  co_await std::move(request);
}

QCoro::Task<ChannelByIdResponseDto> UsersApiClient::getChannelById(qint64 channelId) {
  auto client = client_;
  // The server's path says "streams" where this code says channel: channelId 12 gives
  // "/streams/12".
  auto request = client->get(idPath(QStringLiteral("/streams/"), channelId));
  const auto response = co_await std::move(request);
  co_return ChannelByIdResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<ChannelMembersResponseDto> UsersApiClient::getChannelMembers(qint64 channelId) {
  auto client = client_;
  auto request = client->get(idPath(QStringLiteral("/streams/"), channelId, QStringLiteral("/members")));
  const auto response = co_await std::move(request);
  co_return ChannelMembersResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<TopicsResponseDto> UsersApiClient::getChannelTopics(qint64 channelId) {
  auto client = client_;
  // The path sits under the own user, but the number in it is the channel's id: channelId 12 gives
  // "/users/me/12/topics".
  auto request = client->get(idPath(QStringLiteral("/users/me/"), channelId, QStringLiteral("/topics")));
  const auto response = co_await std::move(request);
  co_return TopicsResponseDto::fromJson(JsonReader::parse(response.body));
}
