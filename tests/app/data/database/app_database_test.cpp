/*
 * Runs the application's SQLite database on real files: new ones, files of older and newer
 * versions, damaged ones and locked ones, and also checks the text form of unread message ids. A
 * typical test prepares a file over a plain SqlConnection, opens AppDatabase on it and awaits a
 * statement, which is where errors from opening or migrating appear. The database is then closed
 * by leaving its scope, and a second plain connection, which runs no migration, looks at what is
 * left in the file.
 */
#include "data/database/app_database.h"
#include "data/database/unread_messages_converter.h"
#include "data/korvane/tables/folder_items_table.h"
#include "data/korvane/tables/folders_table.h"
#include "data/korvane/tables/pinned_chats_table.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using testing_support::await;

namespace {

// The order counts, since the lists are compared with the columns as they stand in the table. New
// files and files migrated from any of the older versions below must end up with this same layout.
const QStringList kOrganizationColumns{"id",
                                       "name",
                                       "icon",
                                       "base_url",
                                       "meeting_url",
                                       "unread_messages",
                                       "max_stream_name_length",
                                       "max_stream_description_length",
                                       "emoji_server_url"};
const QStringList kFolderColumns{"uuid", "title", "background_color_value", "unread_messages", "system_type",
                                 "organization_id"};

QStringList texts(const QList<SqlRow>& rows) {
  QStringList out;
  for (const auto& row : rows) out.append(row.text(0));
  return out;
}

// The temporary directory is made anew for each test and removed with its contents afterwards, so
// no test sees the file of another.
class AppDatabaseTest : public ::testing::Test {
protected:
  QString path() const { return dir.filePath("app_database.sqlite"); }

  // Writes a file the way an older version of the application left it.
  void writeFile(qint64 version, const QStringList& statements) {
    // The connection is closed when the function returns, so it holds no lock when AppDatabase
    // opens the file. The version is stored in the file itself and decides which migration steps
    // will run.
    SqlConnection c(path());
    for (const auto& sql : statements) c.execute(sql);
    c.setUserVersion(version);
  }

  // A plain connection for looking at the file after the database has closed it.
  std::unique_ptr<SqlConnection> inspect() { return std::make_unique<SqlConnection>(path()); }

  QTemporaryDir dir;
};

TEST_F(AppDatabaseTest, NewFileGetsAllTablesAtVersion20) {
  {
    // The inner scope closes the database before the file is inspected.
    AppDatabase db(path());
    // execute() gives the number of changed rows, which is 0 for a SELECT; the statement is here
    // to have the file opened and its tables created.
    EXPECT_EQ(await(db.execute("SELECT 1")), 0);
  }
  auto c = inspect();
  EXPECT_EQ(c->userVersion(), 20);
  // Sorting by rowid gives the order of creation, so tableNames() has to list the tables in the
  // order they are made. Names starting with "sqlite_" are SQLite's own, such as sqlite_sequence
  // for AUTOINCREMENT keys.
  EXPECT_EQ(texts(c->select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                            "ORDER BY rowid")),
            AppDatabase::tableNames());
  EXPECT_EQ(AppDatabase::tableNames(),
            (QStringList{"recent_dms", "organizations", "folders", "folder_items", "pinned_chats"}));
  EXPECT_EQ(c->columnNames("organizations"), kOrganizationColumns);
  EXPECT_EQ(c->columnNames("folders"), kFolderColumns);
  EXPECT_EQ(c->columnNames("folder_items"), (QStringList{"uuid", "folder_uuid", "organization_id", "chat_id"}));
  EXPECT_EQ(c->columnNames("pinned_chats"), (QStringList{"uuid", "folder_uuid", "order_index", "chat_id", "pinned_at",
                                                         "updated_at", "organization_id"}));
  EXPECT_EQ(c->columnNames("recent_dms"), (QStringList{"dm_id"}));
  EXPECT_TRUE(c->select("SELECT * FROM recent_dms").isEmpty());
}

