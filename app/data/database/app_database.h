#pragma once

// The application's one SQLite database: organizations and the per-organization
// mirrors of folders, folder memberships and pinned chats.

#include "data/database/sql_database.h"

#include <QString>
#include <QStringList>

class AppDatabase : public SqlDatabase {
  Q_OBJECT

public:
  static constexpr qint64 schemaVersion = 20;

  // "app_database.sqlite" in the application-data folder.
  static QString defaultPath();
  // The tables in schema order (the order a new file creates them in).
  static QStringList tableNames();

  explicit AppDatabase(QString path = defaultPath(), QObject* parent = nullptr);

private:
  // Brings the file to the current schema; runs on the worker when the file opens.
  static void migrate(SqlConnection& c);
  static void onCreate(SqlConnection& c);
  static void onUpgrade(SqlConnection& c, qint64 from);
  // Whether organizations has the old column unread_count.
  static bool hasColumn(SqlConnection& c);
};
