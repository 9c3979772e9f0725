#include "features/messenger/folders/folder_list_model.h"

#include <algorithm>

FolderListModel::Row FolderListModel::rowOf(const FolderEntity& folder) {
  return Row{folder.uuid, folder.title, folder.backgroundColor, int(folder.unreadMessages.size()),
             folder.systemType == FolderSystemType::all, false};
}

int FolderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
      return row.title;
    case UuidRole:
      return row.uuid;
    case ColorRole:
      return row.color;
    case UnreadCountRole:
      return row.unreadCount;
    case IsAllRole:
      return row.isAll;
    case IsCheckedRole:
      return row.isChecked;
    default:
      return {};
  }
}

QHash<int, QByteArray> FolderListModel::roleNames() const {
  return {{UuidRole, "uuid"},           {TitleRole, "title"}, {ColorRole, "folderColor"},
          {UnreadCountRole, "unreadCount"}, {IsAllRole, "isAll"}, {IsCheckedRole, "isChecked"}};
}

void FolderListModel::apply(const QList<Row>& next) {
  const int before = count();
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    const QString& uuid = rows_[i].uuid;
    if (std::none_of(next.cbegin(), next.cend(), [&](const Row& r) { return r.uuid == uuid; })) {
      beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  for (int i = 0; i < next.size(); ++i) {
    int at = -1;
    for (int j = i; j < rows_.size(); ++j) {
      if (rows_[j].uuid == next[i].uuid) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(i, next[i]);
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      rows_.move(at, i);
      endMoveRows();
    }
    if (!(rows_[i] == next[i])) {
      rows_[i] = next[i];
      Q_EMIT dataChanged(index(i), index(i));
    }
  }
  if (count() != before) Q_EMIT countChanged();
}
