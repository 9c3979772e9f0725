#pragma once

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
};
