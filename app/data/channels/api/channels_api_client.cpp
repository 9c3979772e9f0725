#include "data/channels/api/channels_api_client.h"

#include "core/network/http_client.h"

ChannelsApiClient::ChannelsApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<CreateChannelResponseDto> ChannelsApiClient::createChannel(QString name, QString subscribers,
                                                                     std::optional<QString> description,
                                                                     bool announce, bool inviteOnly) {
  auto client = client_;
  QueryParameters form{{QStringLiteral("name"), name}, {QStringLiteral("subscribers"), subscribers}};
  if (description) form.append({QStringLiteral("description"), *description});
  form.append({QStringLiteral("announce"), announce});
  form.append({QStringLiteral("invite_only"), inviteOnly});
  auto request = client->post(QStringLiteral("/channels/create"), RequestBody::fromForm(std::move(form)));
  const auto response = co_await std::move(request);
  co_return CreateChannelResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> ChannelsApiClient::changeTopicVisibilityPolicy(qint64 streamId, QString topic, int visibilityPolicy) {
  auto client = client_;
  RequestOptions options;
  options.queryParameters = {{QStringLiteral("stream_id"), streamId},
                             {QStringLiteral("topic"), topic},
                             {QStringLiteral("visibility_policy"), visibilityPolicy}};
  auto request = client->post(QStringLiteral("/user_topics"), RequestBody{}, std::move(options));
  co_await std::move(request);
}