TEST_F(AppDatabaseTest, UniqueKeysHoldAndForeignKeysAreNotEnforced) {
  AppDatabase db(path());
  await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('A', 'i', 'https://a')"));
  try {
    await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('B', 'i', 'https://a')"));
    FAIL() << "a second row with the same base_url was accepted";
  } catch (const SqlException& e) {
    EXPECT_EQ(e.code(), 19);  // SQLITE_CONSTRAINT
  }
  // Rows may name an organization or a folder that does not exist ...
  await(db.execute("INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f', 'F', 'all', -1)"));
  // Neither folder 'x' nor organization 7 exists, and the insert must still succeed.
  await(db.execute("INSERT INTO folder_items (uuid, folder_uuid, organization_id, chat_id) VALUES ('x_1', 'x', 7, 1)"));
  // ... and deleting an organization or a folder leaves the rows that name it.
  await(db.execute("INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('g', 'G', 'all', 1)"));
  await(db.execute("INSERT INTO folder_items (uuid, folder_uuid, organization_id, chat_id) VALUES ('g_1', 'g', 1, 1)"));
  // The organization inserted above has id 1 as the first row of a new table. The expected result
  // 1 is the number of deleted rows, not the id.
  EXPECT_EQ(await(db.execute("DELETE FROM organizations WHERE id = 1")), 1);
  EXPECT_EQ(await(db.execute("DELETE FROM folders WHERE uuid = 'g'")), 1);
  const auto items = await(db.select("SELECT uuid FROM folder_items ORDER BY uuid", {},
                                     [](const SqlRow& r) { return r.text(0); }));
  // Item "g_1" outlived both its folder and its organization, and "x_1" never had either. Code
  // that deletes a parent must therefore remove the dependent rows itself if they are to go.
  EXPECT_EQ(items, (QList<QString>{"g_1", "x_1"}));
}

// One old file, given by its version and the statements that build it, with what must be left of
// its content after the migration to version 20.
struct MigrationCase {
  qint64 version;
  QStringList statements;
  // False for a file from before the table existed: the table is then expected to be there but
  // empty.
  bool hasOrganizations;
  QString unread;       // unread_messages of every organization afterwards
  bool foldersKept;     // the folder mirrors survive
  bool limitsKept;      // meeting_url and max_stream_name_length survive
};

// Organizations 1..3, and id 4 given out once and deleted.
QStringList organizationRows(const QString& columns, const QString& extra) {
  // %1 takes the column list, %2 the four values shared by all versions and %3 the rest, which
  // must bring its own leading comma, as in ", 5". Passing all three to one arg() call replaces
  // them in a single pass, so a percent sign inside a value is not taken for a placeholder.
  const QString insert = QStringLiteral("INSERT INTO organizations (%1) VALUES (%2%3)");
  // Id 4 is inserted and deleted before id 3 goes in. AUTOINCREMENT remembers the highest id ever
  // used, so the counter stays at 4 while the highest remaining row is 3, and the next new row
  // must get 5. A migration that copied the rows but lost the counter would give out 4 again.
  return {insert.arg(columns, "1, 'One', '/icon1.png', 'https://one.example'", extra),
          insert.arg(columns, "2, 'Two', 'https://cdn.example/two.png', 'https://two.example'", extra),
          insert.arg(columns, "4, 'Gone', '', 'https://gone.example'", extra),
          "DELETE FROM organizations WHERE id = 4",
          insert.arg(columns, "3, 'Three', '', 'http://three.example:8080'", extra)};
}

std::vector<MigrationCase> migrationCases() {
  // This older folders table has no system_type or the other later columns. Its rows are not
  // carried over, so the cases that use it expect an empty folders table.
  const QString oldFolders =
      "CREATE TABLE folders (uuid TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL, organization_id INTEGER NOT NULL)";
  const QString oldFolderRow = "INSERT INTO folders (uuid, title, organization_id) VALUES ('f1', 'Work', 1)";
  const QString baseColumns =
      "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, icon TEXT NOT NULL, base_url TEXT NOT NULL";
  std::vector<MigrationCase> cases;

  // Before version 9 there was no organizations table.
  cases.push_back({8, {oldFolders, oldFolderRow}, false, "[]", false, false});

  QStringList v10{"CREATE TABLE organizations (" + baseColumns + ", UNIQUE(base_url))"};
  v10 += organizationRows("id, name, icon, base_url", "");
  cases.push_back({10, v10, true, "[]", false, false});

  // This version stored only a count. The count of 5 cannot be turned into message ids, so the
  // unread list is expected to start again as "[]".
  QStringList v14{"CREATE TABLE organizations (" + baseColumns +
                      ", unread_count INTEGER NOT NULL DEFAULT 0, UNIQUE(base_url))",
                  oldFolders, oldFolderRow};
  v14 += organizationRows("id, name, icon, base_url, unread_count", ", 5");
  cases.push_back({14, v14, true, "[]", false, false});

  // From this layout on, the ids themselves are stored, and "[7,8]" must come through unchanged.
  QStringList v16{"CREATE TABLE organizations (" + baseColumns +
                      ", unread_messages TEXT NOT NULL DEFAULT '[]', UNIQUE(base_url), UNIQUE(id))",
                  oldFolders, oldFolderRow};
  v16 += organizationRows("id, name, icon, base_url, unread_messages", ", '[7,8]'");
  cases.push_back({16, v16, true, "[7,8]", false, false});

  // The folder tables are built from the statements the application itself uses, so they already
  // have the expected columns and the folder row must survive. The extra index is there to show
  // that the step to version 20 does not lose it.
  QStringList v19{"CREATE TABLE organizations (" + baseColumns +
                      ", meeting_url TEXT NULL, unread_messages TEXT NOT NULL DEFAULT '[]', "
                      "max_stream_name_length INTEGER NULL, max_stream_description_length INTEGER NULL, "
                      "UNIQUE(base_url), UNIQUE(id))",
                  "CREATE INDEX organizations_by_name ON organizations (name)", FoldersTable::createStatement(),
                  FolderItemsTable::createStatement(), PinnedChatsTable::createStatement(),
                  "INSERT INTO folders (uuid, title, system_type, organization_id) VALUES ('f1', 'Work', 'created', 1)"};
  v19 += organizationRows("id, name, icon, base_url, unread_messages, meeting_url, max_stream_name_length",
                          ", '[7,8]', 'https://meet.example', 60");
  cases.push_back({19, v19, true, "[7,8]", true, true});
  return cases;
}

