/*
 * Turns logger entries into text records for the log file. The constructor starts init(), which
 * prepares the writer and then subscribes to new entries, even when the preparation failed. Each
 * new entry goes through handleLog() to the writer, which calls writeLog() to format it; entries
 * of other kinds or with a blank message give no record. The formatting functions are static and
 * work on their arguments alone, so they can run on the writer's thread.
 */
#include "features/logs/logs_cubit.h"

#include "core/async/signal_wait.h"

#include <QDebug>
#include <QPointer>

#include "core/async/spawn.h"
#include "services/logging/app_logger.h"

LogsCubit::LogsCubit(std::shared_ptr<AppLogger> logger, std::unique_ptr<LogFileWriter> writer, QObject* parent)
    : Cubit<LogsState>(LogsInitial{}, parent), logger_(std::move(logger)), writer_(std::move(writer)) {
  spawn(init(), "LogsCubit::init");
}

LogsCubit::~LogsCubit() { QObject::disconnect(subscription_); }

QCoro::Task<> LogsCubit::init() {
  QPointer<LogsCubit> self(this);
  auto prepared = writer_->init();
  try {
    co_await std::move(prepared);
  } catch (const std::exception& error) {
    qDebug() << "Log file unavailable:" << error.what();
  } catch (...) {
    qDebug() << "Log file unavailable";
  }
  // The cubit may have been destroyed during the wait, so this check comes before any member is
  // touched.
  if (!self) co_return;
  // Set and signalled after a failure too; otherwise getLogFilePath() would wait without end
  // instead of returning no path.
  initialized_ = true;
  // A cubit closed during the wait must not subscribe, since close() has already done its
  // disconnecting.
  if (!isClosed()) {
    subscription_ = connect(logger_.get(), &AppLogger::entryAdded, this, &LogsCubit::handleLog);
  }
  Q_EMIT initialized();
}

QCoro::Task<std::optional<QString>> LogsCubit::getLogFilePath() {
  QPointer<LogsCubit> self(this);
  // The signal is emitted once, so a call that comes after it must go by the flag.
  if (!initialized_) {
    auto ready = awaitSignal(this, &LogsCubit::initialized);
    co_await std::move(ready);
    if (!self) co_return std::nullopt;
  }
  co_return writer_->filePath();
}

void LogsCubit::close() {
  QObject::disconnect(subscription_);
  Cubit<LogsState>::close();
}

void LogsCubit::handleLog(const LogEntryPtr& entry) {
  // The entry is immutable and shared: it is formatted where it is written, piece by
  // piece, so a large answer's text is never built on this thread nor held whole.
  writer_->appendWritten([entry](const LogFileWriter::Put& put) { return writeLog(*entry, put); });
}

std::optional<QString> LogsCubit::resolveLogType(const LogEntry& entry) {
  for (const QString& key : {LogKeys::httpRequest, LogKeys::httpResponse, LogKeys::httpError, LogKeys::route}) {
    if (entry.key == key) return key;
  }
  return std::nullopt;
}

QString LogsCubit::normalizeDescription(const QString& message) { return message.simplified(); }

QString LogsCubit::formatTime(const QDateTime& time) {
  const QTime t = time.time();
  // Only minutes and seconds are padded: 9:05:07.007 becomes "9:05:07 7ms".
  return QStringLiteral("%1:%2:%3 %4ms")
      .arg(t.hour())
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(t.msec());
}

QString LogsCubit::stringifyBody(const QJsonValue& body) { return AppLogger::responseText(body); }

QString LogsCubit::extraDetails(const LogEntry& entry) {
  if (entry.key != LogKeys::httpResponse) return {};
  return stringifyBody(entry.responseData);
}

std::optional<QString> LogsCubit::formatLog(const LogEntry& entry) {
  QString record;
  if (!writeLog(entry, [&](const QString& piece) { record += piece; })) return std::nullopt;
  return record;
}

bool LogsCubit::writeLog(const LogEntry& entry, const std::function<void(const QString&)>& put) {
  const auto key = resolveLogType(entry);
  if (!key) return false;
  const QString message = normalizeDescription(entry.message);
  // Both refusals come before the first put(), which keeps the promise that false means nothing
  // was written.
  if (message.isEmpty()) return false;
  put(*key + QStringLiteral(" | ") + formatTime(entry.time) + QStringLiteral(" | ") + message);
  if (entry.key == LogKeys::httpResponse) {
    // The start of a large answer, as the history keeps it, never the whole text.
    constexpr qsizetype kept = AppLogger::kKeptResponseLength;
    QString details = AppLogger::responseTextPrefix(entry.responseData, kept);
    if (details.size() > kept) details = details.left(kept) + QStringLiteral("\n…");
    if (!details.isEmpty()) put(QStringLiteral("\nresponse: ") + details);
  }
  // The separator line has no line feed of its own, as the writer adds the final one.
  put(QLatin1Char('\n') + QString(kSeparatorLength, QLatin1Char('-')));
  return true;
}
