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

// Points the XDG base folders at a made-up home for the test's length.
class XdgHome {
 public:
  explicit XdgHome(const QString& root) {
    for (const char* name : kNames) {
      saved_.append(qgetenv(name));
      qputenv(name, QDir(root).filePath(QString::fromLatin1(name)).toUtf8());
    }
  }
  ~XdgHome() {
    for (int i = 0; i < 3; ++i) qputenv(kNames[i], saved_[i]);
  }

 private:
  static constexpr const char* kNames[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  QList<QByteArray> saved_;
};

}  // namespace

// An old layout: preferences, database with its journal, logs, a dot file and
// the cache one folder too deep. Everything moves up once; a file already in
// the new place is kept and its old copy stays where it was.
TEST(ProfileFolders, MovesTheDoubledFoldersUpOnceAndOverwritesNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  XdgHome home(root.path());
  const QDir base(root.path());
  const QString config = base.filePath("XDG_CONFIG_HOME/Tavrel");
  const QString data = base.filePath("XDG_DATA_HOME/Tavrel");
  const QString cache = base.filePath("XDG_CACHE_HOME/Tavrel");

  writeFile(config + "/Tavrel/preferences.ini", "[General]\ntheme=s:dark\n");
  writeFile(data + "/Tavrel/app_database.sqlite", "old database");
  writeFile(data + "/Tavrel/app_database.sqlite-wal", "old journal");
  writeFile(data + "/Tavrel/logs/tavrel.log", "old log");
  writeFile(data + "/Tavrel/.hidden", "dot file");
  writeFile(cache + "/Tavrel/qmlcache/a.qmlc", "cached");
  // Written by a newer start already: stays as it is.
  writeFile(data + "/app_database.sqlite-wal", "new journal");

  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel")), 6);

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
  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel")), 0);
  EXPECT_EQ(readFile(data + "/app_database.sqlite"), "old database");
}

TEST(ProfileFolders, LeavesAProfileWithoutTheOldLayoutAlone) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  XdgHome home(root.path());
  writeFile(QDir(root.path()).filePath("XDG_DATA_HOME/Tavrel/app_database.sqlite"), "db");
  EXPECT_EQ(moveDoubledProfileFolders(QStringLiteral("Tavrel")), 0);
  EXPECT_EQ(readFile(QDir(root.path()).filePath("XDG_DATA_HOME/Tavrel/app_database.sqlite")), "db");
  EXPECT_FALSE(QDir(QDir(root.path()).filePath("XDG_CONFIG_HOME/Tavrel")).exists()) << "no folder made for nothing";
}