TEST_F(AppDatabaseTest, MigratesOlderFilesToVersion20KeepingOrganizations) {
  for (const auto& tc : migrationCases()) {
    SCOPED_TRACE(tc.version);
    // All cases use the same path, so the previous file has to go first; otherwise the CREATE
    // TABLE statements would meet tables that already exist.
    QFile::remove(path());
    writeFile(tc.version, tc.statements);
    {
      AppDatabase db(path());
      await(db.execute("SELECT 1"));
      if (tc.hasOrganizations) {
        // The counter survives the copies: id 4 is never given out again.
        await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('New', '', 'https://new.example')"));
      }
    }
    auto c = inspect();
    EXPECT_EQ(c->userVersion(), 20);
    EXPECT_EQ(c->columnNames("organizations"), kOrganizationColumns);
    EXPECT_EQ(c->columnNames("folders"), kFolderColumns);
    EXPECT_TRUE(c->tableExists("folder_items"));
    EXPECT_TRUE(c->tableExists("pinned_chats"));
    // The old table is renamed to this name while its rows are copied, and no trace of it may
    // remain.
    EXPECT_FALSE(c->tableExists("organizations_old"));

    const auto rows = c->select("SELECT id, name, icon, base_url, meeting_url, unread_messages, "
                                "max_stream_name_length, max_stream_description_length, emoji_server_url "
                                "FROM organizations ORDER BY id");
    if (!tc.hasOrganizations) {
      EXPECT_TRUE(rows.isEmpty());
    } else {
      // Three old organizations and the one added after the migration. ASSERT stops here on a
      // wrong count, because the rows are read by index below.
      ASSERT_EQ(rows.size(), 4);
      const QList<qint64> ids{1, 2, 3, 5};
      const QStringList names{"One", "Two", "Three", "New"};
      const QStringList urls{"https://one.example", "https://two.example", "http://three.example:8080",
                             "https://new.example"};
      // Covers only the three migrated rows. The new one was inserted without unread ids or
      // limits, so the expected values do not apply to it, and its id is checked separately.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].integer("id"), ids[i]);
        EXPECT_EQ(rows[i].text("name"), names[i]);
        EXPECT_EQ(rows[i].text("base_url"), urls[i]);
        EXPECT_EQ(rows[i].text("unread_messages"), tc.unread);
        // std::nullopt stands for NULL: files from before these columns existed must have no value
        // there, not an empty text or 0.
        EXPECT_EQ(rows[i].optText("meeting_url"),
                  tc.limitsKept ? std::optional<QString>("https://meet.example") : std::nullopt);
        EXPECT_EQ(rows[i].optInteger("max_stream_name_length"),
                  tc.limitsKept ? std::optional<qint64>(60) : std::nullopt);
        EXPECT_TRUE(rows[i].isNull("max_stream_description_length"));
        EXPECT_TRUE(rows[i].isNull("emoji_server_url"));
      }
      EXPECT_EQ(rows[1].text("icon"), "https://cdn.example/two.png");
      EXPECT_EQ(rows[3].integer("id"), 5);
    }
    EXPECT_EQ(c->select("SELECT * FROM folders").size(), tc.foldersKept ? 1 : 0);
    // Only the version 19 file was given this index.
    if (tc.version == 19) {
      EXPECT_TRUE(c->selectFirst("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'organizations_by_name'"));
    }
  }
}

