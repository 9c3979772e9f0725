#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/user_entity.h"

#include "core/qml/keyed_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// Users as list rows keyed by user id: a new list reaches the rows as inserts,
// moves, changes and removals, never as a reset.
class UserListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the pickers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    UserIdRole = Qt::UserRole + 1,
    FullNameRole,
    EmailRole,
    AvatarUrlRole,
    PresenceRole,
    UnreadCountRole,
    CheckedRole,
    IsBotRole,
    PresenceTimestampRole,
  };

  struct Row {
    qint64 userId = 0;
    QString fullName;
    QString email;
    QString avatarUrl;
    PresenceStatus presence = PresenceStatus::idle;
    int unreadCount = 0;
    bool checked = false;
    bool isBot = false;
    qint64 presenceTimestamp = 0;
    bool operator==(const Row&) const = default;
  };

  explicit UserListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  // Brings the rows to `users` in their order; a user whose id is in `checked` shows ticked.
  void apply(const QList<DmUserEntity>& users, const OrderedIdSet& checked = {});
  const QList<Row>& rows() const { return rows_; }
  // The user id of a row; -1 outside the list.
  Q_INVOKABLE qint64 userIdAt(int row) const;

  static Row rowOf(const DmUserEntity& user, bool checked);

 Q_SIGNALS:
  void countChanged();

 private:
  QList<Row> rows_;
};
