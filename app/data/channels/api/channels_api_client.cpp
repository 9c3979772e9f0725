/*
 * Creates channels and sets topic visibility through the shared HTTP client. Channel creation
 * first looks up the server's feature level, which decides between one request to the newer
 * endpoint and a subscribe request followed by an id lookup. Both routes end in the same response
 * type.
 */
#include "data/channels/api/channels_api_client.h"

#include "core/config/app_constants.h"
#include "core/network/http_client.h"
#include "core/network/json_body.h"
#include "core/utils/whole_number.h"
#include "data/organizations/datasources/server_feature_level_lookup.h"
#include "domain/organizations/entities/server_feature_level.h"

#include <QJsonArray>
#include <QJsonObject>

ChannelsApiClient::ChannelsApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<CreateChannelResponseDto> ChannelsApiClient::createChannel(QString name, QString subscribers,
                                                                     std::optional<QString> description,
                                                                     bool announce, bool inviteOnly) {
  // The coroutine holds its own reference, so the client survives the suspensions even if this
  // object is destroyed meanwhile.
  auto client = client_;
  auto levelTask = ServerFeatureLevelLookup::of(AppConstants::baseUrl);
  const std::optional<int> level = co_await std::move(levelTask);
  // An unknown level does not count as old and takes the newer endpoint.
  if (level && *level < ServerFeatureLevel::kCreateChannelEndpoint) {
    // Older servers create a channel by subscribing to it; its id is then asked for by name.
    QJsonObject channel{{QStringLiteral("name"), name}};
    if (description) channel.insert(QStringLiteral("description"), *description);
    // The field carries JSON text inside the form: an array with the one channel object.
    QueryParameters form{{QStringLiteral("subscriptions"), QString::fromUtf8(encodeJsonBody(QJsonArray{channel}))},
                         {QStringLiteral("principals"), subscribers},
                         {QStringLiteral("announce"), announce},
                         {QStringLiteral("invite_only"), inviteOnly}};
    auto subscribing = client->post(QStringLiteral("/users/me/subscriptions"), RequestBody::fromForm(std::move(form)));
    // The answer is not used, but the request must finish before the lookup, since the name has an
    // id only once the channel exists.
    co_await std::move(subscribing);
    RequestOptions options;
    options.queryParameters = {{QStringLiteral("stream"), name}};
    auto asking = client->get(QStringLiteral("/get_stream_id"), std::move(options));
    const auto answer = co_await std::move(asking);
    // The lookup names the id "stream_id", whereas fromJson() on the newer route reads "id".
    co_return CreateChannelResponseDto{wholeNumber(JsonReader::parse(answer.body), QStringLiteral("stream_id"))};
  }
  QueryParameters form{{QStringLiteral("name"), name}, {QStringLiteral("subscribers"), subscribers}};
  // No description leaves the field out, while an empty one is still sent as an empty value.
  if (description) form.append({QStringLiteral("description"), *description});
  form.append({QStringLiteral("announce"), announce});
  form.append({QStringLiteral("invite_only"), inviteOnly});
  auto request = client->post(QStringLiteral("/channels/create"), RequestBody::fromForm(std::move(form)));
  const auto response = co_await std::move(request);
  co_return CreateChannelResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> ChannelsApiClient::changeTopicVisibilityPolicy(qint64 streamId, QString topic, int visibilityPolicy) {
  // Held locally for the same reason as in createChannel().
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("stream_id"), streamId},
                             {QStringLiteral("topic"), topic},
                             {QStringLiteral("visibility_policy"), visibilityPolicy}};
  auto request = client->post(QStringLiteral("/user_topics"), RequestBody{}, std::move(options));
  co_await std::move(request);
}
