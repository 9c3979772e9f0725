/*
 * Runs downloads one link at a time into temporary files and publishes their progress as immutable
 * states. A request adds or restarts an entry, streams the service's bytes into a DownloadTarget,
 * then commits that file under a free name or records the failure. Every emitted state raises the
 * revision and is copied into the list model, which QML reads. Entries are addressed by index
 * across suspension points, which works because this class appends and replaces entries but does
 * not remove them. Opening a stored file is a separate path that asks first when the file runs
 * code.
 */
#include "features/downloads/download_files_cubit.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/async/spawn.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "features/downloads/download_file_naming.h"
#include "features/downloads/download_files_model.h"
#include "services/download_files/download_files_service.h"

namespace {

const QUrl kConfirmOpenSource = tavrelViewUrl(QStringLiteral("features/downloads/view/ConfirmOpenFileDialog.qml"));
// Attempts run from 0 to 9999, so the last name tried carries the suffix " (9999)".
constexpr int kMaxNameAttempts = 10000;

// Gives false, meaning "do not open", when there is no item to show the dialog over or the dialog
// cannot be created.
QCoro::Task<bool> askInDialog(QPointer<QQuickItem> context, QString fileName) {
  if (!context) co_return false;
  QObject* dialog = createDialog(context, kConfirmOpenSource, {{QStringLiteral("fileName"), fileName}});
  if (!dialog) co_return false;
  // The dialog can be destroyed while the answer is awaited, so it is reached through a guarded
  // pointer afterwards. deleteLater leaves the deletion to the event loop, in case code of the
  // dialog is still on the stack.
  QPointer<QObject> guard(dialog);
  auto asking = askDialog(dialog);
  const bool confirmed = co_await std::move(asking);
  if (guard) guard->deleteLater();
  co_return confirmed;
}

}  // namespace

// fromLocalFile treats the text as a path, so characters such as '#' or '%' in a file name are not
// read as URL syntax.
bool DesktopFileOpener::open(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// --- DownloadTarget

DownloadTarget::DownloadTarget(const QString& folder) : folder_(QDir(folder).absolutePath()) {
  // The argument is tested rather than folder_: an empty path resolves to the current directory,
  // so folder_ is not empty even then.
  if (folder.isEmpty() || !QDir().mkpath(folder_)) throw std::runtime_error("The Downloads folder cannot be made");
  // The temporary file sits in the destination folder itself, so the later rename stays on one
  // file system and needs no copying.
  file_ = std::make_unique<QTemporaryFile>(QDir(folder_).filePath(QStringLiteral(".tavrel-download-XXXXXX.part")));
  if (!file_->open()) {
    throw std::runtime_error("Cannot write to the Downloads folder: " + file_->errorString().toStdString());
  }
}

// Defined here because the header only declares QTemporaryFile, and unique_ptr needs the complete
// type to destroy it.
DownloadTarget::~DownloadTarget() = default;

// The target keeps ownership; the pointer is good for as long as the target lives.
QIODevice* DownloadTarget::device() { return file_.get(); }

QString DownloadTarget::commit(const QString& fileName) {
  // Writes are buffered, so a full disk may show up first at the flush. The error is also read for
  // a write that failed earlier.
  if (!file_->flush() || file_->error() != QFileDevice::NoError) {
    throw std::runtime_error("Cannot write the file: " + file_->errorString().toStdString());
  }
  file_->close();
  // QTemporaryFile creates its file for the owner alone; a stored download gets ordinary read
  // permissions before it becomes visible under its final name.
  if (!file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther)) {
    throw std::runtime_error("Cannot set the file's permissions");
  }
  const QDir folder(folder_);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    // Attempt 0 tries the plain name, attempt 1 adds " (1)", attempt 2 adds " (2)", and so on.
    const QString suffix = attempt == 0 ? QString() : QStringLiteral(" (%1)").arg(attempt);
    const QString name = download_files::storedFileName(fileName, suffix);
    const QString path = folder.filePath(name);
    // A bare name: the file lands directly in the folder.
    if (name.contains(QLatin1Char('/')) || name == u"." || name == u".." ||
        QFileInfo(path).absolutePath() != folder.absolutePath()) {
      throw std::runtime_error("Unsafe file name");
    }
    // NewOnly creates the file or fails if the name is taken, in one step. The empty file reserves
    // the name, so two downloads finishing together cannot both choose it.
    QFile claim(path);
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // exists() follows links and is false for a dangling one, which still occupies the name,
      // hence the second test. A taken name moves on to the next suffix; another error, such as a
      // read-only folder, ends the search.
      if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
      throw std::runtime_error("Cannot create the file: " + claim.errorString().toStdString());
    }
    claim.close();
    std::error_code error;
    // Replaces the empty claim with the finished file. QFile::rename would refuse because the
    // target exists.
    std::filesystem::rename(QFile::encodeName(file_->fileName()).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error) {
      // Drops the claim, so that a failed rename leaves no empty file behind.
      QFile::remove(path);
      throw std::runtime_error("Cannot store the file: " + error.message());
    }
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    file_->setAutoRemove(false);
    return path;
  }
  throw std::runtime_error("No free file name");
}

