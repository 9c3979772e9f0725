/*
 * Backs the logs page: it lists the polling connections, stops or deletes them, and saves or
 * shares the log file. Saving and sharing both begin with getLogFile(), which waits for the log
 * service and reports a missing file through snackBar. Saving then copies the file on a pool
 * thread, while sharing stores the path in shareSheetPath_ for shareLogs() to use and clear. The
 * connection rows are a snapshot made by getConnections(), and the row numbers passed to
 * disconnectAt() and deleteAt() refer to it.
 */
#include "features/logs/logs_view_model.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cstdio>

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/logs/log_file_writer.h"
#include "features/logs/logs_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

namespace {

const auto& texts() { return LocaleSettings::instance().translations().logs; }

// Copies through a private temporary file renamed over the target: the copy is
// readable by its owner only, and a half-written copy never carries the name.
void copyOwnerOnly(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the log file");
  // The temporary file lies beside the target, so the final rename stays within one file system
  // and needs no second copy.
  QTemporaryFile out(target + QStringLiteral(".XXXXXX"));
  if (!out.open()) throw std::runtime_error("cannot create the copy");
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  while (!in.atEnd()) {
    // Reads at most 1,048,576 bytes at a time, so memory use does not grow with the log: a file of
    // 2.5 MiB takes three reads.
    const QByteArray chunk = in.read(1 << 20);
    // An empty chunk alone is no failure, so the error state decides.
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) throw std::runtime_error("cannot read the log file");
    if (out.write(chunk) != chunk.size()) throw std::runtime_error("cannot write the copy");
  }
  // Writes are buffered, so a full disk may show up only here; the check must come before the copy
  // takes the target's name.
  if (!out.flush()) throw std::runtime_error("cannot write the copy");
  const QByteArray from = QFile::encodeName(out.fileName());
  const QByteArray to = QFile::encodeName(target);
  out.close();
  // QFile::rename would refuse an existing target, and an earlier saved copy is meant to be
  // replaced.
  if (std::rename(from.constData(), to.constData()) != 0) throw std::runtime_error("cannot replace the copy");
  // Automatic removal stays on until the rename has worked, so any throw above deletes the partial
  // copy.
  out.setAutoRemove(false);
}

// Runs the copy on the global thread pool. A failure is stored in the promise and thrown again
// where the future is awaited; finish() follows either outcome and lets the waiter go on.
QFuture<void> copyInBackground(const QString& source, const QString& target) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, source, target] {
    try {
      copyOwnerOnly(source, target);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace

int LogConnectionsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant LogConnectionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
    case BaseUrlRole: return QStringLiteral("Base url: ") + row.baseUrl;
    case OrgIdRole: return QStringLiteral("org id: ") + QString::number(row.organizationId);
    case LastEventIdRole: return QStringLiteral("lastEventId: ") + row.lastEventId;
    case QueueIdRole: return QStringLiteral("queueId: ") + row.queueId;
    case IsActiveRole: return QStringLiteral("isActive: ") + (row.isActive ? QStringLiteral("true") : QStringLiteral("false"));
    default: return {};
  }
}

QHash<int, QByteArray> LogConnectionsModel::roleNames() const {
  return {{BaseUrlRole, "baseUrlLine"},
          {OrgIdRole, "orgIdLine"},
          {LastEventIdRole, "lastEventIdLine"},
          {QueueIdRole, "queueIdLine"},
          {IsActiveRole, "isActiveLine"}};
}

// Removal and insertion are announced separately, each only when there are rows to name, because
// an empty list would give a last index of -1. Replacing nothing with nothing sends no signal.
void LogConnectionsModel::replace(QList<Row> rows) {
  if (!rows_.isEmpty()) {
    beginRemoveRows({}, 0, rows_.size() - 1);
    rows_.clear();
    endRemoveRows();
  }
  if (rows.isEmpty()) return;
  beginInsertRows({}, 0, rows.size() - 1);
  rows_ = std::move(rows);
  endInsertRows();
}

