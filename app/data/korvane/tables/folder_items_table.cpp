/*
 * Moves folder membership rows between SQL and C++ and builds the statement that creates their
 * table. For a write, insert() fills a companion, validateForInsert() checks it and columns()
 * turns it into column values; for a read, fromRow goes the other way. The column names are
 * spelled out separately in these steps and in createStatement, so renaming one means changing
 * each place.
 */
#include "data/korvane/tables/folder_items_table.h"

#include "data/database/sql_exception.h"

// The columns are NOT NULL in the table, so no optional readers are needed.
FolderItem FolderItem::fromRow(const SqlRow& row) {
  return FolderItem{
      .uuid = row.text("uuid"),
      .folderUuid = row.text("folder_uuid"),
      .organizationId = row.integer("organization_id"),
      .chatId = row.integer("chat_id"),
  };
}

FolderItemsCompanion FolderItemsCompanion::insert(QString uuid, QString folderUuid, qint64 organizationId,
                                                  qint64 chatId) {
  FolderItemsCompanion c;
  c.uuid = std::move(uuid);
  c.folderUuid = std::move(folderUuid);
  c.organizationId = organizationId;
  c.chatId = chatId;
  return c;
}

QString FolderItemsCompanion::tableName() { return FolderItemsTable::tableName(); }

QStringList FolderItemsCompanion::primaryKey() { return {QStringLiteral("uuid")}; }

QList<SqlColumnValue> FolderItemsCompanion::columns() const {
  QList<SqlColumnValue> out;
  appendColumn(out, "uuid", uuid);
  appendColumn(out, "folder_uuid", folderUuid);
  appendColumn(out, "organization_id", organizationId);
  appendColumn(out, "chat_id", chatId);
  return out;
}

// Throws at the first absent field in the order below: with folderUuid and chatId both absent, the
// exception names folderUuid. The names given are those of the C++ fields, not of the columns.
void FolderItemsCompanion::validateForInsert() const {
  const auto required = [](bool present, const char* field) {
    if (!present) throw InvalidDataException(QString::fromLatin1(field), QStringLiteral("required on insert"));
  };
  required(uuid.present(), "uuid");
  required(folderUuid.present(), "folderUuid");
  required(organizationId.present(), "organizationId");
  required(chatId.present(), "chatId");
}

QString FolderItemsTable::tableName() { return QStringLiteral("folder_items"); }

// The unique pair lets a chat be in many folders but just once in each. The cascades tie a row to
// its folder and its organization, so deleting either takes the row along. IF NOT EXISTS leaves an
// existing table as it is, so an edit to the columns here doesn't alter one already created.
QString FolderItemsTable::createStatement(const QString& name) {
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" ("
                        "\"uuid\" TEXT NOT NULL, "
                        "\"folder_uuid\" TEXT NOT NULL REFERENCES folders (uuid) ON DELETE CASCADE, "
                        "\"organization_id\" INTEGER NOT NULL REFERENCES organizations (id) ON DELETE CASCADE, "
                        "\"chat_id\" INTEGER NOT NULL, "
                        "PRIMARY KEY (\"uuid\"), "
                        "UNIQUE(folder_uuid, chat_id))")
      .arg(name);
}
