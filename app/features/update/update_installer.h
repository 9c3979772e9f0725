#pragma once

#include <QString>
#include <QStringList>

// The file steps of installing a downloaded bundle. Each throws std::runtime_error
// with a readable text on failure.
namespace update_installer {

// True when a ZIP entry name, with "/" or "\" as separators, stays inside the
// extraction folder: no absolute name, no drive letter, no step above the folder.
bool isConfinedEntryName(const QString& name);

// Unpacks the archive into the folder, in archive order. Entries whose names
// would leave the folder are skipped; a symbolic-link entry fails the whole unpack.
void extractZipArchive(const QString& archivePath, const QString& folder);

// Breadth-first: the first folder holding a file named `executableName` and a
// folder "data"; the extraction folder when none does.
QString detectBundleRoot(const QString& folder, const QString& executableName);

// Copies the tree under `source` into `destination`, replacing files. Symbolic
// links are refused.
void applyBundle(const QString& source, const QString& destination);

// The Windows restart scripts, lines joined with CR LF and a final CR LF.
QByteArray windowsBatchScript(qint64 pid, const QString& stagingDir, const QString& installDir,
                              const QString& executableName);
QByteArray windowsVbsScript(const QString& batchPath);
// Writes "_korvane_update_<ms>.bat" and ".vbs" into the installation folder; gives the .vbs path.
QString createWindowsUpdateScript(const QString& stagingDir, const QString& installDir,
                                  const QString& executableName, qint64 pid, qint64 nowMs);

// The Linux apply script, run as: /bin/sh SCRIPT PID STAGING INSTALL PROGRAM.
QByteArray linuxApplyScript();
// Writes "_korvane_update_<ms>.sh" into the installation folder; gives its path.
QString createLinuxUpdateScript(const QString& installDir, qint64 nowMs);

}  // namespace update_installer
