#pragma once

// The "recent_dms" table: created with the schema; nothing reads or writes it.

#include <QString>

struct RecentDmsTable {
  static QString tableName() { return QStringLiteral("recent_dms"); }
  static QString createStatement(const QString& name = tableName()) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (\"dm_id\" INTEGER NOT NULL, PRIMARY KEY (\"dm_id\"))")
        .arg(name);
  }
};
