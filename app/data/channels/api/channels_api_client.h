#pragma once

#include "data/channels/dto/channel_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include <memory>

class HttpClient;

// Channel creation and topic settings on the main HTTP client.
class ChannelsApiClient {
 public:
  explicit ChannelsApiClient(std::shared_ptr<HttpClient> client);

  // POST "/channels/create" with the form fields "name", "subscribers" (a JSON array text),
  // "description" (only when given), "announce" and "invite_only".
  QCoro::Task<CreateChannelResponseDto> createChannel(QString name, QString subscribers,
                                                      std::optional<QString> description, bool announce,
                                                      bool inviteOnly);
  // POST "/user_topics" with the values in the query; the answer is not read.
  QCoro::Task<> changeTopicVisibilityPolicy(qint64 streamId, QString topic, int visibilityPolicy);

 private:
  std::shared_ptr<HttpClient> client_;
};
