/*
 * Runs SQL synchronously on one SQLite handle and tracks which tables were changed. Statements go
 * through select, which has prepare compile and bind them, steps to the end and returns the rows;
 * execute, insert and update build on it. During compilation the authorizer callback notes the
 * tables read and written. Writes that changed rows collect in updates_ until takeUpdates empties
 * it, and a rollback puts the list back as it was at the start. This state sits in plain members
 * without a lock, so calls from several threads must not overlap.
 */
#include "data/database/sql_connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Owns the compiled statement and finalizes it on every way out, exceptions included. The writes
// list holds what the SQL could change; select reports it once rows really were changed.
class SqlConnection::Statement {
public:
  Statement(sqlite3_stmt* stmt, QString sql) : stmt(stmt), sql(std::move(sql)) {}
  ~Statement() { sqlite3_finalize(stmt); }

  sqlite3_stmt* stmt;
  QString sql;
  QList<TableUpdate> writes;
};

namespace {

// The name is null for authorizer actions that concern no table. The prefix sqlite_ is reserved
// for SQLite's own tables, such as sqlite_master and sqlite_sequence.
bool isInternalTable(const char* name) {
  return name == nullptr || qstrncmp(name, "sqlite_", 7) == 0;
}

void bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value, int* rc) {
  const auto& v = value.storage();
  if (std::holds_alternative<std::monostate>(v)) {
    *rc = sqlite3_bind_null(stmt, index);
  } else if (const auto* i = std::get_if<qint64>(&v)) {
    *rc = sqlite3_bind_int64(stmt, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    *rc = sqlite3_bind_double(stmt, index, *d);
  } else if (const auto* s = std::get_if<QString>(&v)) {
    // This buffer ends with the branch, so SQLITE_TRANSIENT is needed to make SQLite take its own
    // copy.
    const QByteArray utf8 = s->toUtf8();
    *rc = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
  } else {
    const auto& b = std::get<QByteArray>(v);
    *rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
  }
}

SqlValue columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return SqlValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      // Fetched before the size is asked, because fetching may convert the value to UTF-8 and the
      // size must be that of the converted text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      // For an empty blob SQLite returns a null pointer and size 0, which becomes an empty
      // QByteArray.
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default: return SqlValue();
  }
}

QString joined(const QStringList& parts, const QString& separator) { return parts.join(separator); }

}  // namespace

