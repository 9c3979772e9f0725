#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// A list model whose rows carry a unique key: applyRows turns the current rows
// into the wanted ones by removals, inserts, moves and changes, never a reset.
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  // `wanted` holds each key once; `keyOf` gives a row's key.
  template <typename Row, typename KeyOf>
  void applyRows(QList<Row>& rows, const QList<Row>& wanted, KeyOf keyOf) {
    QSet<decltype(keyOf(wanted.first()))> keep;
    for (const Row& row : wanted) keep.insert(keyOf(row));
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
      if (!keep.contains(keyOf(rows[i]))) {
        beginRemoveRows({}, int(i), int(i));
        rows.removeAt(i);
        endRemoveRows();
      }
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
      qsizetype found = -1;
      for (qsizetype j = i; j < rows.size(); ++j) {
        if (keyOf(rows[j]) == keyOf(wanted[i])) {
          found = j;
          break;
        }
      }
      if (found < 0) {
        beginInsertRows({}, int(i), int(i));
        rows.insert(i, wanted[i]);
        endInsertRows();
        continue;
      }
      if (found != i) {
        beginMoveRows({}, int(found), int(found), {}, int(i));
        rows.move(found, i);
        endMoveRows();
      }
      if (!(rows[i] == wanted[i])) {
        rows[i] = wanted[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
      }
    }
  }
};
