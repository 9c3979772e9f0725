#include "data/database/sql_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <utility>

struct SqlDatabase::Worker {
  QString path;
  OpenStep onOpen;
  std::unique_ptr<SqlConnection> connection;

  // Opens the file and runs the open step once; a failure leaves it closed,
  // so the next statement tries again.
  SqlConnection& open() {
    if (connection) return *connection;
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::unique_ptr<SqlConnection> opened;
    try {
      // An emptied file (truncated, or written over by nothing) holds none of what was
      // kept: it is set aside like a damaged one rather than silently started afresh.
      if (std::exchange(firstOpen, false) && isEmptied()) {
        throw SqlException(SQLITE_NOTADB, SQLITE_NOTADB, QStringLiteral("the database file is empty"));
      }
      opened = openChecked();
    } catch (const SqlException& error) {
      if (error.code() != SQLITE_CORRUPT && error.code() != SQLITE_NOTADB) throw;
      // A damaged file is kept under a dated name and a fresh one is started.
      opened.reset();
      const QString kept = path + QStringLiteral(".corrupt-") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
      for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, kept + suffix)) throw;
      }
      opened = openChecked();
      movedAside = kept;
    }
    opened->discardUpdates();
    connection = std::move(opened);
    return *connection;
  }

  // The file is there but has no bytes, and no journal could fill it in.
  bool isEmptied() const {
    const QFileInfo file(path);
    if (!file.exists() || file.size() != 0) return false;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
      const QFileInfo journal(path + suffix);
      if (journal.exists() && journal.size() > 0) return false;
    }
    return true;
  }

  std::unique_ptr<SqlConnection> openChecked() {
    auto opened = std::make_unique<SqlConnection>(path);
    const auto check = opened->selectFirst(QStringLiteral("PRAGMA quick_check"));
    if (!check || check->text(0) != QLatin1String("ok")) {
      throw SqlException(SQLITE_CORRUPT, SQLITE_CORRUPT, QStringLiteral("the database file is damaged"));
    }
    if (onOpen) onOpen(*opened);
    return opened;
  }

  // Where a damaged file was kept; taken once by the database object.
  QString movedAside;
  // Only a file found at the first open can have been emptied; later ones may be our own new file.
  bool firstOpen = true;
};

namespace {

constexpr std::chrono::milliseconds kHeldRetry{500};

// SQLite's own wait for another connection's lock ran out.
bool heldElsewhere(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqlException& e) {
    return e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED;
  } catch (...) {
  }
  return false;
}

}  // namespace

class SqlDatabase::Watcher : public std::enable_shared_from_this<Watcher> {
public:
  Watcher(SqlDatabase* db, std::function<QSet<QString>(SqlConnection&)> query, std::function<void()> deliver,
          std::function<void(std::exception_ptr)> fail)
      : db_(db), query_(std::move(query)), deliver_(std::move(deliver)), fail_(std::move(fail)) {}

  void start() {
    std::weak_ptr<Watcher> weak = weak_from_this();
    connection_ = QObject::connect(db_, &SqlDatabase::tablesUpdated, db_, [weak](const QList<TableUpdate>& updates) {
      if (auto self = weak.lock()) self->onUpdates(updates);
    });
    runOnce();
  }

  void cancel() {
    cancelled_ = true;
    QObject::disconnect(connection_);
  }

private:
  void onUpdates(const QList<TableUpdate>& updates) {
    if (cancelled_) return;
    // Until the first run has told which tables the query reads, any write may matter.
    bool touches = !tablesKnown_;
    for (const auto& u : updates) touches = touches || tables_.contains(u.table);
    if (!touches) return;
    if (running_) {
      dirty_ = true;
    } else {
      runOnce();
    }
  }

