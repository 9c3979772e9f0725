#include "startup/profile_folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList basesUnder(const QString& root) {
  return {root + QStringLiteral("/config"), root + QStringLiteral("/data"), root + QStringLiteral("/cache")};
}

}  // namespace

// An old layout: preferences, database with its journal, logs, a dot file and
// the cache one folder too deep. Everything moves up once; a file already in
// the new place is kept and its old copy stays where it was.
TEST(ProfileFolders, MovesTheDoubledFoldersUpOnceAndOverwritesNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QStringList bases = basesUnder(root.path());
  const QString config = bases[0] + "/Tavrel";
  const QString data = bases[1] + "/Tavrel";
  const QString cache = bases[2] + "/Tavrel";

  writeFile(config + "/Tavrel/preferences.ini", "[General]\ntheme=s:dark\n");
  writeFile(data + "/Tavrel/app_database.sqlite", "old database");
  writeFile(data + "/Tavrel/app_database.sqlite-wal", "old journal");
  writeFile(data + "/Tavrel/logs/tavrel.log", "old log");
  writeFile(data + "/Tavrel/.hidden", "dot file");
  writeFile(cache + "/Tavrel/qmlcache/a.qmlc", "cached");
  // Written by a newer start already: stays as it is.
  writeFile(data + "/app_database.sqlite-wal", "new journal");

  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel"), bases), 5);

  EXPECT_EQ(readFile(config + "/preferences.ini"), "[General]\ntheme=s:dark\n");
  EXPECT_EQ(readFile(data + "/app_database.sqlite"), "old database");
  EXPECT_EQ(readFile(data + "/logs/tavrel.log"), "old log");
  EXPECT_EQ(readFile(data + "/.hidden"), "dot file");
  EXPECT_EQ(readFile(cache + "/qmlcache/a.qmlc"), "cached");
  EXPECT_EQ(readFile(data + "/app_database.sqlite-wal"), "new journal");
  EXPECT_EQ(readFile(data + "/Tavrel/app_database.sqlite-wal"), "old journal") << "nothing is lost";
  EXPECT_FALSE(QDir(config + "/Tavrel").exists()) << "an emptied old folder goes";
  EXPECT_FALSE(QDir(cache + "/Tavrel").exists());

  // Once done, a later start finds nothing to move.
  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel"), bases), 0);
  EXPECT_EQ(readFile(data + "/app_database.sqlite"), "old database");
}

TEST(ProfileFolders, LeavesAProfileWithoutTheOldLayoutAlone) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QStringList bases = basesUnder(root.path());
  writeFile(bases[1] + "/Tavrel/app_database.sqlite", "db");
  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel"), bases), 0);
  EXPECT_EQ(readFile(bases[1] + "/Tavrel/app_database.sqlite"), "db");
  EXPECT_FALSE(QDir(bases[0] + "/Tavrel").exists()) << "no folder made for nothing";
}