// A file with a higher version than 20 is neither migrated nor reduced: its unknown column can
// still be read, and its version stays at 25.
TEST_F(AppDatabaseTest, NewerFileOpensUnchangedAndKeepsItsVersion) {
  writeFile(25, {"CREATE TABLE organizations (id INTEGER PRIMARY KEY, base_url TEXT, extra TEXT)",
                 "INSERT INTO organizations VALUES (1, 'https://x', 'kept')"});
  {
    AppDatabase db(path());
    const auto extra = await(db.selectFirst("SELECT extra FROM organizations", {}, [](const SqlRow& r) {
      return r.text(0);
    }));
    EXPECT_EQ(extra, "kept");
  }
  auto c = inspect();
  EXPECT_EQ(c->userVersion(), 25);
  // The missing folders table shows that no table creation ran on the newer file either.
  EXPECT_FALSE(c->tableExists("folders"));
}

TEST_F(AppDatabaseTest, FailedMigrationReachesTheQueryAndKeepsTheOldVersion) {
  // A left-over table makes the rename of the version-15 step fail.
  writeFile(14, {"CREATE TABLE organizations (id INTEGER PRIMARY KEY, name TEXT, icon TEXT, base_url TEXT)",
                 "INSERT INTO organizations VALUES (1, 'One', '', 'https://one.example')",
                 "CREATE TABLE organizations_old (x)"});
  {
    // Constructing the database does not throw even though the migration cannot succeed. The error
    // comes out of the awaited statement, so that is where callers have to handle it.
    AppDatabase db(path());
    EXPECT_THROW(await(db.execute("SELECT 1")), SqlException);
    // The next statement tries again and fails the same way.
    EXPECT_THROW(await(db.execute("SELECT 1")), SqlException);
  }
  auto c = inspect();
  // The version must stay at 14 and the rows must still be under the original table name. A
  // version raised after a half-done step would make the next opening skip work that was never
  // finished.
  EXPECT_EQ(c->userVersion(), 14);
  EXPECT_EQ(c->select("SELECT name FROM organizations").first().text(0), "One");
}

