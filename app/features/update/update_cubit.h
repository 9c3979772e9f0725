#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/state/cubit.h"
#include "features/update/update_state.h"

class GetVersionConfigShaUseCase;
class GetVersionConfigUseCase;
class QNetworkAccessManager;
class QNetworkReply;

// What the self-update needs of the running process; tests replace parts of it.
struct UpdateEnvironment {
  // Dotted numeric version without the build number.
  QString runningVersion;
  // Full path of the running program; its folder is the installation.
  QString executablePath;
  QStringList arguments;
  QString workingDirectory;
  qint64 processId = 0;
  // Where the temporary "korvane_update_*" folders go.
  QString tempRoot;
  // Starts a program by absolute path with an argument list; false when it could not.
  std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)> startDetached;
  // Ends the process.
  std::function<void(int code)> exitProcess;

  // The running process.
  static UpdateEnvironment current();
};

// Checks the release index and installs a chosen release: download, unpack,
// stage beside the installation, and a restart that applies it.
class UpdateCubit : public Cubit<UpdateState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  // What the shell and the profile read; the update screen reads the state through UpdateViewModel.
  Q_PROPERTY(bool isUpdateRequired READ isUpdateRequired NOTIFY stateChanged)
  Q_PROPERTY(bool isNewUpdateAvailable READ isNewUpdateAvailable NOTIFY stateChanged)
  Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY stateChanged)
  Q_PROPERTY(QString actualVersion READ actualVersion NOTIFY stateChanged)

 public:
  // A transfer without a byte for this long fails.
  static constexpr std::chrono::milliseconds kStallTimeout{30'000};

  UpdateCubit(std::shared_ptr<GetVersionConfigUseCase> getVersionConfig,
              std::shared_ptr<GetVersionConfigShaUseCase> getVersionConfigSha,
              UpdateEnvironment environment = UpdateEnvironment::current(), QObject* parent = nullptr);
  ~UpdateCubit() override;

  QCoro::Task<> checkUpdateNeed();
  QCoro::Task<> installVersion(VersionEntryEntity entry);
  Q_INVOKABLE void restartApplication();
  void close() override;

  // The check without waiting for it, for views and the shell.
  Q_INVOKABLE void startCheckUpdateNeed();

  // The note the update script leaves when it could not apply an update and
  // started this program again, removed once read; empty when there is none.
  Q_INVOKABLE QString takeInstallFailure();

  bool isUpdateRequired() const { return state().isUpdateRequired; }
  bool isNewUpdateAvailable() const { return state().isNewUpdateAvailable; }
  // The running version, known before any check has answered.
  QString currentVersion() const {
    return state().currentVersion.isEmpty() ? environment_.runningVersion : state().currentVersion;
  }
  QString actualVersion() const { return state().actualVersion; }

  // The prepared restart script; none until an installation succeeded.
  const std::optional<QString>& preparedScript() const { return script_; }
  void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }

  // The bundle URL of the entry for this platform; empty when it has none.
  static QString bundleUrl(const VersionEntryEntity& entry);
  // The first whitespace-separated pieces of the trimmed texts are equal.
  static bool digestsMatch(const QString& indexSha, const QString& shaFileText);

 Q_SIGNALS:
  // After each new state whose isUpdateRequired is true: the shell opens "/force-update".
  void updateRequired();

 private:
  void emitChanges(const UpdateState::Changes& changes) { emitState(state().copyWith(changes)); }
  QCoro::Task<> install(VersionEntryEntity entry);
  QCoro::Task<> downloadBundle(QUrl url, QString archivePath);
  QString resolveInstallDirectory() const;

  std::shared_ptr<GetVersionConfigUseCase> getVersionConfig_;
  std::shared_ptr<GetVersionConfigShaUseCase> getVersionConfigSha_;
  UpdateEnvironment environment_;
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> transfer_;
  std::optional<QString> script_;
  bool installing_ = false;
  std::chrono::milliseconds stallTimeout_ = kStallTimeout;
};
