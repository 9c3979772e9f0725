#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "core/state/cubit.h"
#include "features/downloads/download_files_state.h"

class DownloadFilesModel;
class DownloadFilesService;


// Opens a stored file with the system's default application.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  virtual bool open(const QString& path) = 0;
};

class DesktopFileOpener : public FileOpener {
 public:
  bool open(const QString& path) override;
};

// The downloads of this run of the application and their progress. Files are written
// to a temporary file in the Downloads folder and renamed once complete, under a name
// no other file has.
class DownloadFilesCubit : public Cubit<DownloadFilesState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Provided by the container")
  Q_PROPERTY(QObject* files READ filesModel CONSTANT)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
  Q_PROPERTY(bool isFinished READ isFinished NOTIFY stateChanged)
  Q_PROPERTY(bool hasFailed READ hasFailed NOTIFY stateChanged)
  Q_PROPERTY(int duplicateRequestTick READ duplicateRequestTick NOTIFY stateChanged)
  // received ÷ total of the last running entry within 0..1; -1 when its total is unknown.
  Q_PROPERTY(double lastProgress READ lastProgress NOTIFY stateChanged)
  // Changes with every state: bindings over entryFor() depend on it.
  Q_PROPERTY(int revision READ revision NOTIFY stateChanged)

 public:
  // Asks whether to open a file that runs code.
  using OpenConfirmation = std::function<QCoro::Task<bool>(QString fileName)>;

  explicit DownloadFilesCubit(std::shared_ptr<DownloadFilesService> service, QObject* parent = nullptr);
  ~DownloadFilesCubit() override;

  // Downloads the server-relative link once per run; a listed link only raises the
  // tick, a failed one starts again in its place. Never fails.
  QCoro::Task<> download(QString href);
  // Opens a stored file; a file that runs code only after the confirmation agrees.
  // Whether it was handed to the opener. Never fails.
  QCoro::Task<bool> openFile(QString path);

  Q_INVOKABLE void requestDownload(const QString& href);
  // The first entry of the href: {"status": "none" | "running" | "done" | "failed",
  // "progress" (0..1, -1 unknown), "localPath"}.
  Q_INVOKABLE QVariantMap entryFor(const QString& href) const;
  // Asks in a dialog over `context` when the file runs code.
  Q_INVOKABLE void requestOpenFile(const QString& path, QQuickItem* context);

  // The folder downloads go to: the platform's Downloads folder unless set.
  QString downloadsFolder() const;
  void setDownloadsFolder(const QString& folder) { downloadsFolder_ = folder; }
  void setOpener(std::shared_ptr<FileOpener> opener) { opener_ = std::move(opener); }
  void setOpenConfirmation(OpenConfirmation confirmation) { confirmation_ = std::move(confirmation); }

  QObject* filesModel() const;
  bool isEmpty() const { return state().files.isEmpty(); }
  bool isFinished() const { return state().isFinished; }
  bool hasFailed() const;
  int duplicateRequestTick() const { return state().duplicateRequestTick; }
  double lastProgress() const;
  int revision() const { return revision_; }
  // Whether the download that ended last failed.
  bool lastEndFailed() const { return lastEndFailed_; }

 private:
  void replaceEntry(int index, DownloadFileEntity entry, std::optional<bool> finished = std::nullopt);
  bool anyRunning() const;
  QCoro::Task<bool> confirmOpen(QString path, QPointer<QQuickItem> context);
  QCoro::Task<bool> openChecked(QString path, QPointer<QQuickItem> context);

  std::shared_ptr<DownloadFilesService> service_;
  std::shared_ptr<FileOpener> opener_;
  OpenConfirmation confirmation_;
  QString downloadsFolder_;
  DownloadFilesModel* model_;
  bool lastEndFailed_ = false;
  int revision_ = 0;
};

// Where a download is written: a temporary file in the folder, renamed under a free
// name when complete; removed when dropped before that.
class DownloadTarget {
 public:
  // Throws std::runtime_error when the folder cannot be made or written.
  explicit DownloadTarget(const QString& folder);
  ~DownloadTarget();
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  QIODevice* device();
  // Flushes, makes the file 0644 and renames it to the first free name made from
  // `fileName` (then "name (1).ext", ...); gives the path. Throws std::runtime_error.
  QString commit(const QString& fileName);

 private:
  QString folder_;
  std::unique_ptr<class QTemporaryFile> file_;
};
