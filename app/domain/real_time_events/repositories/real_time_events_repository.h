/*
 * Interface through which the use cases reach an event queue: register it, poll it with the id and
 * last event id, and delete it at the end. Message history after an anchor fills the gap when a
 * queue was lost. Results arrive by awaiting the returned tasks.
 */
#pragma once

#include "domain/messages/entities/messages_response_entity.h"
#include "domain/real_time_events/entities/events_by_queue_id_entities.h"
#include "domain/real_time_events/entities/register_queue_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

// One server's event queue.
class RealTimeEventsRepository {
 public:
  virtual ~RealTimeEventsRepository() = default;

  virtual QCoro::Task<RegisterQueueEntity> registerQueue(RegisterQueueRequestBodyEntity body) = 0;
  virtual QCoro::Task<EventsByQueueIdResponseEntity> getEventsByQueueId(EventsByQueueIdRequestBodyEntity body) = 0;
  virtual QCoro::Task<> deleteQueue(QString queueId) = 0;
  // Up to `count` of the user's messages newer than `anchor`, oldest first.
  virtual QCoro::Task<MessagesResponseEntity> getMessagesAfter(qint64 anchor, int count,
                                                               std::shared_ptr<CancelToken> cancelToken) = 0;
};
