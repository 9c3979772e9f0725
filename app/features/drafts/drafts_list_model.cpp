#include "features/drafts/drafts_list_model.h"

#include <QSet>
#include <QStringList>

int DraftsListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QString DraftsListModel::recipientsText(const QList<qint64>& to) {
  if (to.isEmpty()) return QStringLiteral("-");
  QStringList ids;
  for (qint64 id : to) ids.append(QString::number(id));
  return ids.join(QStringLiteral(", "));
}

QVariant DraftsListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case DraftIdRole:
      return row.draft.id ? *row.draft.id : qint64(-1);
    case ContentRole:
      return row.draft.content;
    case IsStreamRole:
      return row.draft.type == DraftType::stream;
    case RecipientsRole:
      return recipientsText(row.draft.to);
    case TopicRole:
      return row.draft.topic.trimmed();
    case PendingRole:
      return row.pending;
    default:
      return {};
  }
}

QHash<int, QByteArray> DraftsListModel::roleNames() const {
  return {{DraftIdRole, "draftId"},       {ContentRole, "content"}, {IsStreamRole, "isStream"},
          {RecipientsRole, "recipients"}, {TopicRole, "topic"},     {PendingRole, "pending"}};
}

void DraftsListModel::sync(const QList<DraftEntity>& drafts, std::optional<qint64> pendingDraftId) {
  const int before = count();
  QList<Row> wanted;
  QSet<qint64> seen;
  qint64 stand = -1;
  for (const DraftEntity& draft : drafts) {
    const qint64 key = draft.id ? *draft.id : stand--;
    if (seen.contains(key)) continue;
    seen.insert(key);
    wanted.append({key, draft, draft.id && draft.id == pendingDraftId});
  }
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (!seen.contains(rows_[i].key)) {
      beginRemoveRows({}, int(i), int(i));
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  for (qsizetype i = 0; i < wanted.size(); ++i) {
    qsizetype found = -1;
    for (qsizetype j = i; j < rows_.size(); ++j) {
      if (rows_[j].key == wanted[i].key) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      beginInsertRows({}, int(i), int(i));
      rows_.insert(i, wanted[i]);
      endInsertRows();
      continue;
    }
    if (found != i) {
      beginMoveRows({}, int(found), int(found), {}, int(i));
      rows_.move(found, i);
      endMoveRows();
    }
    if (!(rows_[i] == wanted[i])) {
      rows_[i] = wanted[i];
      Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
  }
  if (count() != before) Q_EMIT countChanged();
}
