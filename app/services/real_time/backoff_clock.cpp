/*
 * Draws the jitter from Qt's global generator; bounded(300) excludes 300.
 */
#include "services/real_time/backoff_clock.h"

#include <QRandomGenerator>

int BackoffClock::jitterMilliseconds() {
  return int(QRandomGenerator::global()->bounded(300));
}
