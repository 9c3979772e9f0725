/*
 * Exercises live queries on a SQLite file: which writes make a watcher run its SELECT again, and
 * which do not. SetUp seeds rows and then puts one watcher on each table the database names; their
 * callbacks add to shared counters. A test writes something and compares runsSinceLast() with
 * expect(). That call first waits for pending deliveries and then moves the baseline, so most
 * tests call it once at the start to drop the initial deliveries from the count.
 */
#include "data/database/app_database.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using testing_support::await;

namespace {

class WatchedQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = std::make_unique<AppDatabase>(dir.filePath("app_database.sqlite"));
    // The rows go in before any watcher exists, so a first delivery already holds them: two
    // organizations, two folders, one folder item, one pin and no recent DMs.
    for (const char* sql : {
             "INSERT INTO organizations (id, name, icon, base_url) VALUES (1, 'One', '', 'https://one')",
             "INSERT INTO organizations (id, name, icon, base_url) VALUES (2, 'Two', '', 'https://two')",
             "INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f1', 'F1', 'all', 1)",
             "INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f2', 'F2', 'all', 1)",
             "INSERT INTO folder_items (uuid, folder_uuid, organization_id, chat_id) VALUES ('f1_10', 'f1', 1, 10)",
             "INSERT INTO pinned_chats (uuid, folder_uuid, chat_id, organization_id) VALUES ('p1', 'f1', 10, 1)",
         })
      await(db->execute(sql));
    // Subscriptions are stored in the order of tableNames(); the cancel test picks its watcher by
    // that index.
    for (const QString& table : AppDatabase::tableNames()) watch(table);
    settle();
  }

  // Counts the results each watcher delivered.
  void watch(const QString& table) {
    // The mapper returns a dummy 0 per row because only the length of the list is used. The table
    // name is joined into the text since SQL cannot bind an identifier as a parameter.
    subscriptions.push_back(
        db->watch("SELECT * FROM " + table, {}, [](const SqlRow&) { return 0; }).listen([this, table](QList<int> rows) {
          runs[table] += 1;
          sizes[table] = rows.size();
        }));
  }

  // Statements run in order, so once a later one is back every re-run that
  // earlier writes caused has delivered.
  void settle() { await(db->execute("SELECT 1")); }

  QMap<QString, int> runsSinceLast() {
    settle();
    QMap<QString, int> out;
    // A table missing from last counts as 0 there. With runs at 3 and last at 2 for folders the
    // entry is 1; a table that stayed quiet still gets an entry of 0.
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) out[it.key()] = it.value() - last.value(it.key());
    last = runs;
    return out;
  }

  // QMap equality compares keys too, so quiet tables must be listed with 0 and not left out.
  static QMap<QString, int> expect(int recentDms, int organizations, int folders, int folderItems, int pinnedChats) {
    return {{"recent_dms", recentDms},
            {"organizations", organizations},
            {"folders", folders},
            {"folder_items", folderItems},
            {"pinned_chats", pinnedChats}};
  }

  // Members are destroyed in reverse order, so the database goes before the directory that holds
  // its file.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::vector<StreamSubscription> subscriptions;
  // Total deliveries per table, the totals at the last check, and the row count of the latest
  // delivery.
  QMap<QString, int> runs, last, sizes;
};

TEST_F(WatchedQueryTest, EachWatcherDeliversTheCurrentResultFirst) {
  EXPECT_EQ(runsSinceLast(), expect(1, 1, 1, 1, 1));
  EXPECT_EQ(sizes["organizations"], 2);
  EXPECT_EQ(sizes["folders"], 2);
  EXPECT_EQ(sizes["recent_dms"], 0);
}

