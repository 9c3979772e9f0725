/*
 * Moves folder rows between SQL and C++ and builds the statement that creates their table. A
 * companion made by insert() is checked by validateForInsert() and listed by columns(); fromRow
 * reads a stored row back. The unread ids live in a single text column, with
 * UnreadMessagesConverter applied on both the way in and the way out, so the two sides must stay
 * in step.
 */
#include "data/korvane/tables/folders_table.h"

#include "data/database/sql_exception.h"
#include "data/database/unread_messages_converter.h"

// The color is the one column that may be NULL, so it alone is read as an optional.
Folder Folder::fromRow(const SqlRow& row) {
  return Folder{
      .uuid = row.text("uuid"),
      .title = row.text("title"),
      .backgroundColorValue = row.optInteger("background_color_value"),
      .unreadMessages = UnreadMessagesConverter::fromSql(row.text("unread_messages")),
      .systemType = row.text("system_type"),
      .organizationId = row.integer("organization_id"),
  };
}

FoldersCompanion FoldersCompanion::insert(QString uuid, QString title, QString systemType, qint64 organizationId,
                                          Value<std::optional<qint64>> backgroundColorValue,
                                          Value<OrderedIdSet> unreadMessages) {
  FoldersCompanion c;
  c.uuid = std::move(uuid);
  c.title = std::move(title);
  c.systemType = std::move(systemType);
  c.organizationId = organizationId;
  c.backgroundColorValue = std::move(backgroundColorValue);
  c.unreadMessages = std::move(unreadMessages);
  return c;
}

// Taken from FoldersTable, so writes and the create statement can't drift apart on the name.
QString FoldersCompanion::tableName() { return FoldersTable::tableName(); }

QStringList FoldersCompanion::primaryKey() { return {QStringLiteral("uuid")}; }

QList<SqlColumnValue> FoldersCompanion::columns() const {
  QList<SqlColumnValue> out;
  appendColumn(out, "uuid", uuid);
  appendColumn(out, "title", title);
  appendColumn(out, "background_color_value", backgroundColorValue);
  // An id set has to become text before it can be stored, hence the extra conversion function on
  // this column.
  appendColumn(out, "unread_messages", unreadMessages,
               [](const OrderedIdSet& ids) { return SqlValue(UnreadMessagesConverter::toSql(ids)); });
  appendColumn(out, "system_type", systemType);
  appendColumn(out, "organization_id", organizationId);
  return out;
}

// Checks the four columns that are NOT NULL and have no default. The color may be NULL and the
// unread ids fall back to '[]', so a companion without them still passes. It stops at the first
// absent field: with title and systemType both absent, title is named.
void FoldersCompanion::validateForInsert() const {
  const auto required = [](bool present, const char* field) {
    if (!present) throw InvalidDataException(QString::fromLatin1(field), QStringLiteral("required on insert"));
  };
  required(uuid.present(), "uuid");
  required(title.present(), "title");
  required(systemType.present(), "systemType");
  required(organizationId.present(), "organizationId");
}

QString FoldersTable::tableName() { return QStringLiteral("folders"); }

// The '[]' default fills unread_messages when an insert leaves that column out. Deleting an
// organization deletes its folders, and through the reference in folder_items their membership
// rows too.
QString FoldersTable::createStatement(const QString& name) {
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" ("
                        "\"uuid\" TEXT NOT NULL, "
                        "\"title\" TEXT NOT NULL, "
                        "\"background_color_value\" INTEGER NULL, "
                        "\"unread_messages\" TEXT NOT NULL DEFAULT '[]', "
                        "\"system_type\" TEXT NOT NULL, "
                        "\"organization_id\" INTEGER NOT NULL REFERENCES organizations (id) ON DELETE CASCADE, "
                        "PRIMARY KEY (\"uuid\"))")
      .arg(name);
}
