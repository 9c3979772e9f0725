#pragma once

#include "domain/drafts/entities/draft_entity.h"

#include "core/qml/keyed_list_model.h"
#include <QList>
#include <QQmlEngine>

#include <optional>

// The drafts page's cards, one row per draft id: a new list inserts, moves,
// changes and removes rows, never resets them.
class DraftsListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by DraftsCubit")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { DraftIdRole = Qt::UserRole + 1, ContentRole, IsStreamRole, RecipientsRole, TopicRole, PendingRole };

  explicit DraftsListModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  void sync(const QList<DraftEntity>& drafts, std::optional<qint64> pendingDraftId);

  // The `to` ids joined by ", ", or "-" without any.
  static QString recipientsText(const QList<qint64>& to);

 Q_SIGNALS:
  void countChanged();

 private:
  struct Row {
    qint64 key = 0;  // the draft id; a negative stand-in for a draft without one
    DraftEntity draft;
    bool pending = false;
    bool operator==(const Row&) const = default;
  };
  QList<Row> rows_;
};
