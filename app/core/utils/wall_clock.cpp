/*
 * Reads the offset anew on each call; unset or malformed text counts as zero.
 */
#include "core/utils/wall_clock.h"

#include <QDateTime>

qint64 wallClockMs() {
  bool ok = false;
  const qint64 offset = qEnvironmentVariable("TAVREL_CLOCK_OFFSET_S").toLongLong(&ok);
  return QDateTime::currentMSecsSinceEpoch() + (ok ? offset * 1000 : 0);
}
