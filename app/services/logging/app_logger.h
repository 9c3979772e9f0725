#pragma once

#include <QObject>
#include <QVariant>

#include <deque>
#include <functional>

#include "services/logging/log_entry.h"

// The application-wide logger: keeps a bounded history of entries and announces each new one.
// Lives on the UI thread.
class AppLogger : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;
  static constexpr int kHistoryLimit = 1000;
  // A kept entry's response text is cut to this many characters (a page of
  // messages would otherwise stay in memory as a whole JSON tree).
  static constexpr int kKeptResponseLength = 8000;

  explicit AppLogger(Clock clock = {}, QObject* parent = nullptr);

  // Stamps the entry with the current time unless it has one, keeps it and announces it.
  void log(LogEntry entry);

  // A route opened (pushed) or closed (popped) by the router: "Open route named NAME"
  // and, with arguments, a second line "Arguments: ...". URLs in the arguments are
  // redacted and byte arrays show only their length.
  void logRoute(bool opened, const QString& routeName, const QVariant& arguments = {});

  // The kept entries, oldest first; a long response body is kept as the start of its text.
  const std::deque<LogEntryPtr>& history() const { return history_; }

  // A response body's text: empty without a body, text as is, otherwise JSON indented by two blanks.
  static QString responseText(const QJsonValue& body);
  // The start of that text: at most `length` + 1 characters (one more than `length`
  // tells the text goes on), made without writing the rest.
  static QString responseTextPrefix(const QJsonValue& body, qsizetype length);

  // The text form of route arguments.
  static QString argumentsText(const QVariant& arguments);

 Q_SIGNALS:
  // After the entry joined the history.
  void entryAdded(LogEntryPtr entry);
  // The oldest `count` entries left the history.
  void historyTrimmed(int count);

 private:
  Clock clock_;
  std::deque<LogEntryPtr> history_;
};