// --- DownloadFilesCubit

DownloadFilesCubit::DownloadFilesCubit(std::shared_ptr<DownloadFilesService> service, QObject* parent)
    : Cubit(DownloadFilesState{}, parent),
      service_(std::move(service)),
      opener_(std::make_shared<DesktopFileOpener>()),
      model_(new DownloadFilesModel(this)) {
  // Connected during construction, so the revision and the model are already up to date when
  // listeners connected later receive the same signal.
  connect(this, &CubitBase::stateChanged, model_, [this] {
    ++revision_;
    model_->sync(state().files);
  });
}

DownloadFilesCubit::~DownloadFilesCubit() = default;

QObject* DownloadFilesCubit::filesModel() const { return model_; }

// An explicitly set folder wins, then the platform's location, then "Downloads" in the home folder
// when the platform names none.
QString DownloadFilesCubit::downloadsFolder() const {
  if (!downloadsFolder_.isEmpty()) return downloadsFolder_;
  const QString platform = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!platform.isEmpty()) return platform;
  return QDir::home().filePath(QStringLiteral("Downloads"));
}

// A retry replaces the failed entry with a running one, so this can turn false again.
bool DownloadFilesCubit::hasFailed() const {
  for (const auto& entry : state().files) {
    if (std::holds_alternative<FailedDownloadFileEntity>(entry)) return true;
  }
  return false;
}

bool DownloadFilesCubit::anyRunning() const {
  for (const auto& entry : state().files) {
    if (isRunning(entry)) return true;
  }
  return false;
}

// Searches from the end, so the most recently added running entry counts. With nothing running the
// result is 0, unlike the -1 of an unknown total.
double DownloadFilesCubit::lastProgress() const {
  const auto& files = state().files;
  for (qsizetype i = files.size() - 1; i >= 0; --i) {
    if (const auto* running = std::get_if<DownloadingFileEntity>(&files[i])) {
      return DownloadFilesModel::progressOf(running->received, running->total);
    }
  }
  return 0;
}

// An index outside the list is ignored. Leaving `finished` unset keeps the current isFinished, as
// progress reports do.
void DownloadFilesCubit::replaceEntry(int index, DownloadFileEntity entry, std::optional<bool> finished) {
  auto files = state().files;
  if (index < 0 || index >= files.size()) return;
  files[index] = std::move(entry);
  emitState(state().copyWith({.files = std::move(files), .isFinished = finished}));
}

// An unknown href gives "none" with the same keys, so a binding can read the fields without
// testing for them.
QVariantMap DownloadFilesCubit::entryFor(const QString& href) const {
  for (const auto& entry : state().files) {
    if (hrefOf(entry) != href) continue;
    if (const auto* running = std::get_if<DownloadingFileEntity>(&entry)) {
      return {{QStringLiteral("status"), QStringLiteral("running")},
              {QStringLiteral("progress"), DownloadFilesModel::progressOf(running->received, running->total)},
              {QStringLiteral("localPath"), QString()}};
    }
    if (const auto* done = std::get_if<DownloadedFileEntity>(&entry)) {
      return {{QStringLiteral("status"), QStringLiteral("done")},
              {QStringLiteral("progress"), 1.0},
              {QStringLiteral("localPath"), done->localPath}};
    }
    return {{QStringLiteral("status"), QStringLiteral("failed")},
            {QStringLiteral("progress"), 0.0},
            {QStringLiteral("localPath"), QString()}};
  }
  return {{QStringLiteral("status"), QStringLiteral("none")},
          {QStringLiteral("progress"), 0.0},
          {QStringLiteral("localPath"), QString()}};
}

void DownloadFilesCubit::requestDownload(const QString& href) { spawn(download(href), "DownloadFilesCubit.download"); }

