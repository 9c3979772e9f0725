/*
 * Feeds a list view with the logger's entries. Setting a logger copies its history into rows_,
 * after which two connections keep the rows in step: an added entry becomes the last row, and a
 * trim drops rows from the top. Views read rows_ through data(), so every change to it sits
 * between the matching begin and end calls. The rows hold shared entries, and their display text
 * is built only when a role is read.
 */
#include "features/logs/log_console_model.h"

#include "core/dependency_injection/container.h"
#include "features/logs/logs_cubit.h"
#include "services/logging/app_logger.h"

LogConsoleModel::LogConsoleModel(QObject* parent) : QAbstractListModel(parent) {}

void LogConsoleModel::componentComplete() {
  if (!logger_ && Container::instance().isRegistered<AppLogger>()) setLogger(Container::instance().get<AppLogger>());
}

void LogConsoleModel::setLogger(std::shared_ptr<AppLogger> logger) {
  if (!logger || logger == logger_) return;
  if (logger_) {
    // Another source: its rows go.
    disconnect(logger_.get(), nullptr, this, nullptr);
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  logger_ = std::move(logger);
  const auto& history = logger_->history();
  if (!history.empty()) {
    // Row ranges include their last index, so 3 entries are announced as 0 to 2; an empty history
    // would give 0 to -1 and is skipped.
    beginInsertRows({}, 0, static_cast<int>(history.size()) - 1);
    for (const auto& entry : history) rows_.append(entry);
    endInsertRows();
  }
  connect(logger_.get(), &AppLogger::entryAdded, this, [this](const LogEntryPtr& entry) {
    beginInsertRows({}, rows_.size(), rows_.size());
    // The history's copy: a large answer is kept as the start of its text only.
    const auto& kept = logger_->history();
    rows_.append(kept.empty() ? entry : kept.back());
    endInsertRows();
  });
  connect(logger_.get(), &AppLogger::historyTrimmed, this, [this](int count) {
    // The count is limited to the rows held: with 3 rows and a count of 5, rows 0 to 2 go.
    count = std::min<int>(count, rows_.size());
    if (count <= 0) return;
    beginRemoveRows({}, 0, count - 1);
    rows_.remove(0, count);
    endRemoveRows();
  });
}

int LogConsoleModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant LogConsoleModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const LogEntry& entry = *rows_.at(index.row());
  switch (role) {
    case KeyRole: return entry.key;
    case TimeRole: return LogsCubit::formatTime(entry.time);
    case TitleRole: {
      QString title = entry.key;
      if (!entry.method.isEmpty()) title += QLatin1Char(' ') + entry.method;
      // A status code of 0 means there is none to show. Method "GET" and code 200 give the key
      // followed by " GET 200".
      if (entry.statusCode != 0) title += QLatin1Char(' ') + QString::number(entry.statusCode);
      return title;
    }
    case MessageRole: return entry.message;
    case DetailsRole: {
      QString details = entry.details;
      const QString body = LogsCubit::extraDetails(entry);
      if (!body.isEmpty()) details += (details.isEmpty() ? QString() : QStringLiteral("\n")) + body;
      if (details.size() > kDetailsLimit) details = details.left(kDetailsLimit) + QStringLiteral("\n…");
      return details;
    }
    default: return {};
  }
}

QHash<int, QByteArray> LogConsoleModel::roleNames() const {
  return {{KeyRole, "key"}, {TimeRole, "time"}, {TitleRole, "title"}, {MessageRole, "message"}, {DetailsRole, "details"}};
}
