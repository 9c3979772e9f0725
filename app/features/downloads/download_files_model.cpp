/*
 * Presents the downloads as a flat list whose rows follow the cubit's entries by position. The
 * cubit calls sync with its complete list after every state; the model compares it with its own
 * copy and signals the rows that differ, then any growth or shrinkage at the end. data derives the
 * status, progress and texts from the entry's variant alternative when a view asks, so they are
 * not stored.
 */
#include "features/downloads/download_files_model.h"

#include <algorithm>
#include <cmath>

#include "core/utils/utils.h"

namespace {

// Tells whether a row can stay as drawn. Comparing the alternatives first matters: std::get on `b`
// would throw if it held another one than `a`.
bool sameRow(const DownloadFileEntity& a, const DownloadFileEntity& b) {
  if (a.index() != b.index() || !sameDownload(a, b)) return false;
  if (const auto* x = std::get_if<DownloadingFileEntity>(&a)) {
    const auto& y = std::get<DownloadingFileEntity>(b);
    return x->received == y.received && x->total == y.total;
  }
  if (const auto* x = std::get_if<DownloadedFileEntity>(&a)) {
    return x->localPath == std::get<DownloadedFileEntity>(b).localPath;
  }
  // The other two alternatives have returned above, so both entries are failed here.
  const auto& x = std::get<FailedDownloadFileEntity>(a);
  const auto& y = std::get<FailedDownloadFileEntity>(b);
  return x.received == y.received && x.total == y.total && x.error == y.error;
}

}  // namespace

// A valid parent means a view asks for children of a row, and a flat list has none.
int DownloadFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

// The casts avoid integer division: 1536 of 10240 gives 0.15, not 0. A server sending more than it
// announced, say 12 of 10, is held at 1. A total of zero or less gives -1.
double DownloadFilesModel::progressOf(qint64 received, qint64 total) {
  if (total <= 0) return -1;
  return std::clamp(double(received) / double(total), 0.0, 1.0);
}

QString DownloadFilesModel::progressText(qint64 received, qint64 total) {
  // A negative count is shown as size zero.
  const QString receivedText = formatFileSize(std::max<qint64>(received, 0));
  if (total <= 0) return receivedText;
  // Rounded to the nearest whole percent: 2 of 3 gives 66.7 and so 67. The unknown total has
  // returned above, so -1 does not reach this line.
  const int percent = int(std::lround(progressOf(received, total) * 100));
  return QString::number(percent) + QStringLiteral("% • ") + receivedText + QStringLiteral(" / ") + formatFileSize(total);
}

QVariant DownloadFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const DownloadFileEntity& entry = rows_[index.row()];
  switch (role) {
    case HrefRole:
      return hrefOf(entry);
    case Qt::DisplayRole:
    case FileNameRole:
      return fileNameOf(entry);
    case StatusRole:
      return std::holds_alternative<DownloadingFileEntity>(entry)  ? QStringLiteral("running")
             : std::holds_alternative<DownloadedFileEntity>(entry) ? QStringLiteral("done")
                                                                   : QStringLiteral("failed");
    // Running and failed entries share the calculation, so a failed row still shows how far it
    // got. A finished one carries no counts here and answers 1.0 or an empty text.
    case ProgressRole:
    case ProgressTextRole: {
      qint64 received = 0;
      qint64 total = 0;
      if (const auto* running = std::get_if<DownloadingFileEntity>(&entry)) {
        received = running->received;
        total = running->total;
      } else if (const auto* failed = std::get_if<FailedDownloadFileEntity>(&entry)) {
        received = failed->received;
        total = failed->total;
      } else {
        return role == ProgressRole ? QVariant(1.0) : QVariant(QString());
      }
      return role == ProgressRole ? QVariant(progressOf(received, total)) : QVariant(progressText(received, total));
    }
    case LocalPathRole:
      if (const auto* done = std::get_if<DownloadedFileEntity>(&entry)) return done->localPath;
      return QString();
    default:
      return {};
  }
}

// These strings are the names QML delegates bind to; renaming one breaks them without a compile
// error.
QHash<int, QByteArray> DownloadFilesModel::roleNames() const {
  return {{HrefRole, "href"},         {FileNameRole, "fileName"},         {StatusRole, "status"},
          {ProgressRole, "progress"}, {ProgressTextRole, "progressText"}, {LocalPathRole, "localPath"}};
}

// Updates the rows both lists have, then inserts or removes the rest at the end. A state that
// changed no entry, such as a raised duplicate tick, emits nothing.
void DownloadFilesModel::sync(const QList<DownloadFileEntity>& files) {
  const int shared = int(std::min(rows_.size(), files.size()));
  for (int i = 0; i < shared; ++i) {
    if (!sameRow(rows_[i], files[i])) {
      rows_[i] = files[i];
      // No roles are listed, which tells views that all of them may have changed: a finished
      // download alters status, progress and path together.
      Q_EMIT dataChanged(index(i), index(i));
    }
  }
  if (files.size() > rows_.size()) {
    // Must come before rows_ changes, with inclusive bounds: going from 2 rows to 4 announces rows
    // 2 to 3.
    beginInsertRows({}, int(rows_.size()), int(files.size()) - 1);
    for (qsizetype i = rows_.size(); i < files.size(); ++i) rows_.append(files[i]);
    endInsertRows();
    Q_EMIT countChanged();
  } else if (files.size() < rows_.size()) {
    // The same bounds for shrinking: from 3 rows to 1, rows 1 to 2 are announced as removed.
    beginRemoveRows({}, int(files.size()), int(rows_.size()) - 1);
    rows_.resize(files.size());
    endRemoveRows();
    Q_EMIT countChanged();
  }
}
