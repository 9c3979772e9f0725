/*
 * Checks the release index against its separately fetched digest and prepares a chosen release for
 * installation. checkUpdateNeed must first mark the index as secured, or installVersion refuses.
 * install then downloads the bundle, verifies its digest, unpacks it and fills a staging folder,
 * leaving a script that restartApplication starts before the process exits. Progress and failures
 * travel through the state. The coroutines hold a QPointer to the cubit and check it after each
 * wait, since the cubit can be destroyed meanwhile.
 */
#include "features/update/update_cubit.h"

#include "core/async/signal_wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

#include "app_version.h"
#include "core/async/spawn.h"
#include "core/config/update_host.h"
#include "core/json/format_exception.h"
#include "core/network/http_exception.h"
#include "core/utils/utils.h"
#include "domain/update/usecases/update_use_cases.h"
#include "features/update/update_installer.h"
#include "i18n/locale_settings.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString kStagingName = QStringLiteral("_update_staging");

// Rethrows the stored exception to find its type. The specific types come before std::exception,
// and anything else gets a fixed text.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpException& e) {
    return e.message();
  } catch (const FormatException& e) {
    return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// During an installation this text reaches only the log; the user sees a general sentence chosen
// in install().
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// A failure whose text is written for the user, in the user's language.
struct ToldFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void refuse(const QString& text) { throw ToldFailure(text.toStdString()); }

const auto& texts() { return LocaleSettings::instance().translations().updateView; }

// Gives the digest out of a checksum line: "ab12  index.json" becomes "ab12", and blank text gives
// an empty string.
QString firstPiece(const QString& text) {
  return text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
}

}  // namespace

UpdateEnvironment UpdateEnvironment::current() {
  UpdateEnvironment env;
  env.runningVersion = QStringLiteral(TAVREL_VERSION);
  env.executablePath = QCoreApplication::applicationFilePath();
  // The first argument is the program itself, which a restart passes separately.
  env.arguments = QCoreApplication::arguments().mid(1);
  env.workingDirectory = QDir::currentPath();
  env.processId = QCoreApplication::applicationPid();
  env.tempRoot = QDir::tempPath();
  env.startDetached = [](const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
  };
  // This only asks the event loop to end, so the call returns and the caller must stop by itself.
  env.exitProcess = [](int code) { QCoreApplication::exit(code); };
  return env;
}

UpdateCubit::UpdateCubit(std::shared_ptr<GetVersionConfigUseCase> getVersionConfig,
                         std::shared_ptr<GetVersionConfigShaUseCase> getVersionConfigSha, UpdateEnvironment environment,
                         QObject* parent)
    : Cubit<UpdateState>(UpdateState{}, parent),
      getVersionConfig_(std::move(getVersionConfig)),
      getVersionConfigSha_(std::move(getVersionConfigSha)),
      environment_(std::move(environment)),
      network_(new QNetworkAccessManager(this)) {
  // Without a jar the downloads neither store nor send cookies.
  network_->setCookieJar(nullptr);
  // Redirects are not followed, so the host checked in install() is the one that serves the
  // bundle. A 3xx answer then fails the status check in downloadBundle.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  connect(this, &CubitBase::stateChanged, this, [this] {
    if (state().isUpdateRequired) Q_EMIT updateRequired();
  });
}

void UpdateCubit::startCheckUpdateNeed() { spawn(checkUpdateNeed(), "UpdateCubit: check update need"); }

UpdateCubit::~UpdateCubit() {
  // The guarded pointer is null when there is no transfer or its reply has been deleted.
  if (transfer_) transfer_->abort();
}

void UpdateCubit::close() {
  if (transfer_) transfer_->abort();
  Cubit<UpdateState>::close();
}

bool UpdateCubit::digestsMatch(const QString& indexSha, const QString& shaFileText) {
  const QString a = firstPiece(indexSha);
  // The test for empty keeps two blank texts from counting as a match. The comparison is
  // case-sensitive.
  return !a.isEmpty() && a == firstPiece(shaFileText);
}

