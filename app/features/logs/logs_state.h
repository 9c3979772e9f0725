#pragma once

// The log service has one state only.
struct LogsState {
  bool operator==(const LogsState&) const = default;
};

struct LogsInitial : LogsState {};
