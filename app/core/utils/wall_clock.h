#pragma once

#include <QtGlobal>

// This computer's clock as the application reads it, in ms since the epoch.
// TAVREL_CLOCK_OFFSET_S (seconds, may be negative) shifts it, so that a run can
// be made with the clock set wrong without changing the system's.
qint64 wallClockMs();