// A file that is not a database, an empty one, or one with damaged pages, is kept under a dated
// name and replaced by a fresh one; the database says so once. The file is the user's only.
TEST_F(AppDatabaseTest, DamagedFileIsKeptAsideAndAFreshOneStarts) {
  // Each damage function returns nothing, as ASSERT_TRUE requires, and a failed ASSERT leaves only
  // that function, not the whole test.
  const struct {
    const char* name;
    std::function<void(const QString&)> damage;
  } cases[] = {
      {"not a database", [](const QString& file) {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // 8192 bytes of "x" have no SQLite header, so the file is not recognised as a database at
         // all.
         f.write(QByteArray(8192, 'x'));
       }},
      // Truncated to nothing: every organization is gone, as with a damaged one.
      {"empty", [](const QString& file) {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       }},
      {"damaged pages", [](const QString& file) {
         {
           SqlConnection c(file);
           c.execute("CREATE TABLE big (v TEXT)");
           // 200 rows of 500 characters make about 100,000 bytes, far more than the area
           // overwritten below, so the damage hits pages that are in use. The connection is closed
           // by its scope before the raw write starts.
           for (int i = 0; i < 200; ++i) c.execute("INSERT INTO big VALUES (?)", {QString(500, QChar('a' + i % 26))});
           c.execute("CREATE INDEX big_v ON big (v)");
         }
         QFile f(file);
         // ReadWrite keeps the existing content, whereas WriteOnly would empty the file and turn
         // this into the previous case.
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         // Overwrites 16384 bytes starting at byte 12288. The header at the start stays intact, so
         // the file still looks like a database and the damage shows only deeper inside.
         f.seek(4096 * 3);
         f.write(QByteArray(4096 * 4, '\xff'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the set-aside files of the earlier cases out of the way.
    QTemporaryDir folder;
    const QString file = folder.filePath("app_database.sqlite");
    c.damage(file);
    AppDatabase db(file);
    // The spy has to be in place before the first statement, since a signal sent earlier would not
    // be recorded.
    QSignalSpy told(&db, &SqlDatabase::damagedFileMovedAside);
    // The insert must work at once on the replacement file, which shows that its tables were
    // created; the caller of the statement sees no error.
    EXPECT_EQ(await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('A', '', 'https://a')")), 1);
    ASSERT_EQ(told.size(), 1);
    const QString kept = told.first().first().toString();
    EXPECT_EQ(db.movedAside(), kept);
    // Only the beginning of the name is fixed; the part after it varies, so it is not compared.
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("app_database.sqlite.corrupt-")) << kept.toStdString();
    EXPECT_TRUE(QFileInfo::exists(kept));
    await(db.execute("SELECT 1"));
    // Delivers signals that may still be queued, so that a second report would be counted before
    // the size is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    // The mask leaves just the group and other bits, and none may be set: the fresh file is open
    // to its owner alone.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                          QFileDevice::WriteOther),
              QFileDevice::Permissions());
  }
}

// A second connection holding a write lock briefly is waited out, not failed.
TEST_F(AppDatabaseTest, WaitsOutAnotherConnectionsLock) {
  AppDatabase db(path());
  // Opens the file and creates the tables before the lock is taken, so the insert below is the
  // only thing that has to wait.
  await(db.execute("SELECT 1"));
  auto other = inspect();
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for its first write and block
  // nobody yet.
  other->execute("BEGIN IMMEDIATE");
  // The timer fires only while this thread runs its event loop, so the commit depends on await()
  // keeping the loop going during the insert.
  QTimer::singleShot(300, [&] { other->execute("COMMIT"); });
  EXPECT_EQ(await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('B', '', 'https://b')")), 1);
}

// A watched query started while another connection holds the file (another program at
// start) keeps asking, and delivers once the lock goes, rather than failing for good.
TEST_F(AppDatabaseTest, AWatchOutlastsAnotherConnectionsLock) {
  {
    AppDatabase db(path());
    await(db.execute("INSERT INTO organizations (name, icon, base_url) VALUES ('Kept', '', 'https://kept')"));
  }
  auto other = inspect();
  // The lock is taken before the second AppDatabase is made, so even its opening meets a locked
  // file. Outside WAL mode EXCLUSIVE keeps readers out as well, which IMMEDIATE would not.
  other->execute("BEGIN EXCLUSIVE");
  AppDatabase db(path());
  // The optional tells "nothing delivered yet" from a delivered empty list. Both variables are
  // declared before the subscription and so outlive it, which matters because its callbacks hold
  // references to them.
  std::optional<QStringList> names;
  bool failed = false;
  auto subscription = db.watch("SELECT name FROM organizations", {}, [](const SqlRow& r) { return r.text(0); })
                          .listen([&](QStringList rows) { names = rows; }, [&](std::exception_ptr) { failed = true; });
  // Past SQLite's own wait for the lock.
  QTimer::singleShot(SqlConnection::kBusyTimeoutMs + 1500, [&] { other->execute("COMMIT"); });
  // Stops on a delivery or on an error, so a watch that gives up ends the test without using the
  // full 30 seconds.
  EXPECT_TRUE(testing_support::waitUntil([&] { return names.has_value() || failed; }, std::chrono::seconds(30)));
  EXPECT_FALSE(failed);
  EXPECT_EQ(names, std::optional<QStringList>(QStringList{"Kept"}));
}

TEST(UnreadMessagesConverterTest, ReadsLenientlyAndWritesCompactJson) {
  // Text that is not a JSON array gives an empty set, without an error. Inside an array, text and
  // null are skipped, fractions are cut towards zero (1.9 becomes 1, -2.7 becomes -2) and the
  // repeated 3 is kept once, in its first position. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so ids must be read as integers to come back exactly.
  const struct {
    const char* text;
    QList<qint64> ids;
  } reads[] = {
      {"", {}},
      {"{}", {}},
      {"5", {}},
      {"null", {}},
      {"\"[1]\"", {}},
      {"not json", {}},
      {"[]", {}},
      {"[3, 3, 1.9, \"x\", null, -2.7]", {3, 1, -2}},
      {"[9007199254740993]", {9007199254740993LL}},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(UnreadMessagesConverter::fromSql(QString::fromUtf8(r.text)).toList(), r.ids);
  }
  EXPECT_EQ(UnreadMessagesConverter::toSql({}), "[]");
  // The ids are written in the order given, not sorted, and without blanks.
  EXPECT_EQ(UnreadMessagesConverter::toSql({7, 5}), "[7,5]");
}

}  // namespace
