/*
 * Turns picker users into flat rows and serves them to QML by role. apply() builds a complete new
 * list through rowOf() and hands it to applyRows() together with the old one; the readers then
 * answer from rows_. Ticks come from the set passed to each apply(), so a call without that set
 * unticks every row.
 */
#include "features/direct_messages/user_list_model.h"

UserListModel::UserListModel(QObject* parent) : KeyedListModel(parent) {}

// The list is flat: a valid parent is a row, and rows have no children.
int UserListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> UserListModel::roleNames() const {
  return {{UserIdRole, "userId"},     {FullNameRole, "fullName"},       {EmailRole, "email"},
          {AvatarUrlRole, "avatarUrl"}, {PresenceRole, "presence"},     {UnreadCountRole, "unreadCount"},
          {CheckedRole, "checked"},   {IsBotRole, "isBot"},             {PresenceTimestampRole, "presenceTimestamp"}};
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
  // A valid index never has a negative row, so only the upper bound is checked.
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
  // A missing avatar becomes an empty string and a missing unread set counts as 0, so QML needs no
  // null checks.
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
  if (applyRows(rows_, next, [](const Row& r) { return r.userId; })) Q_EMIT countChanged();
}
