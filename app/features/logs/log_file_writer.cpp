/*
 * Appends log records to a file on one dedicated thread. Callers queue jobs under mutex_ and wake
 * the thread, which takes them in order; a job is a control function, a finished record or a
 * function that produces a record in pieces. init() queues the job that creates the file and
 * publishes its path, and records handled before that has succeeded are dropped. A file that
 * reaches the size limit is renamed aside after the record that filled it. When the queue runs
 * empty after a write, the file at the log path is synced on Unix.
 */
#include "features/logs/log_file_writer.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QStandardPaths>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Creates the file when missing; it is readable by its owner only, also when it existed.
bool ensureOwnerOnlyFile(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open() counts only when the file is created, so an existing file gets its
  // access narrowed here.
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
#else
  QFile file(path);
  if (!file.open(QIODevice::Append)) return false;
  file.close();
  return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

// The file opened for appending; a missing file is created again with owner-only access.
class AppendFile {
 public:
  // An object serves one record only. Opening by path each time means that once a full file has
  // been renamed, the next record starts a new one.
  explicit AppendFile(const QString& path) {
#ifdef Q_OS_UNIX
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ok_ = fd_ >= 0;
#else
    const bool existed = QFile::exists(path);
    file_.setFileName(path);
    ok_ = file_.open(QIODevice::Append);
    if (ok_ && !existed) file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
  }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { close(); }

  void write(const QByteArray& bytes) {
    if (!ok_) return;
#ifdef Q_OS_UNIX
    qsizetype done = 0;
    // write() may take fewer bytes than asked, say 60 of 100, so the loop goes on from `done`. An
    // interrupted call is repeated; another error clears ok_, which turns the later writes of this
    // record into no-ops.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        ok_ = false;
        return;
      }
      done += n;
    }
#else
    ok_ = file_.write(bytes) == bytes.size();
#endif
  }

  // The file's size now; 0 when it is not open.
  qint64 size() {
    if (!ok_) return 0;
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? qint64(info.st_size) : 0;
#else
    return file_.size();
#endif
  }

  // False when opening, a write or closing failed.
  bool close() {
#ifdef Q_OS_UNIX
    if (fd_ >= 0) {
      if (::close(fd_) != 0) ok_ = false;
      // Marks the descriptor as closed, so the destructor's call after an explicit close() does
      // not close the same number again.
      fd_ = -1;
    }
#else
    if (file_.isOpen()) {
      ok_ = file_.flush() && ok_;
      file_.close();
    }
#endif
    return ok_;
  }

 private:
  bool ok_ = false;
#ifdef Q_OS_UNIX
  int fd_ = -1;
#else
  QFile file_;
#endif
};

// Moves a file that reached `maxBytes` to "<path>.1", replacing an older one there.
void rotateIfFull(const QString& path, qint64 size, qint64 maxBytes) {
  // The check follows the write, so a file can pass the limit by part of a record: with a limit of
  // 100 and 95 bytes present, a 20-byte record makes 115 and then the file moves.
  if (size < maxBytes) return;
  const QString older = path + QStringLiteral(".1");
#ifdef Q_OS_UNIX
  ::rename(QFile::encodeName(path).constData(), QFile::encodeName(older).constData());
#else
  // QFile::rename does not replace an existing file, so the older one has to go first.
  QFile::remove(older);
  QFile::rename(path, older);
#endif
}

bool appendToFile(const QString& path, const QByteArray& bytes, qint64 maxBytes) {
  AppendFile file(path);
  file.write(bytes);
  // Read before close(): on Unix a closed descriptor would give 0 and the file would never count
  // as full.
  const qint64 size = file.size();
  const bool ok = file.close();
  rotateIfFull(path, size, maxBytes);
  return ok;
}

void syncFile(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
#else
  Q_UNUSED(path);
#endif
}

