/*
 * Declares the row as it is read, the companion used to write it, and the table's definition. The
 * row has plain fields because a stored row has a value in each column. The companion wraps its
 * fields in Value, so an absent one can be told from a zero or an empty text.
 */
#pragma once

// The "folder_items" table: which chats belong to which folder.

#include "data/database/sql_value.h"
#include "data/database/value.h"

#include <QString>
#include <QStringList>

struct FolderItem {
  QString uuid;  // folder uuid + "_" + chat id
  QString folderUuid;
  qint64 organizationId = 0;
  qint64 chatId = 0;

  static FolderItem fromRow(const SqlRow& row);

  friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

struct FolderItemsCompanion {
  Value<QString> uuid;
  Value<QString> folderUuid;
  Value<qint64> organizationId;
  Value<qint64> chatId;

  static FolderItemsCompanion insert(QString uuid, QString folderUuid, qint64 organizationId, qint64 chatId);

  static QString tableName();
  static QStringList primaryKey();
  QList<SqlColumnValue> columns() const;
  // Throws InvalidDataException if a field is absent.
  void validateForInsert() const;
};

struct FolderItemsTable {
  static QString tableName();
  static QString createStatement(const QString& name = tableName());
};
