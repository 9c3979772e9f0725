/*
 * Keeps uploads as model rows and, on sync(), turns them step by step into a given list,
 * announcing each removal, move, insertion and change so that views can keep their other rows as
 * they are. A row holds either a running or a finished upload, and data() answers the same roles
 * for both. Rows are matched by local id, so the ids in a given list must be distinct.
 */
#include "features/conversation/uploads_model.h"

#include "core/widgets/message/media/attachment_image_provider.h"

UploadsModel::UploadsModel(QObject* parent) : QAbstractListModel(parent) {}

int UploadsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant UploadsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const UploadFile& row = rows_[index.row()];
  const UploadFileEntity& base = uploadBase(row);
  const auto* uploading = std::get_if<UploadingFileEntity>(&row);
  switch (role) {
    case LocalIdRole: return base.localId;
    case FileNameRole: return base.fileName;
    case SizeRole: return base.size;
    case IsImageRole: return base.type == UploadFileType::image;
    case IsUploadingRole: return uploading != nullptr;
    // A finished upload reports its size as both sent and total, so views need no special case. A
    // running one with an unknown total reports -1 as its total.
    case SentRole: return uploading ? uploading->sent : base.size;
    case TotalRole: return uploading ? uploading->total.value_or(-1) : base.size;
    case ProgressRole:
      if (!uploading) return 1.0;
      // A missing or zero total gives -1, which also avoids a division by zero. Otherwise 50 of
      // 200 gives 0.25, and a count beyond the total is held at 1.
      if (!uploading->total || *uploading->total <= 0) return -1.0;
      return qBound(0.0, double(uploading->sent) / double(*uploading->total), 1.0);
    case UrlRole: {
      const auto* done = std::get_if<UploadedFileEntity>(&row);
      return done ? done->url : QString();
    }
    case PathRole: return base.path.value_or(QString());
    case PreviewRole:
      if (base.type != UploadFileType::image) return QUrl();
      return createAttachmentImageProvider(base.bytes, base.path.value_or(QString()), base.localId);
    default: return {};
  }
}

QHash<int, QByteArray> UploadsModel::roleNames() const {
  return {{LocalIdRole, "localId"}, {FileNameRole, "fileName"},     {SizeRole, "size"},
          {IsImageRole, "isImage"}, {IsUploadingRole, "isUploading"}, {SentRole, "sent"},
          {TotalRole, "total"},     {ProgressRole, "progress"},       {UrlRole, "url"},
          {PathRole, "path"},       {PreviewRole, "preview"}};
}

namespace {

bool sameRow(const UploadFile& a, const UploadFile& b) {
  // An upload that has just finished holds another type and so counts as changed. Without this
  // check std::get below would throw for such a pair.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<UploadingFileEntity>(&a)) return *x == std::get<UploadingFileEntity>(b);
  return std::get<UploadedFileEntity>(a) == std::get<UploadedFileEntity>(b);
}

}  // namespace

void UploadsModel::sync(const QList<UploadFile>& files) {
  QSet<QString> wanted;
  for (const UploadFile& f : files) wanted.insert(uploadBase(f).localId);
  // Rows that went away.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    // Going from the back keeps the indexes still to be visited valid after a removal.
    if (!wanted.contains(uploadBase(rows_[i]).localId)) {
      beginRemoveRows({}, int(i), int(i));
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  // Entries keep their order: walk both lists, inserting new ids and changing rows in place.
  for (qsizetype i = 0; i < files.size(); ++i) {
    // At this point rows 0 to i - 1 already match the given list, so each step only has to put the
    // right row at i.
    const QString& id = uploadBase(files[i]).localId;
    if (i < rows_.size() && uploadBase(rows_[i]).localId == id) {
      if (!sameRow(rows_[i], files[i])) {
        rows_[i] = files[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
      }
      continue;
    }
    qsizetype found = -1;
    for (qsizetype j = i + 1; j < rows_.size(); ++j) {
      if (uploadBase(rows_[j]).localId == id) {
        found = j;
        break;
      }
    }
    if (found >= 0) {
      // The row always moves up, since found is greater than i. For rows a, b, c and the list c,
      // a, b, c moves from 2 to 0, after which a and b match in place.
      beginMoveRows({}, int(found), int(found), {}, int(i));
      rows_.move(found, i);
      endMoveRows();
      if (!sameRow(rows_[i], files[i])) {
        rows_[i] = files[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
      }
    } else {
      beginInsertRows({}, int(i), int(i));
      rows_.insert(i, files[i]);
      endInsertRows();
    }
  }
}
