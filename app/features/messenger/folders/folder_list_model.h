#pragma once

#include "domain/korvane/entities/folder_entity.h"

#include "core/qml/keyed_list_model.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

// Folders as rows keyed by uuid: the rail, the tab strip and the folder choice
// of a chat draw them. New lists reach the rows as inserts, moves, changes and
// removals, never as a reset.
class FolderListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made in C++")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { UuidRole = Qt::UserRole + 1, TitleRole, ColorRole, UnreadCountRole, IsAllRole, IsCheckedRole };

  struct Row {
    QString uuid;
    QString title;
    QColor color;
    int unreadCount = 0;
    bool isAll = false;
    bool isChecked = false;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit FolderListModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

  static Row rowOf(const FolderEntity& folder);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }
  const QList<Row>& rows() const { return rows_; }

  // Brings the rows to `next` row by row.
  void apply(const QList<Row>& next);

 Q_SIGNALS:
  void countChanged();

 private:
  QList<Row> rows_;
};
