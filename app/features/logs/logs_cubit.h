#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QMetaObject>

#include <memory>
#include <optional>

#include "core/state/cubit.h"
#include "features/logs/log_file_writer.h"
#include "features/logs/logs_state.h"
#include "services/logging/log_entry.h"

class AppLogger;

// The log service: writes every logger entry as one record to the log file.
class LogsCubit : public Cubit<LogsState> {
  Q_OBJECT

 public:
  explicit LogsCubit(std::shared_ptr<AppLogger> logger, std::unique_ptr<LogFileWriter> writer = buildLogFileWriter(),
                     QObject* parent = nullptr);
  ~LogsCubit() override;

  // Waits for the file to be prepared; its full path, or none when there is no file.
  QCoro::Task<std::optional<QString>> getLogFilePath();
  bool isInitialized() const { return initialized_; }
  LogFileWriter& writer() { return *writer_; }

  void close() override;

  // The record of an entry without its final LF; none when the entry is not written.
  static std::optional<QString> formatLog(const LogEntry& entry);
  // The same record handed to `put` in pieces; false, with nothing put, when the entry is not written.
  static bool writeLog(const LogEntry& entry, const std::function<void(const QString&)>& put);
  // The entry's key when it is one of the four kinds.
  static std::optional<QString> resolveLogType(const LogEntry& entry);
  // Runs of whitespace become one blank; trimmed.
  static QString normalizeDescription(const QString& message);
  // "9:05:07 42ms".
  static QString formatTime(const QDateTime& time);
  // The response body's text: empty without a body, text as is, otherwise JSON indented by two blanks.
  static QString stringifyBody(const QJsonValue& body);
  // The response text of response entries; empty for the others.
  static QString extraDetails(const LogEntry& entry);

  static constexpr int kSeparatorLength = 61;

 Q_SIGNALS:
  void initialized();

 private:
  QCoro::Task<> init();
  void handleLog(const LogEntryPtr& entry);

  std::shared_ptr<AppLogger> logger_;
  std::unique_ptr<LogFileWriter> writer_;
  QMetaObject::Connection subscription_;
  bool initialized_ = false;
};
