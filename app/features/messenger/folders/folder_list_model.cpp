/*
 * Presents folders as rows for QML: rowOf reduces a folder entity to what is drawn, and apply
 * passes a new row list to the keyed base model with the uuid as key.
 */
#include "features/messenger/folders/folder_list_model.h"

FolderListModel::Row FolderListModel::rowOf(const FolderEntity& folder) {
  // The last value is isChecked: a folder carries no check mark, so a caller that needs one sets
  // it on the row afterwards.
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
  // countChanged depends on what applyRows returns, so bindings to count are not woken by each new
  // list.
  if (applyRows(rows_, next, [](const Row& r) { return r.uuid; })) Q_EMIT countChanged();
}