SqlConnection::SqlConnection(const QString& path) {
  const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
  const int rc = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    const int extended = db_ ? sqlite3_extended_errcode(db_) : rc;
    // SQLite usually hands out a handle even when opening fails. It is closed here because the
    // destructor does not run when the constructor throws; message and code are read before that.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqlException(rc, extended, QStringLiteral("cannot open %1: %2").arg(path, message));
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another connection's lock is waited out for a while instead of failing at once.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The callback receives this as its context, so the connection must stay at one address while
  // the handle is open.
  sqlite3_set_authorizer(db_, &SqlConnection::authorize, this);
  // Only the user may read the file (SQLite gives its journals the same mode).
  if (QFileInfo(path).isFile()) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

SqlConnection::~SqlConnection() { sqlite3_close_v2(db_); }

// Answers SQLITE_OK to everything: it watches and forbids nothing. SQLite calls it per column for
// updates, so setting two columns appends the same table twice; recordWrites drops the repeats.
int SqlConnection::authorize(void* self, int action, const char* a1, const char*, const char*, const char*) {
  auto* c = static_cast<SqlConnection*>(self);
  if (isInternalTable(a1)) return SQLITE_OK;
  const QString table = QString::fromUtf8(a1);
  switch (action) {
    case SQLITE_READ:
      if (c->preparingReads_) c->preparingReads_->insert(table);
      break;
    case SQLITE_INSERT:
      if (c->preparingWrites_) c->preparingWrites_->append({table, UpdateKind::insert});
      break;
    case SQLITE_UPDATE:
      if (c->preparingWrites_) c->preparingWrites_->append({table, UpdateKind::update});
      break;
    case SQLITE_DELETE:
      if (c->preparingWrites_) c->preparingWrites_->append({table, UpdateKind::delete_});
      break;
    default: break;
  }
  return SQLITE_OK;
}

void SqlConnection::fail(const QString& sql) const {
  // The handle keeps the error of its latest call, so fail must directly follow the failed one.
  // The low byte of an extended code is the primary code: 2067, a broken unique constraint, gives
  // 19.
  throw SqlException(sqlite3_errcode(db_) & 0xff, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                     sql);
}

std::unique_ptr<SqlConnection::Statement> SqlConnection::prepare(const QString& sql, const SqlParams& params) {
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  QList<TableUpdate> writes;
  preparingWrites_ = &writes;
  const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &raw, &tail);
  // The list is a local, and SQLite may call the authorizer again when it recompiles a statement
  // after a schema change, so the pointer is cleared before anything can throw.
  preparingWrites_ = nullptr;
  if (rc != SQLITE_OK) fail(sql);
  if (raw == nullptr) throw SqlException(0, 0, QStringLiteral("empty statement"), sql);
  auto statement = std::make_unique<Statement>(raw, sql);
  statement->writes = std::move(writes);
  // SQLite compiles just the first statement and would silently drop the rest, so only whitespace
  // may follow it.
  if (tail && !QByteArray(tail).trimmed().isEmpty()) {
    throw SqlException(0, 0, QStringLiteral("only one statement may be run at a time"), sql);
  }
  // SQLite treats an unbound parameter as NULL, so a missing value would change the result without
  // an error.
  const int expected = sqlite3_bind_parameter_count(raw);
  if (expected != params.size()) {
    throw SqlException(0, 0, QStringLiteral("statement takes %1 parameters, %2 given").arg(expected).arg(params.size()),
                       sql);
  }
  for (int i = 0; i < params.size(); ++i) {
    int bindRc = SQLITE_OK;
    // SQLite numbers parameters from 1, the list from 0.
    bindValue(raw, i + 1, params[i], &bindRc);
    if (bindRc != SQLITE_OK) fail(sql);
  }
  return statement;
}

void SqlConnection::recordWrites(const QList<TableUpdate>& writes) {
  for (const auto& w : writes) {
    if (!updates_.contains(w)) updates_.append(w);
  }
}

QList<SqlRow> SqlConnection::select(const QString& sql, const SqlParams& params, QSet<QString>* readTables) {
  preparingReads_ = readTables;
  std::unique_ptr<Statement> statement;
  try {
    statement = prepare(sql, params);
  } catch (...) {
    // The set belongs to the caller. Left in place after a failure, the pointer could lead a later
    // prepare into a set that is gone.
    preparingReads_ = nullptr;
    throw;
  }
  preparingReads_ = nullptr;

  sqlite3_stmt* stmt = statement->stmt;
  const int columns = sqlite3_column_count(stmt);
  auto names = std::make_shared<QStringList>();
  for (int i = 0; i < columns; ++i) names->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));

  // The running total tells a write that hit rows from one that matched none: an UPDATE without a
  // matching row leaves it unchanged and reports no table.
  const auto changesBefore = sqlite3_total_changes64(db_);
  QList<SqlRow> rows;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(sql);
    QList<SqlValue> values;
    values.reserve(columns);
    for (int i = 0; i < columns; ++i) values.append(columnValue(stmt, i));
    rows.append(SqlRow(names, std::move(values)));
  }
  if (sqlite3_total_changes64(db_) != changesBefore) recordWrites(statement->writes);
  return rows;
}

qint64 SqlConnection::execute(const QString& sql, const SqlParams& params) {
  const auto changesBefore = sqlite3_total_changes64(db_);
  select(sql, params);
  // Rows changed by triggers are part of this number.
  return sqlite3_total_changes64(db_) - changesBefore;
}

