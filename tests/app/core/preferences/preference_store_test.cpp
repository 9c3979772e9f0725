/*
 * Checks a typed key-value store kept in an INI file by writing through one PreferenceStore and
 * reading back through another opened on the same path. Raw QSettings and QFile objects stand on
 * the other side of the file: they plant values the store did not write, look at the text on disk
 * and inspect the permissions. The tests share no state, since they work in temporary folders of
 * their own. Where a value must survive reopening, the writing object is confined to an inner
 * scope, so it is destroyed before the reading one is made.
 */
#include "core/preferences/preference_store.h"

#include "support/await.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PreferenceStoreTest, ValuesSurviveReopeningWithTheirType) {
  QTemporaryDir dir;
  // The folder "nested" does not exist yet, so a successful sync() also shows that it was created.
  const QString path = dir.filePath("nested/preferences.ini");
  // Many of these have a meaning in INI files or QSettings: a comma splits a list, a semicolon
  // starts a comment, a leading "@" marks an encoded variant, and outer spaces get trimmed. "s:x"
  // looks like the store's own tagged form. "5" and "true" stand at indexes 10 and 11, which the
  // type checks below use as "s10" and "s11".
  const QString strings[] = {"", "plain", "a, b", " padded ", "semi;colon", "@at", "multi\nline", "ünï 😀", "=", "s:x",
                             "5", "true"};
  {
    PreferenceStore store(path);
    for (size_t i = 0; i < std::size(strings); ++i) store.setString(QString("s%1").arg(i), strings[i]);
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through double would
    // return 9007199254740992.
    store.setInt("big", 9007199254740993LL);
    store.setInt("negative", -3);
    store.setBool("on", true);
    store.setBool("off", false);
    EXPECT_TRUE(store.sync());
  }
  PreferenceStore store(path);
  for (size_t i = 0; i < std::size(strings); ++i) {
    SCOPED_TRACE(strings[i].toStdString());
    EXPECT_EQ(store.optString(QString("s%1").arg(i)), strings[i]);
  }
  EXPECT_EQ(store.optInt("big"), 9007199254740993LL);
  EXPECT_EQ(store.optInt("negative"), -3);
  EXPECT_EQ(store.optBool("on"), true);
  EXPECT_EQ(store.optBool("off"), false);

  // Another type's getter reads nothing: "5" is not 5, and "true" is not true.
  EXPECT_EQ(store.optInt("s10"), std::nullopt);
  EXPECT_EQ(store.optBool("s11"), std::nullopt);
  EXPECT_EQ(store.optString("big"), std::nullopt);
  EXPECT_EQ(store.optInt("on"), std::nullopt);
  EXPECT_EQ(store.optString("absent"), std::nullopt);
}

TEST(PreferenceStoreTest, RemoveContainsAndForeignValues) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.ini");
  {
    // QSettings writes its pending values when it is destroyed, so this scope must end before the
    // store opens the file.
    QSettings foreign(path, QSettings::IniFormat);
    foreign.setValue("handWritten", "abc");
    foreign.setValue("list", QStringList{"x", "y"});
  }
  PreferenceStore store(path);
  EXPECT_TRUE(store.contains("handWritten"));
  EXPECT_EQ(store.optString("handWritten"), std::nullopt);  // no coercion of untyped values
  EXPECT_EQ(store.optInt("handWritten"), std::nullopt);
  EXPECT_EQ(store.optString("list"), std::nullopt);

  store.setInt("id", 4);
  store.setString("id", "four");  // the last write decides the type
  EXPECT_EQ(store.optInt("id"), std::nullopt);
  EXPECT_EQ(store.optString("id"), "four");
  store.remove("id");
  EXPECT_FALSE(store.contains("id"));
  // A second store on the same path sees the removal while the first is still open and without a
  // sync() call.
  EXPECT_FALSE(PreferenceStore(path).contains("id"));

  // Written to disk on a later event-loop turn while the store stays open.
  store.setString("theme", "dark");
  // The file is opened afresh for each look, so the check sees what is on disk and not what the
  // store holds in memory.
  EXPECT_TRUE(testing_support::waitUntil([&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("theme=s:dark");
  }));
}

}  // namespace

// Preferences and unsent text are the user's own: new files and files an earlier
// build left readable by others are readable by the user only, also after a write.
TEST(PreferenceStoreTest, FilesAreReadableByTheOwnerOnly) {
  QTemporaryDir dir;
  const QString left = dir.filePath("left.ini");
  {
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nold=s:x\n");
    file.close();
    // Set explicitly, because the permissions of a newly created file depend on the process's
    // umask.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther));
  }
  // One mask for group and others: a single bit left over makes the test below fail.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString& path : {dir.filePath("new/preferences.ini"), left}) {
    SCOPED_TRACE(path.toStdString());
    {
      PreferenceStore store(path);
      store.setString("draft", "unsent text");
      ASSERT_TRUE(store.sync());
    }
    const QFileDevice::Permissions permissions = QFile(path).permissions();
    EXPECT_FALSE(permissions & others);
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    EXPECT_EQ(PreferenceStore(path).optString("draft"), "unsent text");
  }
}
