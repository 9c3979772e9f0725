#pragma once

// What a write did to a table, and the rules by which one write also counts
// as a write to other tables (for waking watched queries only).

#include <QHashFunctions>
#include <QList>
#include <QString>

enum class UpdateKind { insert, update, delete_ };

struct TableUpdate {
  QString table;
  UpdateKind kind;

  friend bool operator==(const TableUpdate&, const TableUpdate&) = default;
};

inline size_t qHash(const TableUpdate& u, size_t seed = 0) {
  return qHashMulti(seed, u.table, int(u.kind));
}

// A write of `kind` to `onTable` also counts as the writes in `result`.
struct WritePropagation {
  QString onTable;
  UpdateKind kind;
  QList<TableUpdate> result;
};
