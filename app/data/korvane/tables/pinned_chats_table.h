/*
 * Declares the row as it is read, the set of column values to write, and the table's name and
 * schema. The row type holds plain values, while the companion wraps each column in Value, so a
 * column that was not given can be told from one that was given as null.
 */
#pragma once

// The "pinned_chats" table: the local mirror of the pinned chats of a folder.

#include "data/database/sql_value.h"
#include "data/database/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct PinnedChat {
  QString uuid;  // the folder item's uuid on the server
  QString folderUuid;
  // Empty when the column is NULL, which differs from position 0.
  std::optional<qint64> orderIndex;
  qint64 chatId = 0;
  std::optional<QDateTime> pinnedAt;  // whole seconds, local time
  std::optional<QDateTime> updatedAt;
  qint64 organizationId = 0;

  static PinnedChat fromRow(const SqlRow& row);

  // Compares all the fields, so two copies of a pin that differ only in updatedAt are unequal.
  friend bool operator==(const PinnedChat&, const PinnedChat&) = default;
};

struct PinnedChatsCompanion {
  Value<QString> uuid;
  Value<QString> folderUuid;
  Value<std::optional<qint64>> orderIndex;
  Value<qint64> chatId;
  Value<std::optional<QDateTime>> pinnedAt;
  Value<std::optional<QDateTime>> updatedAt;
  Value<qint64> organizationId;

  // The nullable columns may be left out; pass a Value holding an empty optional to give one as
  // null.
  static PinnedChatsCompanion insert(QString uuid, QString folderUuid, qint64 chatId, qint64 organizationId,
                                     Value<std::optional<qint64>> orderIndex = {},
                                     Value<std::optional<QDateTime>> pinnedAt = {},
                                     Value<std::optional<QDateTime>> updatedAt = {});

  static QString tableName();
  static QStringList primaryKey();
  QList<SqlColumnValue> columns() const;
  void validateForInsert() const;
};

struct PinnedChatsTable {
  static QString tableName();
  static QString createStatement(const QString& name = tableName());
};