std::optional<SqlRow> SqlConnection::selectFirst(const QString& sql, const SqlParams& params) {
  auto rows = select(sql, params);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

QString SqlConnection::quoteIdentifier(const QString& name) {
  QString escaped = name;
  // Quotes inside the name are doubled: a"b becomes "a""b".
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

qint64 SqlConnection::insert(const QString& table, const QList<SqlColumnValue>& columns, InsertMode mode,
                             const QStringList& conflictTarget) {
  QString sql = QStringLiteral("INSERT ");
  if (mode == InsertMode::insertOrReplace) sql += QStringLiteral("OR REPLACE ");
  if (mode == InsertMode::insertOrIgnore) sql += QStringLiteral("OR IGNORE ");
  sql += QStringLiteral("INTO ") + quoteIdentifier(table);
  SqlParams params;
  // SQLite does not accept an empty column list, so a row made of defaults needs its own form.
  if (columns.isEmpty()) {
    sql += QStringLiteral(" DEFAULT VALUES");
  } else {
    QStringList names, marks, assignments;
    for (const auto& c : columns) {
      names.append(quoteIdentifier(c.column));
      marks.append(QStringLiteral("?"));
      // Here excluded stands for the row that could not be inserted. Columns not passed in keep
      // their stored values when an upsert meets a conflict.
      assignments.append(quoteIdentifier(c.column) + QStringLiteral(" = excluded.") + quoteIdentifier(c.column));
      params.append(c.value);
    }
    sql += QStringLiteral(" (") + joined(names, QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           joined(marks, QStringLiteral(", ")) + QStringLiteral(")");
    if (mode == InsertMode::insertOnConflictUpdate) {
      if (conflictTarget.isEmpty()) throw SqlException(0, 0, QStringLiteral("an upsert needs a conflict target"));
      QStringList target;
      for (const auto& t : conflictTarget) target.append(quoteIdentifier(t));
      sql += QStringLiteral(" ON CONFLICT (") + joined(target, QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ") +
             joined(assignments, QStringLiteral(", "));
    }
  }
  // RETURNING also gives the id when an upsert updated an existing row, which the last insert id
  // would not. An ignored insert returns no row and yields 0. The table must have a rowid.
  sql += QStringLiteral(" RETURNING rowid");
  const auto rows = select(sql, params);
  return rows.isEmpty() ? 0 : rows.first().integer(0);
}

qint64 SqlConnection::update(const QString& table, const QList<SqlColumnValue>& columns, const QString& where,
                             const SqlParams& whereParams) {
  // SET with nothing after it would be a syntax error.
  if (columns.isEmpty()) return 0;
  QStringList assignments;
  SqlParams params;
  for (const auto& c : columns) {
    assignments.append(quoteIdentifier(c.column) + QStringLiteral(" = ?"));
    params.append(c.value);
  }
  // Parameters are bound by position, so those of SET must come before those of WHERE.
  params.append(whereParams);
  QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table) + QStringLiteral(" SET ") +
                joined(assignments, QStringLiteral(", "));
  // An empty condition leaves the clause out and updates the whole table.
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return execute(sql, params);
}

// The returned number is the depth before the call: 0 for the real transaction, 1 for the first
// nested savepoint sp_1, and so on. Commit and rollback need the same number back.
int SqlConnection::beginTransaction() {
  const int savepoint = depth_;
  // Runs before the bookkeeping, so a failed BEGIN leaves depth and snapshots untouched.
  execute(savepoint == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT sp_%1").arg(savepoint));
  updatesAtBegin_.append(updates_);
  ++depth_;
  return savepoint;
}

void SqlConnection::commitTransaction(int savepoint) {
  // If COMMIT throws, the snapshot is still there for the rollback that transaction() then runs.
  execute(savepoint == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE sp_%1").arg(savepoint));
  depth_ = savepoint;
  updatesAtBegin_.removeLast();
}

void SqlConnection::rollbackTransaction(int savepoint) {
  // SQLite may already have rolled back on its own (e.g. a full disk); then
  // these statements fail and there is nothing more to undo.
  try {
    if (savepoint == 0) {
      if (!sqlite3_get_autocommit(db_)) execute(QStringLiteral("ROLLBACK"));
    } else {
      // ROLLBACK TO undoes the changes but keeps the savepoint open; RELEASE then removes it.
      execute(QStringLiteral("ROLLBACK TO sp_%1").arg(savepoint));
      execute(QStringLiteral("RELEASE sp_%1").arg(savepoint));
    }
  } catch (const SqlException&) {
  }
  depth_ = savepoint;
  // Tables noted since the matching begin are forgotten, as their changes are undone; earlier
  // entries stay.
  updates_ = updatesAtBegin_.takeLast();
}

qint64 SqlConnection::userVersion() {
  return select(QStringLiteral("PRAGMA user_version")).first().integer(0);
}

void SqlConnection::setUserVersion(qint64 version) {
  // PRAGMA takes no bound parameters; the value is a number we format ourselves.
  execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QStringList SqlConnection::columnNames(const QString& table) {
  QStringList names;
  for (const auto& row : select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
    names.append(row.text(0));
  return names;
}

bool SqlConnection::tableExists(const QString& table) {
  return selectFirst(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
      .has_value();
}

// Builds the new layout under a temporary name, copies the shared columns, drops the old table and
// gives the new one its name. Inside an open transaction all this is a savepoint, so a failure
// brings the old table back.
void SqlConnection::rebuildTable(const QString& table, const std::function<QString(const QString&)>& createStatement) {
  transaction([&] {
    if (!tableExists(table)) {
      execute(createStatement(table));
      return;
    }
    // Counter and dependent SQL are read first, because DROP TABLE deletes both.
    const auto sequence = autoincrementSequence(table);
    QStringList recreate;
    const auto dependents = select(
        QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger', 'view')"),
        {table});
    for (const auto& row : dependents) {
      if (const auto sql = row.optText("sql")) recreate.append(*sql);  // automatic indexes have no SQL
    }
    const QStringList oldColumns = columnNames(table);
    const QString temporary = QStringLiteral("tmp_for_copy_") + table;
    execute(QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(temporary));
    execute(createStatement(temporary));
    QStringList shared;
    for (const auto& column : columnNames(temporary)) {
      // With old columns id, name, a and new columns id, name, b, only id and name are copied; a
      // is lost and b takes its default.
      if (oldColumns.contains(column)) shared.append(quoteIdentifier(column));
    }
    if (!shared.isEmpty()) {
      const QString list = shared.join(QStringLiteral(", "));
      // The same list serves both sides, so a different column order does no harm. A new NOT NULL
      // column without a default makes this fail if there are rows.
      execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                  .arg(quoteIdentifier(temporary), list, quoteIdentifier(table)));
    }
    execute(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(temporary), quoteIdentifier(table)));
    // The stored SQL names the original table, so it can run only after the rename.
    for (const auto& sql : recreate) execute(sql);
    if (sequence) raiseAutoincrementSequence(table, *sequence);
  });
}

std::optional<qint64> SqlConnection::autoincrementSequence(const QString& table) {
  // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so it may be absent.
  if (!tableExists(QStringLiteral("sqlite_sequence"))) return std::nullopt;
  const auto row = selectFirst(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
  if (!row) return std::nullopt;
  return row->optInteger(0);
}

void SqlConnection::raiseAutoincrementSequence(const QString& table, qint64 sequence) {
  if (!tableExists(QStringLiteral("sqlite_sequence"))) return;
  // MAX keeps the counter from going down: 12 stays 12 when 9 is given.
  const qint64 changed = execute(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"),
                                 {sequence, table});
  // A matched row counts as changed even if its value stays the same, so 0 means the table has no
  // entry yet, as when no row was copied.
  if (changed == 0) {
    execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, sequence});
  }
}

// Reading empties the list, so each change is handed out once.
QList<TableUpdate> SqlConnection::takeUpdates() { return std::exchange(updates_, {}); }

qint64 SqlConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