TEST_F(WatchedQueryTest, WritesWakeTheirTablesAndDeletesCascadeToDependentTables) {
  runsSinceLast();
  const struct {
    const char* sql;
    QMap<QString, int> runs;
  } cases[] = {
      {"INSERT INTO organizations (name, icon, base_url) VALUES ('Three', '', 'https://three')", expect(0, 1, 0, 0, 0)},
      {"UPDATE folder_items SET chat_id = 11", expect(0, 0, 0, 1, 0)},
      {"UPDATE pinned_chats SET order_index = 3", expect(0, 0, 0, 0, 1)},
      // A delete in folders also counts for folder items and pinned chats ...
      {"DELETE FROM folders WHERE uuid = 'f2'", expect(0, 0, 1, 1, 1)},
      // ... and a delete in organizations for all three mirrors; no row goes with it.
      {"DELETE FROM organizations WHERE id = 2", expect(0, 1, 1, 1, 1)},
      // An insert or update of organizations is not a delete.
      {"UPDATE organizations SET name = 'Uno' WHERE id = 1", expect(0, 1, 0, 0, 0)},
      // A write that changes no row wakes nobody.
      {"DELETE FROM organizations WHERE id = 99", expect(0, 0, 0, 0, 0)},
      {"SELECT * FROM organizations", expect(0, 0, 0, 0, 0)},
      // Emptying a whole table counts as well.
      {"DELETE FROM pinned_chats", expect(0, 0, 0, 0, 1)},
  };
  // The statements build on one another in the same database, so their order matters for the sizes
  // checked after the loop.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.sql);
    await(db->execute(tc.sql));
    EXPECT_EQ(runsSinceLast(), tc.runs);
  }
  EXPECT_EQ(sizes["folders"], 1);
  EXPECT_EQ(sizes["folder_items"], 1);
  EXPECT_EQ(sizes["pinned_chats"], 0);
}

TEST_F(WatchedQueryTest, TransactionsNotifyOnceOnCommitAndNotAtAllOnRollback) {
  runsSinceLast();
  await(db->transaction([](SqlConnection& c) {
    c.execute("INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f3', 'F3', 'all', 1)");
    c.execute("INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f4', 'F4', 'all', 1)");
  }));
  // Two inserts in one transaction cause one run, and that run sees both rows: 2 seeded + 2 = 4.
  EXPECT_EQ(runsSinceLast(), expect(0, 0, 1, 0, 0));
  EXPECT_EQ(sizes["folders"], 4);

  // The folder delete succeeds inside the transaction; the insert then collides with the seeded
  // organization 1, and the exception rolls both back.
  EXPECT_THROW(await(db->transaction([](SqlConnection& c) {
                 c.execute("DELETE FROM folders");
                 c.execute("INSERT INTO organizations (id, name, icon, base_url) VALUES (1, 'Dup', '', 'x')");
               })),
               SqlException);
  EXPECT_EQ(runsSinceLast(), expect(0, 0, 0, 0, 0));
  // Asked from the database directly, because no watcher ran and sizes would still show the old 4
  // even if the rows were gone.
  EXPECT_EQ(await(db->selectFirst("SELECT COUNT(*) FROM folders", {}, [](const SqlRow& r) { return r.integer(0); })),
            4);
}

TEST_F(WatchedQueryTest, CancelledWatcherGetsNothingMore) {
  runsSinceLast();
  subscriptions[1].cancel();  // organizations
  await(db->execute("DELETE FROM organizations WHERE id = 1"));
  // The cancelled watcher keeps its old total in runs, so its difference is 0 while the dependent
  // tables still wake.
  EXPECT_EQ(runsSinceLast(), expect(0, 0, 1, 1, 1));
}

TEST_F(WatchedQueryTest, FailingQueryReportsErrorAndWatchesOn) {
  int failures = 0;
  int results = 0;
  auto sub = db->watch("SELECT name FROM organizations", {}, [](const SqlRow& r) {
                 // The exception leaves the row mapper while the list is being built, so that run
                 // ends in the error callback instead of the result callback.
                 if (r.text(0) == "Bad") throw std::runtime_error("bad row");
                 return r.text(0);
               }).listen([&](QList<QString>) { ++results; }, [&](std::exception_ptr) { ++failures; });
  settle();
  await(db->execute("INSERT INTO organizations (name, icon, base_url) VALUES ('Bad', '', 'https://bad')"));
  settle();
  await(db->execute("DELETE FROM organizations WHERE name = 'Bad'"));
  settle();
  // Results come from the first run and from the run after the delete; the run after the insert is
  // the one failure. Settling after each write lets its run deliver before the next write.
  EXPECT_EQ(results, 2);
  EXPECT_EQ(failures, 1);
}

}  // namespace
