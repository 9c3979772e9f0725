#include "features/direct_messages/user_list_model.h"

#include <QSet>

UserListModel::UserListModel(QObject* parent) : QAbstractListModel(parent) {}

int UserListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> UserListModel::roleNames() const {
  return {{UserIdRole, "userId"},     {FullNameRole, "fullName"},       {EmailRole, "email"},
          {AvatarUrlRole, "avatarUrl"}, {PresenceRole, "presence"},     {UnreadCountRole, "unreadCount"},
          {CheckedRole, "checked"},   {IsBotRole, "isBot"},             {PresenceTimestampRole, "presenceTimestamp"}};
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case UserIdRole:
      return row.userId;
    case FullNameRole:
      return row.fullName;
    case EmailRole:
      return row.email;
    case AvatarUrlRole:
      return row.avatarUrl;
    case PresenceRole:
      return presenceStatusTable().toWire(row.presence);
    case UnreadCountRole:
      return row.unreadCount;
    case CheckedRole:
      return row.checked;
    case IsBotRole:
      return row.isBot;
    case PresenceTimestampRole:
      return row.presenceTimestamp;
  }
  return {};
}

qint64 UserListModel::userIdAt(int row) const { return row >= 0 && row < rows_.size() ? rows_[row].userId : -1; }

UserListModel::Row UserListModel::rowOf(const DmUserEntity& user, bool checked) {
  return Row{user.userId,
             user.fullName,
             user.email,
             user.avatarUrl.value_or(QString()),
             user.presenceStatus,
             int(user.unreadMessages ? user.unreadMessages->size() : 0),
             checked,
             user.isBot,
             user.presenceTimestamp};
}

void UserListModel::apply(const QList<DmUserEntity>& users, const OrderedIdSet& checked) {
  QList<Row> next;
  next.reserve(users.size());
  for (const DmUserEntity& user : users) next.append(rowOf(user, checked.contains(user.userId)));
  applyRows(next);
}

void UserListModel::applyRows(const QList<Row>& next) {
  const qsizetype countBefore = rows_.size();
  QHash<qint64, qsizetype> target;
  target.reserve(next.size());
  for (qsizetype i = 0; i < next.size(); ++i) target.insert(next[i].userId, i);

  // Removals, a run at a time from the end.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (target.contains(rows_[i].userId)) continue;
    qsizetype first = i;
    while (first > 0 && !target.contains(rows_[first - 1].userId)) --first;
    beginRemoveRows(QModelIndex(), int(first), int(i));
    rows_.remove(first, i - first + 1);
    endRemoveRows();
    i = first;
  }

  QSet<qint64> present;
  present.reserve(rows_.size());
  for (const Row& row : rows_) present.insert(row.userId);

  const auto changeIfNeeded = [&](qsizetype i) {
    if (rows_[i] == next[i]) return;
    rows_[i] = next[i];
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  };

  qsizetype i = 0;
  while (i < next.size()) {
    const qint64 id = next[i].userId;
    if (i < rows_.size() && rows_[i].userId == id) {
      changeIfNeeded(i);
      ++i;
      continue;
    }
    if (!present.contains(id)) {
      // A run of new rows goes in at once.
      qsizetype end = i;
      while (end < next.size() && !present.contains(next[end].userId)) ++end;
      beginInsertRows(QModelIndex(), int(i), int(end - 1));
      rows_.insert(i, end - i, Row{});
      for (qsizetype k = i; k < end; ++k) {
        rows_[k] = next[k];
        present.insert(next[k].userId);
      }
      endInsertRows();
      i = end;
      continue;
    }
    // The row here belongs further down and the wanted one is next to it: move
    // this one down in one step instead of moving each of the others up.
    const qsizetype here = target.value(rows_[i].userId);
    if (here > i && i + 1 < rows_.size() && rows_[i + 1].userId == id) {
      qsizetype k = i + 1;
      while (k < rows_.size() && target.value(rows_[k].userId) < here) ++k;
      beginMoveRows(QModelIndex(), int(i), int(i), QModelIndex(), int(k));
      rows_.move(i, k - 1);
      endMoveRows();
      continue;
    }
    qsizetype j = i + 1;
    while (j < rows_.size() && rows_[j].userId != id) ++j;
    beginMoveRows(QModelIndex(), int(j), int(j), QModelIndex(), int(i));
    rows_.move(j, i);
    endMoveRows();
    changeIfNeeded(i);
    ++i;
  }
  if (rows_.size() != countBefore) Q_EMIT countChanged();
}