class IoLogFileWriter final : public LogFileWriter {
 public:
  IoLogFileWriter(std::optional<QString> directory, qint64 maxBytes)
      : directory_(std::move(directory)), maxBytes_(maxBytes) {
    // Started in the constructor's body, when the other members exist, because run() uses them at
    // once.
    thread_ = std::thread([this] { run(); });
  }

  // Jobs still queued are handled first, as run() returns only when the queue is empty;
  // destruction can therefore block while they are written.
  ~IoLogFileWriter() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  QCoro::Task<> init() override {
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    enqueue(Job{{}, [this, promise] {
      try {
        promise->addResult(prepare());
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    }});
    // Nothing of this object is touched after the wait: the path is kept by the writer thread.
    co_await future;
  }

  void append(const QString& record) override { enqueue(Job{record, {}, {}}); }

  void appendWritten(RecordWriter write) override { enqueue(Job{{}, {}, std::move(write)}); }

  std::optional<QString> filePath() const override {
    std::lock_guard lock(mutex_);
    if (readyPath_.isEmpty()) return std::nullopt;
    return readyPath_;
  }

  void flush() override {
    std::unique_lock lock(mutex_);
    // busy_ covers the job that has left the queue but is still running. A job must not call
    // flush() itself: it would wait for its own end.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  struct Job {
    QString record;
    std::function<void()> control;
    RecordWriter write;
  };

  void enqueue(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Writer thread: resolves the folder and creates the file.
  QString prepare() {
    const QString folder = directory_ ? *directory_ : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) throw std::runtime_error("no application-data folder");
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create the log folder");
    const QString path = QDir(folder).filePath(kLogFileName);
    if (!ensureOwnerOnlyFile(path)) throw std::runtime_error("cannot create the log file");
    // The path is kept twice: this copy is read by the writer thread without a lock, readyPath_ by
    // filePath() on other threads under mutex_. Both stay empty when a step above throws.
    writerPath_ = path;
    std::lock_guard lock(mutex_);
    readyPath_ = path;
    return path;
  }

  void run() {
    bool unsynced = false;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        // The lock is released during the slow sync so that callers can go on queueing, and the
        // queue is looked at again afterwards. busy_ is still true here, so flush() also waits for
        // the sync. A burst of records that keeps the queue filled shares one sync.
        if (jobs_.empty() && unsynced) {
          lock.unlock();
          syncFile(writerPath_);
          unsynced = false;
          lock.lock();
        }
        if (jobs_.empty()) {
          busy_ = false;
          idle_.notify_all();
        }
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // An empty queue after the wait means stopping_ is set; with jobs left, the loop works
        // them off first.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
      }
      // Control jobs run outside the try block below, so they must catch their own exceptions; one
      // that escaped would end the program.
      if (job.control) {
        job.control();
      } else if (job.write) {
        if (writerPath_.isEmpty()) continue;
        try {
          AppendFile file(writerPath_);
          // When `write` gives false, no line feed is added and the size is not checked, so an
          // entry without a record leaves the file's content as it was.
          if (job.write([&](const QString& piece) { file.write(piece.toUtf8()); })) {
            file.write(QByteArrayLiteral("\n"));
            const qint64 size = file.size();
            if (file.close()) unsynced = true;
            rotateIfFull(writerPath_, size, maxBytes_);
          }
        } catch (...) {
          // A record that cannot be made is lost alone, with what was written of it.
        }
      } else if (!writerPath_.isEmpty()) {
        // A failed write loses this record only.
        if (appendToFile(writerPath_, job.record.toUtf8() + '\n', maxBytes_)) unsynced = true;
      }
    }
  }

  const std::optional<QString> directory_;
  const qint64 maxBytes_;
  QString writerPath_;  // writer thread only
  mutable std::mutex mutex_;
  QString readyPath_;  // guarded by mutex_
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  // True from the start, so a flush() before the thread's first pass waits until the thread has
  // seen the queue.
  bool busy_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LogFileWriter> buildLogFileWriter(std::optional<QString> directory, qint64 maxBytes) {
  return std::make_unique<IoLogFileWriter>(std::move(directory), maxBytes);
}