// The search, the duplicate test and the emitted running entry happen without a suspension between
// them, so a second request for the same href already finds the first.
QCoro::Task<> DownloadFilesCubit::download(QString href) {
  const QString fileName = download_files::fileNameFromHref(href);
  int index = -1;
  for (qsizetype i = 0; i < state().files.size(); ++i) {
    if (hrefOf(state().files[i]) == href) {
      index = int(i);
      break;
    }
  }
  // A running or finished entry is left alone and just the tick rises; a failed one falls through
  // and reuses its index.
  if (index >= 0 && !std::holds_alternative<FailedDownloadFileEntity>(state().files[index])) {
    emitState(state().copyWith({.duplicateRequestTick = state().duplicateRequestTick + 1}));
    co_return;
  }
  auto files = state().files;
  // A total of 1 makes the first progress 0 / 1 = 0. A total of 0 would read as unknown, -1.
  DownloadingFileEntity started{href, fileName, 0, 1};
  if (index >= 0) {
    files[index] = started;
  } else {
    files.append(started);
    index = int(files.size()) - 1;
  }
  emitState(state().copyWith({.files = std::move(files), .isFinished = false}));

  // The cubit may be destroyed during the fetch. The guarded pointer detects that, and the copied
  // shared pointer keeps the service alive regardless.
  QPointer<DownloadFilesCubit> self(this);
  auto service = service_;
  const QString folder = downloadsFolder();
  qint64 received = 0;
  qint64 total = 1;
  std::optional<DownloadFileEntity> outcome;
  try {
    // Lives inside the try block: leaving it by an exception or an early return destroys the
    // target and removes the partial file.
    DownloadTarget target(folder);
    // The counters belong to this coroutine's frame and outlive the callback's last report. If 300
    // of 1000 bytes arrived before an error, the failed entry keeps 300 and 1000.
    ProgressCallback progress = [self, index, href, fileName, &received, &total](qint64 done, qint64 all) {
      received = done;
      total = all;
      if (self) self->replaceEntry(index, DownloadingFileEntity{href, fileName, done, all});
    };
    auto fetching = service->download(href, progress, target.device());
    co_await std::move(fetching);
    if (!self) co_return;
    // commit may throw too, so a finished transfer that cannot be stored ends as a failed entry.
    outcome = DownloadedFileEntity{href, fileName, target.commit(fileName)};
  } catch (const std::exception& error) {
    qDebug().noquote() << "Download failed:" << error.what();
    outcome = FailedDownloadFileEntity{href, fileName, received, total, QString::fromUtf8(error.what())};
  }
  if (!self) co_return;
  // Read afresh: other downloads may have changed the list during the wait, and the earlier copy
  // would undo their progress.
  auto next = state().files;
  if (index < next.size()) next[index] = std::move(*outcome);
  // Moving from a variant keeps its alternative selected, so the test still works after the line
  // above. The flag is set before emitting, so listeners see it with the new state.
  lastEndFailed_ = std::holds_alternative<FailedDownloadFileEntity>(*outcome);
  // Looks at the updated list: with two downloads running, the first to end leaves this false.
  const bool finished = std::none_of(next.begin(), next.end(), [](const auto& e) { return isRunning(e); });
  emitState(state().copyWith({.files = std::move(next), .isFinished = finished}));
}

void DownloadFilesCubit::requestOpenFile(const QString& path, QQuickItem* context) {
  spawn(openChecked(path, QPointer<QQuickItem>(context)), "DownloadFilesCubit.openFile");
}

// Passes no item for a dialog, so without a set confirmation a file that runs code is refused.
QCoro::Task<bool> DownloadFilesCubit::openFile(QString path) { return openChecked(std::move(path), nullptr); }

// A set confirmation takes precedence over the dialog, and `context` is then unused.
QCoro::Task<bool> DownloadFilesCubit::confirmOpen(QString path, QPointer<QQuickItem> context) {
  const QString name = QFileInfo(path).fileName();
  if (confirmation_) {
    auto asking = confirmation_(name);
    co_return co_await std::move(asking);
  }
  auto asking = askInDialog(context, name);
  co_return co_await std::move(asking);
}

QCoro::Task<bool> DownloadFilesCubit::openChecked(QString path, QPointer<QQuickItem> context) {
  // Directories and missing paths are refused before anything is asked.
  if (path.isEmpty() || !QFileInfo(path).isFile()) co_return false;
  // Copied before the question, because the cubit may be gone or have another opener by the time
  // it is answered; nothing after the wait touches the cubit.
  auto opener = opener_;
  try {
    if (download_files::fileRunsCode(path)) {
      auto asking = confirmOpen(path, context);
      if (!co_await std::move(asking)) co_return false;
    }
    co_return opener && opener->open(path);
  } catch (const std::exception& error) {
    qDebug().noquote() << "Opening a download failed:" << error.what();
  }
  co_return false;
}