namespace {

// The bundle's digest as the index gives it for this platform.
QString bundleSha256(const VersionEntryEntity& entry) {
#ifdef Q_OS_WIN
  return entry.win ? entry.win->sha256 : QString();
#else
  return entry.linux.sha256;
#endif
}

// The result is lowercase hex, so a digest in the index matches only in lowercase. An unreadable
// file gives an empty text, which cannot equal the expected digest because install() has already
// refused an empty one.
QString fileSha256(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QString UpdateCubit::bundleUrl(const VersionEntryEntity& entry) {
#ifdef Q_OS_WIN
  return entry.win ? entry.win->url : QString();
#else
  return entry.linux.url;
#endif
}

QCoro::Task<> UpdateCubit::checkUpdateNeed() {
  QPointer<UpdateCubit> self(this);
  emitChanges({.status = UpdateStatus::loading,
               .errorMessage = cleared,
               .operationStatus = UpdateOperationStatus::idle,
               .selectedVersion = cleared,
               .updateError = cleared});
  std::exception_ptr error;
  try {
    const QString running = environment_.runningVersion;
    // The coroutine keeps its own shared pointers, so both use cases outlive the cubit if it is
    // destroyed during a wait.
    auto getSha = getVersionConfigSha_;
    auto getConfig = getVersionConfig_;
    auto shaTask = getSha->call();
    const QString shaText = co_await std::move(shaTask);
    if (!self) co_return;
    auto configTask = getConfig->call();
    VersionConfigEntity config = co_await std::move(configTask);
    if (!self) co_return;
    // Both are needed: the index agrees with the separate digest, and its signature is valid.
    // installVersion relies on this flag.
    const bool secured = digestsMatch(config.sha256, shaText) && config.signatureValid;
    // A negative result means the running version is the older one. The same rule against the
    // minimum version makes the update required.
    const bool newAvailable = compareVersions(running, config.latest.stable.shortVersion) < 0;
    const bool required = compareVersions(running, config.policy.update.minVersion.minShortStable) < 0;
    // Copied out here because the config is moved into the state below.
    const QString actual = config.latest.stable.version;
    emitChanges({.status = UpdateStatus::success,
                 .isUpdateRequired = required,
                 .isNewUpdateAvailable = newAvailable,
                 .currentVersion = running,
                 .actualVersion = actual,
                 .versionConfigEntity = std::move(config),
                 .isUpdateSecured = secured});
  } catch (...) {
    error = std::current_exception();
  }
  if (error && self) {
    const QString text = errorText(error);
    qDebug() << "Failed to check update need" << text;
    emitChanges({.status = UpdateStatus::failure, .errorMessage = text});
  }
}

QCoro::Task<> UpdateCubit::installVersion(VersionEntryEntity entry) {
  if (!state().isUpdateSecured) {
    // Tells a bad signature from the other cases. Before any index has been read there is no
    // entity, so the general unsecured text is shown.
    const bool unsigned_ = state().versionConfigEntity && !state().versionConfigEntity->signatureValid;
    emitChanges({.operationStatus = UpdateOperationStatus::failure,
                 .updateError = unsigned_ ? texts().unsignedIndex : texts().unsecuredUpdate});
    co_return;
  }
  // The private flag, not the shown status: a check started meanwhile resets the status.
  if (installing_) co_return;
  auto task = install(std::move(entry));
  co_await std::move(task);
}

QString UpdateCubit::takeInstallFailure() {
  QFile note(QDir(resolveInstallDirectory()).filePath(QStringLiteral("_korvane_update_failed")));
  if (!note.exists()) return {};
  QString reason;
  // At most 1024 bytes are read, so an oversized note cannot flood the log or the screen.
  if (note.open(QIODevice::ReadOnly)) reason = QString::fromUtf8(note.read(1024)).trimmed();
  note.close();
  // A note that cannot be removed is only logged, so the next call reports it again.
  if (!note.remove()) qWarning() << "Cannot remove" << note.fileName();
  // A blank or unreadable note still gets a text, because an empty result means there was no
  // failure.
  if (reason.isEmpty()) reason = QStringLiteral("unknown failure");
  qWarning().noquote() << "The update could not be applied:" << reason;
  return reason;
}

QString UpdateCubit::resolveInstallDirectory() const { return QFileInfo(environment_.executablePath).absolutePath(); }

QCoro::Task<> UpdateCubit::install(VersionEntryEntity entry) {
  QPointer<UpdateCubit> self(this);
  const QString url = bundleUrl(entry);
  // Without a bundle for this platform it ends before installing_ is set, so there is nothing to
  // reset.
  if (url.isEmpty()) {
    emitChanges({.operationStatus = UpdateOperationStatus::failure,
                 .selectedVersion = entry,
                 .updateError = texts().noDownload});
    co_return;
  }
  installing_ = true;
  emitChanges({.operationStatus = UpdateOperationStatus::downloading,
               .downloadedBytes = 0,
               .totalBytes = 0,
               .selectedVersion = entry,
               .updateError = cleared});

  std::unique_ptr<QTemporaryDir> temp;
  std::exception_ptr error;
  bool downloading = false;  // a failure now is the transfer's, else this computer's
  try {
    temp = std::make_unique<QTemporaryDir>(QDir(environment_.tempRoot).filePath(QStringLiteral("korvane_update_XXXXXX")));
    // The folder is removed by hand at the end, where a failure to do so can be logged.
    temp->setAutoRemove(false);
    if (!temp->isValid()) fail(QStringLiteral("Cannot create a temporary folder: %1").arg(temp->errorString()));
    const QString archive = temp->filePath(QStringLiteral("bundle.zip"));
    const QString extracted = temp->filePath(QStringLiteral("bundle"));

    const QUrl bundle(url);
    // The host and the presence of a checksum are settled before the first byte is requested.
    if (!UpdateHost::isOnUpdateHost(bundle)) refuse(texts().notFromUpdateHost);
    const QString expectedSha = bundleSha256(entry);
    if (expectedSha.isEmpty()) refuse(texts().noBundleChecksum);
    downloading = true;
    auto transfer = downloadBundle(bundle, archive);
    co_await std::move(transfer);
    // With the cubit gone, this jumps past every step that uses its members, while the temporary
    // folder is still cleaned up below.
    if (!self) fail(QStringLiteral("Update cancelled."));
    downloading = false;
    // The archive is verified before it is unpacked, so a damaged or different bundle never
    // reaches the extractor.
    if (fileSha256(archive) != expectedSha) refuse(texts().bundleChecksumMismatch);
    emitChanges({.operationStatus = UpdateOperationStatus::installing});

    if (!QDir().mkpath(extracted)) fail(QStringLiteral("Cannot create folder %1").arg(extracted));
    update_installer::extractZipArchive(archive, extracted);
    const QString executableName = QFileInfo(environment_.executablePath).fileName();
    const QString root = update_installer::detectBundleRoot(extracted, executableName);
    const QString installDir = resolveInstallDirectory();
    const QString staging = QDir(installDir).filePath(kStagingName);
    // Leftovers of an earlier attempt must go first, or their files would mix with the new
    // release.
    if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively()) fail(QStringLiteral("Cannot clear %1").arg(staging));
    if (!QDir().mkpath(staging)) fail(QStringLiteral("Cannot create folder %1").arg(staging));
    // The release is laid out in the staging folder inside the installation; the program's own
    // files are left alone at this stage.
    update_installer::applyBundle(root, staging);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
#ifdef Q_OS_WIN
    script_ = update_installer::createWindowsUpdateScript(staging, installDir, executableName, environment_.processId, now);
#else
    script_ = update_installer::createLinuxUpdateScript(installDir, now);
#endif
    // Shows the bar as full when the size is known. With no announced length the total is 0, so
    // the received count stays as it is.
    const qint64 total = state().totalBytes;
    emitChanges({.operationStatus = UpdateOperationStatus::readyToRestart,
                 .downloadedBytes = total != 0 ? total : state().downloadedBytes});
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The details go to the log; the user reads a sentence in their language.
    const QString text = errorText(error);
    qDebug() << "Failed to install update" << text;
    QString told;
    try {
      std::rethrow_exception(error);
    } catch (const ToldFailure&) {
      told = text;
    } catch (...) {
      // The flag is true only while the transfer runs, so a full disk during the download counts
      // as a download failure and a failed unpacking as an installation failure.
      told = downloading ? texts().downloadFailed : texts().installFailed;
    }
    if (self) emitChanges({.operationStatus = UpdateOperationStatus::failure, .updateError = told});
  }
  // Runs after success and failure alike and uses no member, so it also works when the cubit is
  // gone.
  if (temp && temp->isValid() && QFileInfo::exists(temp->path()) && !QDir(temp->path()).removeRecursively()) {
    qDebug() << "Failed to clean temporary update directory" << temp->path();
  }
  if (self) installing_ = false;
}

// Both parameters are copies, so they stay valid while the coroutine is suspended.
QCoro::Task<> UpdateCubit::downloadBundle(QUrl url, QString archivePath) {
  QPointer<UpdateCubit> self(this);
  if (!QDir().mkpath(QFileInfo(archivePath).absolutePath())) fail(QStringLiteral("Cannot create the download folder"));
  // Shared with the readyRead handler, so the file object lives as long as either side needs it.
  auto file = std::make_shared<QFile>(archivePath);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(QStringLiteral("Cannot write the download: %1").arg(file->errorString()));

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  // Lets close() and the destructor abort the transfer.
  transfer_ = reply;
  bool writeFailed = false;
  bool stalled = false;
  QTimer stall;
  stall.setSingleShot(true);
  stall.setInterval(stallTimeout_);
  QObject::connect(&stall, &QTimer::timeout, reply, [&stalled, reply] {
    stalled = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply, file] {
    // Each arrival restarts the timer, so the limit applies to silence and not to the whole
    // download: ten minutes with data every few seconds pass, 30 seconds without any fail by
    // default.
    stall.start();
    const QByteArray chunk = reply->readAll();
    // A short write, as on a full disk, ends the transfer at once instead of fetching the rest in
    // vain.
    if (file->write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self, reply](qint64 received, qint64) {
    // Only an announced length counts: Qt reports the received count as the total at the end.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length of 5000 gives a total of 5000; a missing one gives 0, meaning unknown.
    const qint64 total = length.isValid() ? length.toLongLong() : 0;
    if (self) self->emitChanges({.downloadedBytes = received, .totalBytes = total > 0 ? total : 0});
  });
  stall.start();
  QPointer<QNetworkReply> replyGuard(reply);
  // The finished signal comes once, so waiting on a reply that has already finished would miss it.
  if (!reply->isFinished()) {
    auto finished = awaitSignal(reply, &QNetworkReply::finished);
    co_await std::move(finished);
  }
  stall.stop();
  // The reply goes with the cubit's network access.
  if (!replyGuard) {
    file->close();
    fail(QStringLiteral("Update cancelled."));
  }
  // Picks up bytes that arrived after the last readyRead. An aborted reply may be closed already
  // and is not read then.
  const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
  if (!rest.isEmpty() && file->write(rest) != rest.size()) writeFailed = true;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const auto networkError = reply->error();
  const QString networkText = reply->errorString();
  reply->deleteLater();
  // Data may still sit in the file's buffer, so a write error can show up only here.
  const bool flushed = file->flush();
  file->close();

  // The order matters: a stall and a failed write both abort the reply, which also sets a network
  // error. Checking them first reports the real cause instead of a cancelled operation.
  if (stalled) fail(QStringLiteral("The update download stalled."));
  if (!self) fail(QStringLiteral("Update cancelled."));
  if (writeFailed || !flushed) fail(QStringLiteral("Cannot write the download: %1").arg(file->errorString()));
  if (networkError != QNetworkReply::NoError) fail(networkText);
  if (status < 200 || status > 299) fail(QStringLiteral("The update download failed with status %1.").arg(status));
}

void UpdateCubit::restartApplication() {
  if (state().operationStatus != UpdateOperationStatus::readyToRestart) return;
  bool started = false;
  QString problem;
  if (!script_) {
    started = environment_.startDetached(environment_.executablePath, environment_.arguments, environment_.workingDirectory);
  } else {
    const QString script = *script_;
    // The script is given out once; a further restart needs a new installation.
    script_.reset();
    const QString installDir = resolveInstallDirectory();
#ifdef Q_OS_WIN
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // The full system path is built so that the script host is not looked up through the search
    // path.
    const QString wscript = QString::fromWCharArray(system, static_cast<int>(length)) + QStringLiteral("\\wscript.exe");
    started = length > 0 && environment_.startDetached(wscript, {QDir::toNativeSeparators(script)}, installDir);
#else
    // The script receives its values by position: process id, staging folder, installation folder,
    // executable name. Passed as a list, paths with spaces need no quoting.
    started = environment_.startDetached(
        QStringLiteral("/bin/sh"),
        {script, QString::number(environment_.processId), QDir(installDir).filePath(kStagingName), installDir,
         QFileInfo(environment_.executablePath).fileName()},
        installDir);
#endif
  }
  if (!started) problem = QStringLiteral("the program could not be started");
  if (problem.isEmpty()) {
    // The process ends only after the start has succeeded; otherwise the program keeps running and
    // shows the failure.
    environment_.exitProcess(0);
    return;
  }
  qDebug() << "Failed to restart application" << problem;
  emitChanges({.operationStatus = UpdateOperationStatus::failure, .updateError = texts().restartFailed});
}
