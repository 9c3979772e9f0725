/*
 * Maps pinned chats between C++ values and rows of the pinned_chats table, and holds the SQL that
 * creates the table. Reading goes through fromRow, which turns a result row into a PinnedChat.
 * Writing starts from a PinnedChatsCompanion, whose validateForInsert checks the mandatory values
 * and whose columns lists the column values. Times are whole seconds since the epoch in the
 * database and QDateTime in memory, and two local helpers convert them in each direction.
 */
#include "data/korvane/tables/pinned_chats_table.h"

#include "data/database/sql_exception.h"

namespace {

// A missing value stays missing, so a NULL time is not mistaken for second 0, which is a valid
// time in 1970.
std::optional<QDateTime> toDateTime(const std::optional<qint64>& seconds) {
  if (!seconds) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*seconds);
}

// Milliseconds are dropped: a time 1,999 ms after the epoch is stored as 1 and read back as 1,000
// ms, so it no longer equals the original.
SqlValue fromDateTime(const std::optional<QDateTime>& value) {
  if (!value) return SqlValue();
  return SqlValue(value->toSecsSinceEpoch());
}

}  // namespace

// Columns declared NOT NULL are read with the plain getters and the nullable ones with optInteger;
// keep this in step with createStatement. The designated initialisers must also follow the field
// order of PinnedChat.
PinnedChat PinnedChat::fromRow(const SqlRow& row) {
  return PinnedChat{
      .uuid = row.text("uuid"),
      .folderUuid = row.text("folder_uuid"),
      .orderIndex = row.optInteger("order_index"),
      .chatId = row.integer("chat_id"),
      .pinnedAt = toDateTime(row.optInteger("pinned_at")),
      .updatedAt = toDateTime(row.optInteger("updated_at")),
      .organizationId = row.integer("organization_id"),
  };
}

// The four mandatory values are plain parameters, so a companion built here has them set and
// passes validateForInsert.
PinnedChatsCompanion PinnedChatsCompanion::insert(QString uuid, QString folderUuid, qint64 chatId,
                                                  qint64 organizationId, Value<std::optional<qint64>> orderIndex,
                                                  Value<std::optional<QDateTime>> pinnedAt,
                                                  Value<std::optional<QDateTime>> updatedAt) {
  PinnedChatsCompanion c;
  c.uuid = std::move(uuid);
  c.folderUuid = std::move(folderUuid);
  c.chatId = chatId;
  c.organizationId = organizationId;
  c.orderIndex = std::move(orderIndex);
  c.pinnedAt = std::move(pinnedAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

QString PinnedChatsCompanion::tableName() { return PinnedChatsTable::tableName(); }

QStringList PinnedChatsCompanion::primaryKey() { return {QStringLiteral("uuid")}; }

QList<SqlColumnValue> PinnedChatsCompanion::columns() const {
  QList<SqlColumnValue> out;
  appendColumn(out, "uuid", uuid);
  appendColumn(out, "folder_uuid", folderUuid);
  appendColumn(out, "order_index", orderIndex);
  appendColumn(out, "chat_id", chatId);
  // Both time columns need the converter, since the table stores them as INTEGER.
  appendColumn(out, "pinned_at", pinnedAt, fromDateTime);
  appendColumn(out, "updated_at", updatedAt, fromDateTime);
  appendColumn(out, "organization_id", organizationId);
  return out;
}

// Throws at the first mandatory column that was not set. Presence alone is tested, so an empty
// uuid that was set passes; the nullable columns are not tested.
void PinnedChatsCompanion::validateForInsert() const {
  const auto required = [](bool present, const char* field) {
    if (!present) throw InvalidDataException(QString::fromLatin1(field), QStringLiteral("required on insert"));
  };
  required(uuid.present(), "uuid");
  required(folderUuid.present(), "folderUuid");
  required(chatId.present(), "chatId");
  required(organizationId.present(), "organizationId");
}

QString PinnedChatsTable::tableName() { return QStringLiteral("pinned_chats"); }

// A chat may be pinned in several folders but once in each, and its rows are declared to go with
// their folder or organization. With IF NOT EXISTS an existing table stays as it is, so a column
// added here does not reach it.
QString PinnedChatsTable::createStatement(const QString& name) {
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" ("
                        "\"uuid\" TEXT NOT NULL, "
                        "\"folder_uuid\" TEXT NOT NULL REFERENCES folders (uuid) ON DELETE CASCADE, "
                        "\"order_index\" INTEGER NULL, "
                        "\"chat_id\" INTEGER NOT NULL, "
                        "\"pinned_at\" INTEGER NULL, "
                        "\"updated_at\" INTEGER NULL, "
                        "\"organization_id\" INTEGER NOT NULL REFERENCES organizations (id) ON DELETE CASCADE, "
                        "PRIMARY KEY (\"uuid\"), "
                        "UNIQUE(\"folder_uuid\", \"chat_id\"))")
      .arg(name);
}
