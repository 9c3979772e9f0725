#pragma once

#include "domain/real_time_events/entities/event_entities.h"

#include <QList>
#include <chrono>
#include <QString>

#include <memory>
#include <optional>

class CancelToken;

struct EventsByQueueIdRequestBodyEntity {
  QString queueId;
  qint64 lastEventId = -1;
  bool dontBlock = false;
  // Aborts the request when cancelled; none: runs to its end.
  std::shared_ptr<CancelToken> cancelToken;
  // How long the answer may take once connected; none: the client's default.
  std::optional<std::chrono::milliseconds> receiveTimeout;
};

struct EventsByQueueIdResponseEntity {
  QString result;
  // In answer order.
  QList<std::shared_ptr<EventEntity>> events;
  std::optional<QString> queueId;
};
