#pragma once

#include <QString>

// The facts of one channel as read by id.
struct StreamEntity {
  qint64 streamId = 0;
  QString name;
  qint64 subscriberCount = 0;
};
