#pragma once

#include "core/json/json_reader.h"
#include "data/channels/dto/topic_dto.h"
#include "domain/real_time_events/entities/register_queue_entity.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CancelToken;

struct RegisterQueueRequestBodyDto {
  QList<EventTypes> eventTypes;
  std::shared_ptr<CancelToken> cancelToken;
  QStringList fetchEventTypes;

  static RegisterQueueRequestBodyDto fromEntity(const RegisterQueueRequestBodyEntity& entity) {
    return RegisterQueueRequestBodyDto{entity.eventTypes, entity.cancelToken, entity.fetchEventTypes};
  }
  // {"event_types": [the wire words]}
  QJsonObject toJson() const;
  // The "event_types" form value: the JSON text of the words, e.g. ["message","typing"].
  QString eventTypesText() const;
};

// The answer of POST "/register", read strictly.
struct RegisterQueueResponseDto {
  QString queueId;
  QString msg;
  QString result;
  qint64 lastEventId = -1;
  std::optional<QString> realmJitsiServerUrl;
  std::optional<qint64> maxStreamNameLength;
  std::optional<qint64> maxStreamDescriptionLength;
  std::optional<QList<UserTopicDto>> userTopics;
  // From "subscriptions": the ids of the channels the user muted.
  std::optional<QList<qint64>> mutedChannelIds;
  std::optional<QString> serverEmojiDataUrl;
  bool meetingUrlGiven = false;
  std::optional<qint64> zulipFeatureLevel;
  std::optional<qint64> longpollTimeoutSeconds;
  std::optional<qint64> maxMessageId;
  // From "unread_msgs": every unread message id, ascending.
  std::optional<QList<qint64>> unreadMessageIds;
  std::optional<QList<RealmEmojiEntity>> realmEmoji;

  static RegisterQueueResponseDto fromJson(const JsonReader& json);
  RegisterQueueEntity toEntity() const;
};
