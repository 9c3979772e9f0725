/*
 * Maps rows of the organizations table to C++ values and back, and holds the SQL that creates the
 * table. Rows are read by column name into Organization; writes are described by
 * OrganizationsCompanion, which lists its columns and checks that an insert is complete. The
 * column names appear in fromRow, columns and createStatement, so adding or renaming a column
 * means changing all three together.
 */
#include "data/organizations/tables/organizations_table.h"

#include "data/database/sql_exception.h"
#include "data/database/unread_messages_converter.h"

// The opt readers are used for exactly the columns that createStatement declares as NULL.
Organization Organization::fromRow(const SqlRow& row) {
  return Organization{
      .id = row.integer("id"),
      .name = row.text("name"),
      .icon = row.text("icon"),
      .baseUrl = row.text("base_url"),
      .meetingUrl = row.optText("meeting_url"),
      .unreadMessages = UnreadMessagesConverter::fromSql(row.text("unread_messages")),
      .maxStreamNameLength = row.optInteger("max_stream_name_length"),
      .maxStreamDescriptionLength = row.optInteger("max_stream_description_length"),
      .emojiServerUrl = row.optText("emoji_server_url"),
  };
}

OrganizationsCompanion OrganizationsCompanion::insert(QString name, QString icon, QString baseUrl,
                                                      Value<std::optional<QString>> meetingUrl,
                                                      Value<OrderedIdSet> unreadMessages,
                                                      Value<std::optional<qint64>> maxStreamNameLength,
                                                      Value<std::optional<qint64>> maxStreamDescriptionLength,
                                                      Value<std::optional<QString>> emojiServerUrl) {
  // The id is not set here, which leaves the key to the AUTOINCREMENT column.
  OrganizationsCompanion c;
  c.name = std::move(name);
  c.icon = std::move(icon);
  c.baseUrl = std::move(baseUrl);
  c.meetingUrl = std::move(meetingUrl);
  c.unreadMessages = std::move(unreadMessages);
  c.maxStreamNameLength = std::move(maxStreamNameLength);
  c.maxStreamDescriptionLength = std::move(maxStreamDescriptionLength);
  c.emojiServerUrl = std::move(emojiServerUrl);
  return c;
}

QString OrganizationsCompanion::tableName() { return OrganizationsTable::tableName(); }

QStringList OrganizationsCompanion::primaryKey() { return {QStringLiteral("id")}; }

QList<SqlColumnValue> OrganizationsCompanion::columns() const {
  QList<SqlColumnValue> out;
  appendColumn(out, "id", id);
  appendColumn(out, "name", name);
  appendColumn(out, "icon", icon);
  appendColumn(out, "base_url", baseUrl);
  appendColumn(out, "meeting_url", meetingUrl);
  // The set is stored as text in one column, so it goes through the converter whose fromSql is
  // used by fromRow.
  appendColumn(out, "unread_messages", unreadMessages,
               [](const OrderedIdSet& ids) { return SqlValue(UnreadMessagesConverter::toSql(ids)); });
  appendColumn(out, "max_stream_name_length", maxStreamNameLength);
  appendColumn(out, "max_stream_description_length", maxStreamDescriptionLength);
  appendColumn(out, "emoji_server_url", emojiServerUrl);
  return out;
}

void OrganizationsCompanion::validateForInsert() const {
  // Covers the NOT NULL columns that have no default; "unread_messages" falls back to '[]' and
  // "id" is generated. The order decides which column is named: if both name and icon are absent,
  // the exception names name.
  if (!name.present()) throw InvalidDataException(QStringLiteral("name"), QStringLiteral("required on insert"));
  if (!icon.present()) throw InvalidDataException(QStringLiteral("icon"), QStringLiteral("required on insert"));
  if (!baseUrl.present()) throw InvalidDataException(QStringLiteral("baseUrl"), QStringLiteral("required on insert"));
}

QString OrganizationsTable::tableName() { return QStringLiteral("organizations"); }

QString OrganizationsTable::createStatement(const QString& name) {
  // IF NOT EXISTS leaves an existing table as it is, so a column added here does not reach
  // databases that already have the table. UNIQUE on "base_url" compares plain text: two addresses
  // that differ only by a trailing slash count as different.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" ("
                        "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "\"name\" TEXT NOT NULL, "
                        "\"icon\" TEXT NOT NULL, "
                        "\"base_url\" TEXT NOT NULL, "
                        "\"meeting_url\" TEXT NULL, "
                        "\"unread_messages\" TEXT NOT NULL DEFAULT '[]', "
                        "\"max_stream_name_length\" INTEGER NULL, "
                        "\"max_stream_description_length\" INTEGER NULL, "
                        "\"emoji_server_url\" TEXT NULL, "
                        "UNIQUE(\"base_url\"), "
                        "UNIQUE(\"id\"))")
      .arg(name);
}
