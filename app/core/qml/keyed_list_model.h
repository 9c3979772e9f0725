#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <type_traits>

// A list model whose rows carry a unique key: applyRows turns the current rows
// into the wanted ones by removals, inserts, moves and changes, never a reset.
// Neighbouring removals and inserts go as one run each.
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  // `wanted` holds each key once; `keyOf` gives a row's key. Returns whether
  // the number of rows changed.
  template <typename Row, typename KeyOf>
  bool applyRows(QList<Row>& rows, const QList<Row>& wanted, KeyOf keyOf) {
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row&>>;
    const qsizetype countBefore = rows.size();
    QHash<Key, qsizetype> target;
    target.reserve(wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i) target.insert(keyOf(wanted[i]), i);

    // Removals, a run at a time from the end.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
      if (target.contains(keyOf(rows[i]))) continue;
      qsizetype first = i;
      while (first > 0 && !target.contains(keyOf(rows[first - 1]))) --first;
      beginRemoveRows({}, int(first), int(i));
      rows.remove(first, i - first + 1);
      endRemoveRows();
      i = first;
    }

    QSet<Key> present;
    present.reserve(rows.size());
    for (const Row& row : rows) present.insert(keyOf(row));

    const auto changeIfNeeded = [&](qsizetype i) {
      if (rows[i] == wanted[i]) return;
      rows[i] = wanted[i];
      Q_EMIT dataChanged(index(int(i)), index(int(i)));
    };

    qsizetype i = 0;
    while (i < wanted.size()) {
      const Key key = keyOf(wanted[i]);
      if (i < rows.size() && keyOf(rows[i]) == key) {
        changeIfNeeded(i);
        ++i;
        continue;
      }
      if (!present.contains(key)) {
        // A run of new rows goes in at once.
        qsizetype end = i;
        while (end < wanted.size() && !present.contains(keyOf(wanted[end]))) ++end;
        beginInsertRows({}, int(i), int(end - 1));
        rows.insert(i, end - i, wanted[i]);
        for (qsizetype k = i; k < end; ++k) {
          rows[k] = wanted[k];
          present.insert(keyOf(wanted[k]));
        }
        endInsertRows();
        i = end;
        continue;
      }
      // The row here belongs further down and the wanted one is next to it:
      // move this one down in one step instead of moving each of the others up.
      const qsizetype here = target.value(keyOf(rows[i]));
      if (here > i && i + 1 < rows.size() && keyOf(rows[i + 1]) == key) {
        qsizetype k = i + 1;
        while (k < rows.size() && target.value(keyOf(rows[k])) < here) ++k;
        beginMoveRows({}, int(i), int(i), {}, int(k));
        rows.move(i, k - 1);
        endMoveRows();
        continue;
      }
      qsizetype j = i + 1;
      while (j < rows.size() && keyOf(rows[j]) != key) ++j;
      beginMoveRows({}, int(j), int(j), {}, int(i));
      rows.move(j, i);
      endMoveRows();
      changeIfNeeded(i);
      ++i;
    }
    return rows.size() != countBefore;
  }
};
