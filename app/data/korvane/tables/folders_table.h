/*
 * Declares the folder row as it is read, the companion used to write it, and the table's
 * definition. The companion's fields are Value wrappers, so a write can leave out what the table
 * can fill in itself.
 */
#pragma once

// The "folders" table: the local mirror of an organization's chat folders.

#include "core/utils/ordered_id_set.h"
#include "data/database/sql_value.h"
#include "data/database/value.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Folder {
  QString uuid;
  QString title;
  std::optional<qint64> backgroundColorValue;  // ARGB
  OrderedIdSet unreadMessages;
  QString systemType;  // "all" or "created"
  qint64 organizationId = 0;

  static Folder fromRow(const SqlRow& row);

  friend bool operator==(const Folder&, const Folder&) = default;
};

struct FoldersCompanion {
  Value<QString> uuid;
  Value<QString> title;
  // Two layers: Value tells whether a color was given at all, the optional inside whether the one
  // given is NULL.
  Value<std::optional<qint64>> backgroundColorValue;
  Value<OrderedIdSet> unreadMessages;
  Value<QString> systemType;
  Value<qint64> organizationId;

  // The last two may be left out because their columns accept NULL or have a default; the first
  // four are required on insert.
  static FoldersCompanion insert(QString uuid, QString title, QString systemType, qint64 organizationId,
                                 Value<std::optional<qint64>> backgroundColorValue = {},
                                 Value<OrderedIdSet> unreadMessages = {});

  static QString tableName();
  static QStringList primaryKey();
  QList<SqlColumnValue> columns() const;
  void validateForInsert() const;
};

struct FoldersTable {
  static QString tableName();
  // Another name gives a table with the same columns and constraints.
  static QString createStatement(const QString& name = tableName());
};