  void runOnce() {
    if (!db_) return;
    running_ = true;
    dirty_ = false;
    auto reads = std::make_shared<QSet<QString>>();
    auto error = std::make_shared<std::exception_ptr>();
    auto self = shared_from_this();
    db_->enqueue(
        [query = query_, reads, error](SqlConnection* c, std::exception_ptr openError) {
          if (openError) {
            *error = openError;
            return;
          }
          try {
            *reads = query(*c);
          } catch (...) {
            *error = std::current_exception();
          }
        },
        [self, reads, error] {
          self->running_ = false;
          if (self->cancelled_) return;
          if (*error && heldElsewhere(*error) && self->db_) {
            // Another program holds the file: asked again until it lets go, not given up.
            std::weak_ptr<Watcher> weak = self;
            QTimer::singleShot(kHeldRetry, self->db_.data(), [weak] {
              if (auto watcher = weak.lock(); watcher && !watcher->cancelled_ && !watcher->running_) watcher->runOnce();
            });
          } else if (*error) {
            self->fail_(*error);
          } else {
            self->tables_ = *reads;
            self->tablesKnown_ = true;
            self->deliver_();
          }
          if (self->dirty_ && !self->cancelled_) self->runOnce();
        });
  }

  QPointer<SqlDatabase> db_;
  std::function<QSet<QString>(SqlConnection&)> query_;
  std::function<void()> deliver_;
  std::function<void(std::exception_ptr)> fail_;
  QMetaObject::Connection connection_;
  QSet<QString> tables_;
  bool tablesKnown_ = false;
  bool running_ = false;
  bool dirty_ = false;
  bool cancelled_ = false;
};

SqlDatabase::SqlDatabase(QString path, OpenStep onOpen, QObject* parent)
    : QObject(parent), path_(std::move(path)), worker_(std::make_shared<Worker>()) {
  worker_->path = path_;
  worker_->onOpen = std::move(onOpen);
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
}

SqlDatabase::~SqlDatabase() { pool_.waitForDone(); }

void SqlDatabase::enqueue(Job job, std::function<void()> done) {
  pool_.start([this, worker = worker_, job = std::move(job), done = std::move(done)]() mutable {
    SqlConnection* connection = nullptr;
    std::exception_ptr openError;
    try {
      connection = &worker->open();
    } catch (...) {
      openError = std::current_exception();
    }
    const QString movedAside = std::exchange(worker->movedAside, QString());
    job(connection, openError);
    job = nullptr;
    QList<TableUpdate> updates = connection ? connection->takeUpdates() : QList<TableUpdate>();
    if (!movedAside.isEmpty()) {
      QMetaObject::invokeMethod(
          this,
          [this, movedAside] {
            movedAside_ = movedAside;
            Q_EMIT damagedFileMovedAside(movedAside);
          },
          Qt::QueuedConnection);
    }
    // The destructor waits for this job, so `this` is alive here; the call is
    // dropped when the object is gone by the time it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, updates = std::move(updates), done = std::move(done)] {
          if (!updates.isEmpty()) notifyUpdates(updates);
          done();
        },
        Qt::QueuedConnection);
  });
}

QCoro::Task<qint64> SqlDatabase::execute(QString sql, SqlParams params) {
  return run([sql = std::move(sql), params = std::move(params)](SqlConnection& c) { return c.execute(sql, params); });
}

void SqlDatabase::notifyUpdates(const QList<TableUpdate>& updates) {
  QList<TableUpdate> all = updates;
  for (const auto& rule : propagation_) {
    const bool applies = std::any_of(all.cbegin(), all.cend(), [&](const TableUpdate& u) {
      return u.table == rule.onTable && u.kind == rule.kind;
    });
    if (!applies) continue;
    for (const auto& extra : rule.result) {
      if (!all.contains(extra)) all.append(extra);
    }
  }
  Q_EMIT tablesUpdated(all);
}

StreamSubscription SqlDatabase::startWatch(std::function<QSet<QString>(SqlConnection&)> query,
                                           std::function<void()> deliver,
                                           std::function<void(std::exception_ptr)> fail) {
  auto watcher = std::make_shared<Watcher>(this, std::move(query), std::move(deliver), std::move(fail));
  watcher->start();
  return StreamSubscription([watcher] { watcher->cancel(); });
}
