#pragma once

// A synchronous SQLite connection. It is used only on the database's worker
// thread (see SqlDatabase); every value reaches SQLite as a bound parameter.

#include "data/database/sql_exception.h"
#include "data/database/sql_value.h"
#include "data/database/table_update.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

enum class InsertMode {
  insert,               // a key conflict is an error
  insertOrReplace,      // the conflicting row is replaced as a whole
  insertOrIgnore,       // the new row is dropped on a conflict
  insertOnConflictUpdate,  // the conflicting row (on the primary key) gets the new values
};

class SqlConnection {
public:
  // How long a statement waits for another connection's lock before failing.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens (creating when absent) the file; throws SqlException.
  explicit SqlConnection(const QString& path);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs one statement to its end and returns the number of rows it changed.
  qint64 execute(const QString& sql, const SqlParams& params = {});
  // Runs one statement and returns its rows. When readTables is given, the
  // tables the statement reads are added to it.
  QList<SqlRow> select(const QString& sql, const SqlParams& params = {}, QSet<QString>* readTables = nullptr);
  // The first row, or nullopt when there is none.
  std::optional<SqlRow> selectFirst(const QString& sql, const SqlParams& params = {});

  // Inserts the present columns; returns the new row id.
  qint64 insert(const QString& table, const QList<SqlColumnValue>& columns, InsertMode mode = InsertMode::insert,
                const QStringList& conflictTarget = {});
  // Sets the present columns of the rows matching `where`; returns the number of changed rows.
  qint64 update(const QString& table, const QList<SqlColumnValue>& columns, const QString& where,
                const SqlParams& whereParams);

  // Companion forms: the companion names its table, its primary key and which
  // of its columns are present, and checks what an insert requires.
  template <class Companion>
  qint64 insert(const Companion& row, InsertMode mode = InsertMode::insert) {
    row.validateForInsert();
    return insert(Companion::tableName(), row.columns(), mode, Companion::primaryKey());
  }
  template <class Companion>
  qint64 update(const Companion& row, const QString& where, const SqlParams& whereParams) {
    return update(Companion::tableName(), row.columns(), where, whereParams);
  }

  // Runs body in a transaction (a savepoint when one is already open):
  // committed when body returns, rolled back when it throws.
  template <class F>
  auto transaction(F&& body) -> std::invoke_result_t<F> {
    const int savepoint = beginTransaction();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(body)();
        commitTransaction(savepoint);
      } else {
        auto result = std::forward<F>(body)();
        commitTransaction(savepoint);
        return result;
      }
    } catch (...) {
      rollbackTransaction(savepoint);
      throw;
    }
  }
  bool inTransaction() const { return depth_ > 0; }

  qint64 userVersion();
  void setUserVersion(qint64 version);
  // Names of the table's columns, in order; empty when the table does not exist.
  QStringList columnNames(const QString& table);
  bool tableExists(const QString& table);

  // Rebuilds a table in the layout that createStatement(name) creates: values
  // of the columns both layouts share are copied, every other column takes its
  // default; indexes and triggers on the table are made again. One transaction.
  void rebuildTable(const QString& table, const std::function<QString(const QString& name)>& createStatement);

  // The AUTOINCREMENT counter of a table, and raising it (so that a rebuilt
  // table never hands out an id again that the old one gave out).
  std::optional<qint64> autoincrementSequence(const QString& table);
  void raiseAutoincrementSequence(const QString& table, qint64 sequence);

  // The tables written since the last call, by statements that changed rows
  // and were not rolled back.
  QList<TableUpdate> takeUpdates();
  void discardUpdates() { updates_.clear(); }

  qint64 lastInsertRowId() const;

  static QString quoteIdentifier(const QString& name);

private:
  class Statement;
  friend class Statement;
  static int authorize(void* self, int action, const char* a1, const char* a2, const char* db, const char* trigger);

  std::unique_ptr<Statement> prepare(const QString& sql, const SqlParams& params);
  [[noreturn]] void fail(const QString& sql) const;
  void recordWrites(const QList<TableUpdate>& writes);

  int beginTransaction();
  void commitTransaction(int savepoint);
  void rollbackTransaction(int savepoint);

  sqlite3* db_ = nullptr;
  int depth_ = 0;
  QList<TableUpdate> updates_;
  QList<QList<TableUpdate>> updatesAtBegin_;
  // Filled by the authorizer while a statement is prepared.
  QSet<QString>* preparingReads_ = nullptr;
  QList<TableUpdate>* preparingWrites_ = nullptr;
};