LogsViewModel::LogsViewModel(QObject* parent) : QObject(parent), connections_(this) {
  platformDownloadsDir_ = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
  openFolder_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

LogsViewModel::~LogsViewModel() = default;

void LogsViewModel::componentComplete() {
  auto& container = Container::instance();
  // Fills in only what setServices() has not supplied; a service that is not registered stays
  // null, and the methods below allow for that.
  if (!logs_ && container.isRegistered<LogsCubit>()) logs_ = container.get<LogsCubit>();
  if (!polling_ && container.isRegistered<MultiPollingService>()) polling_ = container.get<MultiPollingService>();
}

void LogsViewModel::setServices(std::shared_ptr<LogsCubit> logs, std::shared_ptr<MultiPollingService> polling) {
  logs_ = std::move(logs);
  polling_ = std::move(polling);
}

void LogsViewModel::getConnections() {
  QList<LogConnectionsModel::Row> rows;
  if (polling_) {
    for (const auto& connection : polling_->connections()) {
      LogConnectionsModel::Row row;
      row.organizationId = connection->organizationId();
      row.baseUrl = connection->baseUrl();
      row.lastEventId = QString::number(connection->lastEventId());
      // A connection without a queue shows the text "null".
      row.queueId = connection->queueId().value_or(QStringLiteral("null"));
      row.isActive = connection->isActive();
      row.connection = connection;
      rows.append(std::move(row));
    }
  }
  connections_.replace(std::move(rows));
}

void LogsViewModel::disconnectAt(int row) {
  if (row < 0 || row >= connections_.rows().size()) return;
  // The row does not keep its connection alive: lock() gives null once the connection is gone, and
  // the call then does nothing.
  if (auto connection = connections_.rows().at(row).connection.lock()) spawn(connection->stop(), "Logs: disconnect");
}

void LogsViewModel::deleteAt(int row) {
  if (row < 0 || row >= connections_.rows().size() || !polling_) return;
  // The connection is named by its organization id, not its position, so a change in the service's
  // order since the snapshot does not matter. The rows themselves stay until getConnections() runs
  // again.
  spawn(polling_->deleteConnection(connections_.rows().at(row).organizationId), "Logs: delete connection");
}

QCoro::Task<std::optional<QString>> LogsViewModel::getLogFile() {
  QPointer<LogsViewModel> self(this);
  std::optional<QString> path;
  // Without a log service `path` stays empty and is reported like a file that could not be
  // prepared.
  if (logs_) {
    auto asked = logs_->getLogFilePath();
    path = co_await std::move(asked);
  }
  // The page may have closed during the wait, so this check precedes any use of members or
  // signals.
  if (!self) co_return std::nullopt;
  if (!path) {
    Q_EMIT snackBar(texts().unavailable);
    co_return std::nullopt;
  }
  // A known path does not prove that the file exists: right after the writer has moved a full file
  // to ".1", none is there until the next record.
  if (!QFileInfo(*path).isFile()) {
    Q_EMIT snackBar(texts().notFound);
    co_return std::nullopt;
  }
  co_return path;
}

// Tries the platform's folder first, then "Downloads" under HOME, or under UserProfile when HOME
// is empty. With no platform folder and HOME "/home/u" the result is "/home/u/Downloads", provided
// it is a directory. No folder is created; "" means none was found.
QString LogsViewModel::resolveDownloadsDir() const {
  const QString platform = platformDownloadsDir_ ? platformDownloadsDir_() : QString();
  if (!platform.isEmpty() && QFileInfo(platform).isDir()) return platform;
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) home = qEnvironmentVariable("UserProfile");
  if (home.isEmpty()) return {};
  const QString downloads = QDir(home).filePath(QStringLiteral("Downloads"));
  return QFileInfo(downloads).isDir() ? downloads : QString();
}

void LogsViewModel::saveLogsToDownloads() { spawn(saveLogsToDownloadsTask(), "Logs: save to Downloads"); }

QCoro::Task<> LogsViewModel::saveLogsToDownloadsTask() {
  QPointer<LogsViewModel> self(this);
  auto found = getLogFile();
  const std::optional<QString> source = co_await std::move(found);
  if (!self || !source) co_return;
  const QString folder = resolveDownloadsDir();
  if (folder.isEmpty()) {
    Q_EMIT snackBar(texts().noDownloads);
    co_return;
  }
  const QString target = QDir(folder).filePath(kLogFileName);
  bool copied = true;
  try {
    auto copying = copyInBackground(*source, target);
    // The wait belongs inside the try block, since a failed copy throws here and not where it was
    // started.
    co_await copying;
  } catch (...) {
    copied = false;
  }
  // The copy goes on even if the page closes meanwhile; only the message is dropped.
  if (!self) co_return;
  Q_EMIT snackBar(copied ? texts().saved(target) : texts().saveFailed);
}

void LogsViewModel::showShareLogsSheet() { spawn(showShareLogsSheetTask(), "Logs: share"); }

QCoro::Task<> LogsViewModel::showShareLogsSheetTask() {
  QPointer<LogsViewModel> self(this);
  auto found = getLogFile();
  const std::optional<QString> path = co_await std::move(found);
  if (!self || !path) co_return;
  // A non-empty path stands for an open sheet, so it is set only once the file has been found.
  shareSheetPath_ = *path;
  Q_EMIT shareSheetChanged();
}

void LogsViewModel::shareLogs() {
  if (shareSheetPath_.isEmpty()) return;
  // The desktop has no share sheet: the file's folder opens in the file manager
  // and the path goes to the clipboard.
  const QString folder = QFileInfo(shareSheetPath_).absolutePath();
  // A missing openFolder_ counts as a failure to open. The clipboard changes only on success, and
  // the sheet closes in both cases.
  const bool opened = openFolder_ && openFolder_(QUrl::fromLocalFile(folder));
  if (opened) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(shareSheetPath_);
  } else {
    Q_EMIT snackBar(texts().shareFailed);
  }
  closeShareSheet();
}

void LogsViewModel::closeShareSheet() {
  // An already closed sheet sends no second change signal.
  if (shareSheetPath_.isEmpty()) return;
  shareSheetPath_.clear();
  Q_EMIT shareSheetChanged();
}
