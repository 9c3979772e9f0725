#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Appends records to the log file. Implementations never throw from append.
class LogFileWriter {
 public:
  virtual ~LogFileWriter() = default;
  // Prepares the file; throws when it cannot.
  virtual QCoro::Task<> init() = 0;
  // Queues one record; it is written with a final LF after every record queued before it.
  virtual void append(const QString& record) = 0;
  // Queues a record that `write` hands to `put` piece by piece where the writer runs (off
  // the caller's thread when the writer has one of its own), so a long record is never
  // held whole; `write` gives false, before any piece, when there is no record.
  using Put = std::function<void(const QString&)>;
  using RecordWriter = std::function<bool(const Put& put)>;
  virtual void appendWritten(RecordWriter write) {
    QString record;
    if (write([&](const QString& piece) { record += piece; })) append(record);
  }
  // The file's full path; none before a successful init.
  virtual std::optional<QString> filePath() const = 0;
  // Blocks until every queued record has been handled.
  virtual void flush() = 0;
};

inline const QString kLogFileName = QStringLiteral("tavrel_logs");
// A file that grew to this size moves to "tavrel_logs.1" (replacing the one there)
// and a new file starts: the logs take at most two files of about this size.
inline constexpr qint64 kMaxLogFileBytes = 10 * 1024 * 1024;

// The file-system writer: "tavrel_logs" in `directory`, or in the application-data
// folder when none is given. Records are written on a thread of its own.
std::unique_ptr<LogFileWriter> buildLogFileWriter(std::optional<QString> directory = std::nullopt,
                                                  qint64 maxBytes = kMaxLogFileBytes);
