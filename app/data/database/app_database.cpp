/*
 * Describes the application's database to its base class: where the file lies, which tables it
 * has, how its layout is created or upgraded, and which tables count as changed when rows of
 * another are deleted. For an opened file, migrate compares the stored version with schemaVersion
 * and picks onCreate or onUpgrade.
 */
#include "data/database/app_database.h"

#include "data/all_chats/tables/recent_dms_table.h"
#include "data/korvane/tables/folder_items_table.h"
#include "data/korvane/tables/folders_table.h"
#include "data/korvane/tables/pinned_chats_table.h"
#include "data/organizations/tables/organizations_table.h"

#include <QStandardPaths>

QString AppDatabase::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/app_database.sqlite");
}

QStringList AppDatabase::tableNames() {
  return {RecentDmsTable::tableName(), OrganizationsTable::tableName(), FoldersTable::tableName(),
          FolderItemsTable::tableName(), PinnedChatsTable::tableName()};
}

AppDatabase::AppDatabase(QString path, QObject* parent) : SqlDatabase(std::move(path), &AppDatabase::migrate, parent) {
  // Foreign keys are never enforced, so deleting an organization or a folder
  // removes no row elsewhere; watchers of the dependent tables still wake up.
  const TableUpdate organizationsDeleted{OrganizationsTable::tableName(), UpdateKind::delete_};
  const TableUpdate foldersDeleted{FoldersTable::tableName(), UpdateKind::delete_};
  const TableUpdate folderItemsDeleted{FolderItemsTable::tableName(), UpdateKind::delete_};
  const TableUpdate pinnedChatsDeleted{PinnedChatsTable::tableName(), UpdateKind::delete_};
  // An organization delete names its three dependent tables directly, so none of them relies on
  // the folders entries being followed further.
  setWritePropagation({
      {organizationsDeleted.table, UpdateKind::delete_, {foldersDeleted}},
      {foldersDeleted.table, UpdateKind::delete_, {folderItemsDeleted}},
      {organizationsDeleted.table, UpdateKind::delete_, {folderItemsDeleted}},
      {foldersDeleted.table, UpdateKind::delete_, {pinnedChatsDeleted}},
      {organizationsDeleted.table, UpdateKind::delete_, {pinnedChatsDeleted}},
  });
}

void AppDatabase::migrate(SqlConnection& c) {
  const qint64 version = c.userVersion();
  if (version == schemaVersion) return;
  if (version > schemaVersion) return;  // a newer schema: leave the file and its version alone
  // SQLite reports 0 for a file whose version was never set, which is the case for a new one.
  if (version == 0) {
    onCreate(c);
  } else {
    onUpgrade(c, version);
  }
  // Stamped last: if a step throws, the file keeps its old number and the next opening starts
  // again from there.
  c.setUserVersion(schemaVersion);
}

void AppDatabase::onCreate(SqlConnection& c) {
  c.execute(RecentDmsTable::createStatement());
  c.execute(OrganizationsTable::createStatement());
  c.execute(FoldersTable::createStatement());
  c.execute(FolderItemsTable::createStatement());
  c.execute(PinnedChatsTable::createStatement());
}

bool AppDatabase::hasColumn(SqlConnection& c) {
  for (const auto& row : c.select(QStringLiteral("PRAGMA table_info(organizations);"))) {
    if (row.text("name") == QStringLiteral("unread_count")) return true;
  }
  return false;
}

// Steps build on each other and must stay in ascending order. A file at version 16 skips those up
// to 15, then runs 17, 18, 19 and 20.
void AppDatabase::onUpgrade(SqlConnection& c, qint64 from) {
  const QString organizations = OrganizationsTable::tableName();
  if (from < 9) c.execute(OrganizationsTable::createStatement());
  // SQLite rejects adding a column that exists, so the table itself is asked first.
  if (from < 11 && !hasColumn(c)) {
    c.execute(QStringLiteral("ALTER TABLE organizations ADD COLUMN unread_count INTEGER NOT NULL DEFAULT 0;"));
  }
  if (from < 15) {
    c.transaction([&] {
      // The copy gives the ids explicitly; the counter must not fall back below ids already given out.
      const auto sequence = c.autoincrementSequence(organizations);
      c.execute(QStringLiteral("ALTER TABLE organizations RENAME TO organizations_old;"));
      c.execute(OrganizationsTable::createStatement());
      // The old unread_count is not copied; unread_messages starts as an empty list for each
      // organization.
      c.execute(QStringLiteral("INSERT INTO organizations (id, name, icon, base_url, unread_messages) "
                               "SELECT id, name, icon, base_url, '[]' FROM organizations_old;"));
      c.execute(QStringLiteral("DROP TABLE organizations_old;"));
      // If the old counter was 9 and the highest remaining id is 4, the copy leaves the new
      // counter at 4. Raising it to 9 makes the next id 10.
      if (sequence) c.raiseAutoincrementSequence(organizations, *sequence);
    });
  }
  // These three tables are replaced, not converted: their rows are lost. The transaction keeps a
  // failure from leaving some dropped and others not yet created.
  if (from < 17) {
    c.transaction([&] {
      c.execute(QStringLiteral("DROP TABLE IF EXISTS \"folder_items\""));
      c.execute(QStringLiteral("DROP TABLE IF EXISTS \"pinned_chats\""));
      c.execute(QStringLiteral("DROP TABLE IF EXISTS \"folders\""));
      c.execute(FoldersTable::createStatement());
      c.execute(FolderItemsTable::createStatement());
      c.execute(PinnedChatsTable::createStatement());
    });
  }
  // Each call builds the table from the same createStatement, so the first one that runs already
  // brings in the columns of the later steps.
  const auto rebuildOrganizations = [&] {
    c.rebuildTable(organizations, [](const QString& name) { return OrganizationsTable::createStatement(name); });
  };
  if (from < 18) rebuildOrganizations();  // meeting_url
  if (from < 19) rebuildOrganizations();  // max_stream_name_length, max_stream_description_length
  if (from < 20) rebuildOrganizations();  // emoji_server_url
}
