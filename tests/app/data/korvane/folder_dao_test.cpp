/*
 * Checks the folder and folder membership DAOs against a fresh SQLite file. Tests write through
 * the DAOs and mostly read back with plain SELECTs, so the stored rows are checked and not only
 * what the DAOs report. The two DAOs share one database but keep separate tables: replacing or
 * deleting in one leaves the other alone.
 */
#include "data/korvane/dao/folder_dao.h"
#include "data/korvane/dao/folder_item_dao.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using testing_support::await;

namespace {

class FolderDaoTest : public ::testing::Test {
protected:
  QList<FolderItem> items() {
    // Ordered by uuid so that whole lists can be compared.
    return await(db->select("SELECT * FROM folder_items ORDER BY uuid", {}, &FolderItem::fromRow));
  }

  // Declaration order matters: the database needs the directory's path, and the DAOs need the
  // database.
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app_database.sqlite"));
  FolderDao folders{db};
  FolderItemDao folderItems{db};
};

TEST_F(FolderDaoTest, SetChatFoldersReplacesTheChatsMembershipsPerOrganization) {
  await(folderItems.setChatFolders(10, {"a", "b", "a"}, 1));
  await(folderItems.setChatFolders(20, {"a"}, 1));
  await(folderItems.setChatFolders(10, {"c"}, -1));
  // The folder "a" given twice yields one row. The expected uuid joins folder and chat, as in a_10
  // for chat 10 in folder a.
  EXPECT_EQ(items(), (QList<FolderItem>{{"a_10", "a", 1, 10}, {"a_20", "a", 1, 20}, {"b_10", "b", 1, 10},
                                        {"c_10", "c", -1, 10}}));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, 1)), (QStringList{"a", "b"}));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, -1)), (QStringList{"c"}));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, 2)), QStringList());

  // From {a, b} to {b, d}: a goes, b stays and d is new. The empty list after it clears chat 10 in
  // organization 1 only.
  await(folderItems.setChatFolders(10, {"b", "d"}, 1));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, 1)), (QStringList{"b", "d"}));
  await(folderItems.setChatFolders(10, {}, 1));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, 1)), QStringList());
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(20, 1)), (QStringList{"a"}));
  EXPECT_EQ(await(folderItems.getFolderUuidsForChat(10, -1)), (QStringList{"c"}));
}

TEST_F(FolderDaoTest, InsertFolderReplacesByUuidAndDeletesLeaveMemberships) {
  await(folders.insertFolder(0xFF112233, 1, "created", "Work", {3, 4}, "f1"));
  await(folders.insertFolder(0xFF445566, 1, "all", "All", {}, "f2"));
  await(folders.insertFolder(0xFF000000, 2, "created", "Other", {}, "f3"));
  await(folderItems.setChatFolders(10, {"f1"}, 1));
  // The uuid f1 exists, so its row is replaced and the count stays 3. The colour 0x80FFFFFF is
  // above the signed 32-bit range and must come back unchanged.
  await(folders.insertFolder(0x80FFFFFF, 1, "created", "Work renamed", {5}, "f1"));

  auto all = [&] { return await(db->select("SELECT * FROM folders ORDER BY uuid", {}, &Folder::fromRow)); };
  QList<Folder> rows = all();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (Folder{"f1", "Work renamed", 0x80FFFFFF, {5}, "created", 1}));

  await(folders.deleteByOrganization(1));
  rows = all();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].uuid, "f3");
  await(folders.deleteByUuid("f3"));
  await(folders.deleteByUuid("missing"));
  EXPECT_TRUE(all().isEmpty());
  // The membership of chat 10 in f1 outlives the folder; deleting folders through the DAO does not
  // clean it up.
  EXPECT_EQ(items().size(), 1);
}

// Replacing an organization's folders is all or nothing: a failed row leaves the old set.
TEST_F(FolderDaoTest, ReplaceByOrganizationIsOneTransaction) {
  await(folders.insertFolder(0xFF112233, 1, "created", "Work", {}, "f1"));
  await(folders.insertFolder(0xFF000000, 2, "created", "Other", {}, "f3"));
  auto titles = [&] {
    return await(db->select("SELECT title FROM folders ORDER BY uuid", {}, [](const SqlRow& r) { return r.text(0); }));
  };
  // Removing the old row and inserting two new ones must show up as a single signal, which is how
  // one commit looks from outside.
  QSignalSpy writes(db.get(), &SqlDatabase::tablesUpdated);
  await(folders.replaceByOrganization(1, {{1, "all", "All", {}, "a"}, {2, "created", "New", {7}, "b"}}));
  EXPECT_EQ(titles(), (QList<QString>{"All", "New", "Other"}));
  EXPECT_EQ(writes.size(), 1);

  await(db->execute("CREATE TRIGGER refuse BEFORE INSERT ON folders WHEN NEW.title = 'bad' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // "Fine" passes the trigger before "bad" is refused, so the failure comes halfway. Without the
  // rollback the old titles would be missing.
  EXPECT_THROW(await(folders.replaceByOrganization(1, {{1, "created", "Fine", {}, "c"}, {1, "created", "bad", {}, "d"}})),
               SqlException);
  EXPECT_EQ(titles(), (QList<QString>{"All", "New", "Other"}));
}

}  // namespace
