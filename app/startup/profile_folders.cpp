/*
 * Lifts files out of a doubled application folder, one base folder at a time, without overwriting
 * anything. It can run at every start: once the inner folder is gone, the move returns 0 straight
 * away.
 */
#include "startup/profile_folders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

int moveFolderEntries(const QString& from, const QString& to) {
  QDir source(from);
  if (!source.exists()) return 0;
  if (!QDir().mkpath(to)) {
    qWarning().noquote() << "profile: cannot create" << to;
    return 0;
  }
  const QDir target(to);
  int moved = 0;
  const QFileInfoList entries =
      source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // exists() follows links and is false for a dangling one, hence the separate link test below.
    const QString destination = target.filePath(entry.fileName());
    // Present in both (or the old folder itself): the newer place wins, the old copy stays.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) continue;
    if (QDir().rename(entry.filePath(), destination))
      ++moved;
    else
      qWarning().noquote() << "profile: cannot move" << entry.filePath() << "to" << destination;
  }
  // Only removed when nothing is left in it.
  if (source.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    QDir().rmdir(from);
  return moved;
}

QStringList profileBaseFolders() {
  QStringList bases;
  for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                              QStandardPaths::GenericCacheLocation})
    bases << QStandardPaths::writableLocation(location);
  return bases;
}

int moveDoubledProfileFolders(const QString& appName, const QStringList& baseFolders) {
  // With an empty name, source and target would both be the base folder itself.
  if (appName.isEmpty()) return 0;
  int moved = 0;
  for (const QString& base : baseFolders) {
    // An empty base would make QDir use the working directory.
    if (base.isEmpty()) continue;
    const QString folder = QDir(base).filePath(appName);
    // For base /b and name App, /b/App/App is emptied into /b/App.
    moved += moveFolderEntries(QDir(folder).filePath(appName), folder);
  }
  return moved;
}
