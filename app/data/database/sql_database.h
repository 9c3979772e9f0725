#pragma once

// An SQLite database behind one connection that lives on a worker thread of
// its own. Statements run there one at a time, in the order they were issued;
// callers on the UI thread await the results. The file is opened at the first
// statement, and the open step (migrations) runs before that statement.
//
//   co_await db.execute("DELETE FROM t WHERE id = ?", {id});               // rows changed
//   auto names = co_await db.select("SELECT name FROM t WHERE x = ?", {x},
//                                   [](const SqlRow& r) { return r.text(0); });
//   co_await db.transaction([=](SqlConnection& c) { c.execute(...); c.execute(...); });
//   auto sub = db.watch("SELECT * FROM t", {}, &Row::fromRow).listen([](QList<Row> rows) { ... });
//
// Work functions and row mappers run on the worker thread: they must not touch
// UI objects. A watched query runs once when listened to and again, on the UI
// thread's behalf, after every committed write that changed a table it reads.

#include "data/database/sql_connection.h"
#include "data/database/table_update.h"
#include "data/database/watch_stream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class SqlDatabase;

namespace sql_detail {

template <class R>
struct JobState {
  std::optional<std::conditional_t<std::is_void_v<R>, int, R>> value;
  std::exception_ptr error;
};

// Awaits one job on the database's worker.
template <class R>
class JobAwaiter {
public:
  JobAwaiter(SqlDatabase* db, std::function<R(SqlConnection&)> work)
      : db_(db), work_(std::move(work)), state_(std::make_shared<JobState<R>>()) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  R await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<R>) return std::move(*state_->value);
  }

private:
  SqlDatabase* db_;
  std::function<R(SqlConnection&)> work_;
  std::shared_ptr<JobState<R>> state_;
};

}  // namespace sql_detail

class SqlDatabase : public QObject {
  Q_OBJECT

public:
  // Runs on the worker right after the file is opened, before any statement.
  using OpenStep = std::function<void(SqlConnection&)>;
  // Runs on the worker with the open connection, or with the error of opening it.
  using Job = std::function<void(SqlConnection* connection, std::exception_ptr openError)>;

  template <class F>
  using WorkResult = std::invoke_result_t<F, SqlConnection&>;
  template <class Map>
  using RowResult = std::invoke_result_t<Map, const SqlRow&>;

  explicit SqlDatabase(QString path, OpenStep onOpen = {}, QObject* parent = nullptr);
  // Waits for the statements already issued, then closes the connection.
  ~SqlDatabase() override;

  const QString& path() const { return path_; }

  // work(SqlConnection&) on the worker; its result (or exception) comes back here.
  template <class F>
  QCoro::Task<WorkResult<F>> run(F work) {
    using R = WorkResult<F>;
    // A named awaiter: it owns the job, and GCC 12 may destroy an owning
    // temporary inside a co_await expression twice.
    sql_detail::JobAwaiter<R> job(this, std::move(work));
    if constexpr (std::is_void_v<R>) {
      co_await job;
    } else {
      co_return co_await job;
    }
  }

  // Like run, inside one transaction: committed when work returns, rolled back when it throws.
  template <class F>
  QCoro::Task<WorkResult<F>> transaction(F work) {
    return run([work = std::move(work)](SqlConnection& c) mutable { return c.transaction([&] { return work(c); }); });
  }

  // One statement; the number of rows it changed.
  QCoro::Task<qint64> execute(QString sql, SqlParams params = {});

  // The rows of one query, each mapped (on the worker) by map(const SqlRow&).
  template <class Map>
  QCoro::Task<QList<RowResult<Map>>> select(QString sql, SqlParams params, Map map) {
    return run([sql = std::move(sql), params = std::move(params), map = std::move(map)](SqlConnection& c) {
      QList<RowResult<Map>> out;
      for (const auto& row : c.select(sql, params)) out.append(map(row));
      return out;
    });
  }

  // The first row mapped, or nullopt when the query gives none.
  template <class Map>
  QCoro::Task<std::optional<RowResult<Map>>> selectFirst(QString sql, SqlParams params, Map map) {
    return run([sql = std::move(sql), params = std::move(params), map = std::move(map)](SqlConnection& c) {
      std::optional<RowResult<Map>> out;
      if (auto row = c.selectFirst(sql, params)) out.emplace(map(*row));
      return out;
    });
  }

  // A query that runs when listened to and again after each write to a table it reads.
  template <class Map>
  WatchStream<QList<RowResult<Map>>> watch(QString sql, SqlParams params, Map map) {
    using R = RowResult<Map>;
    QPointer<SqlDatabase> self(this);
    return WatchStream<QList<R>>([self, sql, params, map](std::function<void(QList<R>)> onData,
                                                          std::function<void(std::exception_ptr)> onError) {
      if (!self) return StreamSubscription();
      auto slot = std::make_shared<QList<R>>();
      return self->startWatch(
          [sql, params, map, slot](SqlConnection& c) {
            QSet<QString> reads;
            QList<R> out;
            for (const auto& row : c.select(sql, params, &reads)) out.append(map(row));
            *slot = std::move(out);
            return reads;
          },
          [slot, onData = std::move(onData)] { onData(std::exchange(*slot, {})); },
          [onError = std::move(onError)](std::exception_ptr e) {
            if (onError) onError(e);
          });
    });
  }

  // Wakes the watched queries of these tables (and of those the propagation rules add).
  void notifyUpdates(const QList<TableUpdate>& updates);

  // Queues a job; afterwards, on this object's thread, the tables it changed
  // are announced and done() is called.
  void enqueue(Job job, std::function<void()> done);

  // Where a damaged file was kept when it was replaced by a fresh one; "" when not.
  const QString& movedAside() const { return movedAside_; }

Q_SIGNALS:
  // The tables changed by a committed write, after the propagation rules.
  void tablesUpdated(const QList<TableUpdate>& updates);
  // The file could not be read: it was renamed to `keptAs` and a new one created.
  void damagedFileMovedAside(const QString& keptAs);

protected:
  // Rules applied in the given order to every announced write.
  void setWritePropagation(QList<WritePropagation> rules) { propagation_ = std::move(rules); }

private:
  struct Worker;
  class Watcher;

  StreamSubscription startWatch(std::function<QSet<QString>(SqlConnection&)> query, std::function<void()> deliver,
                                std::function<void(std::exception_ptr)> fail);

  QString path_;
  QString movedAside_;
  std::shared_ptr<Worker> worker_;
  QList<WritePropagation> propagation_;
  QThreadPool pool_;
};

template <class R>
void sql_detail::JobAwaiter<R>::await_suspend(std::coroutine_handle<> handle) {
  db_->enqueue(
      [state = state_, work = std::move(work_)](SqlConnection* c, std::exception_ptr openError) {
        if (openError) {
          state->error = openError;
          return;
        }
        try {
          if constexpr (std::is_void_v<R>) {
            work(*c);
            state->value.emplace(0);
          } else {
            state->value.emplace(work(*c));
          }
        } catch (...) {
          state->error = std::current_exception();
        }
      },
      [handle] { handle.resume(); });
}
