/*
 * Shows the drafts to QML as one row per draft. The rows come from sync alone, which builds the
 * wanted list, lets applyRows bring the old rows to it by key, and announces a changed count;
 * rowCount and data only read the result.
 */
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
  // Drafts without an id count down from -1, so two of them do not fall out as duplicates: ids 7,
  // none, none, 7 give the keys 7, -1, -2, and the second 7 is skipped.
  qint64 stand = -1;
  for (const DraftEntity& draft : drafts) {
    const qint64 key = draft.id ? *draft.id : stand--;
    if (seen.contains(key)) continue;
    seen.insert(key);
    // The id is tested first because two empty optionals compare equal: with nothing pending, a
    // draft without an id would show as pending.
    wanted.append({key, draft, draft.id && draft.id == pendingDraftId});
  }
  applyRows(rows_, wanted, [](const Row& r) { return r.key; });
  if (count() != before) Q_EMIT countChanged();
}
