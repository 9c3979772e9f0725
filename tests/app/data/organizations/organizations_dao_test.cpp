/*
 * Runs OrganizationsDao against a SQLite file in a temporary directory and checks what each write
 * leaves in the stored row. Inserts act as insert-or-refresh keyed on the base URL, so many checks
 * compare the returned id with an earlier one. Lookups and updates then work by id or by URL, and
 * missing rows show up as nullopt or as a count of 0. Each test gets its own fixture object, hence
 * an empty database.
 */
#include "data/organizations/dao/organizations_dao.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using testing_support::await;

namespace {

// Members are built in declaration order and destroyed in reverse: the directory must exist before
// the database opens its file in it, and must outlast it.
class OrganizationsDaoTest : public ::testing::Test {
protected:
  // Gives the id of the row for this URL. If the URL is already stored, that row is refreshed, so
  // its name becomes "Org" unless one is passed.
  qint64 add(const QString& baseUrl, const QString& name = "Org") {
    return await(dao.insertOrganization(name, "/icon.png", baseUrl, {}));
  }
  // Throws when the row is missing, which fails the test instead of dereferencing an empty
  // optional.
  Organization row(qint64 id) {
    auto found = await(dao.getOrganizationById(id));
    if (!found) throw std::runtime_error("no row");
    return *found;
  }

  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app_database.sqlite"));
  OrganizationsDao dao{db};
};

TEST_F(OrganizationsDaoTest, InsertRefreshesTheRowStoredUnderTheSameBaseUrl) {
  const qint64 id = await(dao.insertOrganization("Old", "/old.png", "https://chat.example.com", {5, 6}));
  await(dao.updateMeetingUrl(QString("https://meet.example.com"), id));
  await(dao.updateEmojiServerUrl(QString("https://emoji.example.com/list"), id));
  // The description limit comes before the name limit: 1000 is for descriptions, 60 for names.
  await(dao.updateStreamSettings(id, 1000, 60));

  // The trailing "/" is dropped before the match, so this hits the first row and returns its id.
  EXPECT_EQ(await(dao.insertOrganization("New", "/new.png", "https://chat.example.com/", {9})), id);
  const Organization refreshed = row(id);
  EXPECT_EQ(refreshed.name, "New");
  EXPECT_EQ(refreshed.icon, "/new.png");
  EXPECT_EQ(refreshed.baseUrl, "https://chat.example.com");
  // The unread ids are replaced, not merged: {5, 6} becomes {9}.
  EXPECT_EQ(refreshed.unreadMessages, OrderedIdSet({9}));
  // A refresh keeps the two URLs written by separate updates but clears both stream limits.
  EXPECT_EQ(refreshed.meetingUrl, "https://meet.example.com");
  EXPECT_EQ(refreshed.emojiServerUrl, "https://emoji.example.com/list");
  EXPECT_EQ(refreshed.maxStreamNameLength, std::nullopt);
  EXPECT_EQ(refreshed.maxStreamDescriptionLength, std::nullopt);

  // Only one "/" goes: two make another row, stored with one.
  const qint64 other = add("https://chat.example.com//");
  EXPECT_NE(other, id);
  EXPECT_EQ(row(other).baseUrl, "https://chat.example.com/");
  EXPECT_EQ(await(dao.getAllOrganizations()).size(), 2);

  // Ids are never given out twice.
  EXPECT_EQ(await(dao.deleteOrganizationById(other)), 1);
  // The result counts deleted rows, so repeating the delete gives 0 and is no error.
  EXPECT_EQ(await(dao.deleteOrganizationById(other)), 0);
  // The deleted row had the highest id. SQLite would hand that id out again for a plain rowid key,
  // so a strictly greater id shows it is retired.
  EXPECT_GT(add("https://third.example"), other);
  EXPECT_EQ(await(dao.getOrganizationById(other)), std::nullopt);
}

// The same server written with other letter cases in its scheme or host is the row
// already stored, which keeps its spelling (its credentials are filed under it); a
// path in other letters, or another scheme, is another address.
TEST_F(OrganizationsDaoTest, ALinkDifferingOnlyInLetterCaseRefreshesTheStoredRow) {
  const qint64 id = add("https://chat.example.com/team");
  const struct {
    const char* url;
    bool same;
  } cases[] = {
      {"HTTPS://CHAT.EXAMPLE.COM/team", true},
      {"https://Chat.Example.com/team/", true},
      {"https://chat.example.com/Team", false},
      {"http://chat.example.com/team", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.url);
    const qint64 got = add(tc.url, "Renamed");
    if (tc.same) {
      EXPECT_EQ(got, id);
    } else {
      EXPECT_NE(got, id);
      // Removes the extra row, so that later cases meet only the original one and the final count
      // can be 1.
      await(dao.deleteOrganizationById(got));
    }
  }
  EXPECT_EQ(row(id).baseUrl, "https://chat.example.com/team");
  EXPECT_EQ(row(id).name, "Renamed");
  EXPECT_EQ(await(dao.getAllOrganizations()).size(), 1);
}

TEST_F(OrganizationsDaoTest, LooksUpByStoredAndByComparableUrl) {
  const qint64 chat = add("https://chat.example.com");
  const qint64 local = add("http://localhost:9991/");
  const qint64 plainHttp = add("http://plain.example");

  // The first lookup compares text after dropping a trailing "/", so letter case matters. The
  // second reduces the link to scheme, host and port: "  chat.example.com/  " is trimmed, taken as
  // https and matches, and port 443 equals no port, while 8443 or http finds nothing.
  const struct {
    const char* url;
    std::optional<qint64> byBaseUrl;
    std::optional<qint64> byComparableUrl;
  } cases[] = {
      {"https://chat.example.com", chat, chat},
      {"https://chat.example.com/", chat, chat},
      {"HTTPS://CHAT.EXAMPLE.COM", std::nullopt, chat},
      {"chat.example.com", std::nullopt, chat},
      {"  chat.example.com/  ", std::nullopt, chat},
      {"https://chat.example.com:443", std::nullopt, chat},
      {"https://chat.example.com/some/path?x=1", std::nullopt, chat},
      {"https://user@chat.example.com", std::nullopt, chat},
      {"http://chat.example.com", std::nullopt, std::nullopt},
      {"https://chat.example.com:8443", std::nullopt, std::nullopt},
      {"http://localhost:9991", local, local},
      {"localhost:9991", std::nullopt, std::nullopt},  // taken as https
      {"http://LOCALHOST:9991/api", std::nullopt, local},
      {"http://plain.example:80", std::nullopt, plainHttp},
      {"plain.example", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"https://other.example", std::nullopt, std::nullopt},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.url);
    EXPECT_EQ(await(dao.getOrganizationIdByBaseUrl(tc.url)), tc.byBaseUrl);
    EXPECT_EQ(await(dao.getOrganizationIdByComparableUrl(tc.url)), tc.byComparableUrl);
  }
}

TEST_F(OrganizationsDaoTest, UpdatesWriteOnlyTheirColumns) {
  const qint64 id = add("https://chat.example.com");
  await(dao.updateMeetingUrl(QString("https://meet"), id));
  EXPECT_EQ(await(dao.updateStreamSettings(id, std::nullopt, 60)), 1);
  Organization r = row(id);
  EXPECT_EQ(r.maxStreamNameLength, 60);
  EXPECT_EQ(r.maxStreamDescriptionLength, std::nullopt);
  EXPECT_EQ(r.meetingUrl, "https://meet");

  // Passing nullopt writes null into the column; it does not mean "leave as is".
  EXPECT_EQ(await(dao.updateMeetingUrl(std::nullopt, id)), 1);
  r = row(id);
  EXPECT_EQ(r.meetingUrl, std::nullopt);
  EXPECT_EQ(r.maxStreamNameLength, 60);
  EXPECT_EQ(r.name, "Org");

  // An unknown id changes 0 rows; updates neither throw nor create a row.
  EXPECT_EQ(await(dao.updateMeetingUrl(QString("x"), 999)), 0);
  EXPECT_EQ(await(dao.updateEmojiServerUrl(QString("x"), 999)), 0);
  EXPECT_EQ(await(dao.updateStreamSettings(999, 1, 1)), 0);
}

TEST_F(OrganizationsDaoTest, InsertWithoutARequiredColumnIsRefused) {
  OrganizationsCompanion incomplete;
  incomplete.name = QString("No icon");
  incomplete.baseUrl = QString("https://x");
  try {
    // Goes to the connection directly, because the DAO's insert takes the icon as an argument and
    // could not leave it out.
    await(db->run([incomplete](SqlConnection& c) { return c.insert(incomplete); }));
    FAIL() << "insert accepted";
  } catch (const InvalidDataException& e) {
    EXPECT_EQ(e.field(), "icon");
  }
  EXPECT_TRUE(await(dao.getAllOrganizations()).isEmpty());
}

TEST_F(OrganizationsDaoTest, WatchEmitsTheListNowAndAfterEveryWrite) {
  QList<QList<QString>> seen;
  // The callback writes to seen by reference, so seen is declared first and outlives sub.
  auto sub = dao.watchAllOrganizations().listen([&](QList<Organization> rows) {
    QList<QString> names;
    for (const auto& r : rows) names.append(r.name);
    seen.append(names);
  });
  // Lists arrive asynchronously. Waiting for each one before the next write ties every emission to
  // a single write.
  ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 1; }));
  const qint64 id = add("https://a.example", "A");
  ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 2; }));
  // The names do not change here, yet a third list is expected: a write emits even when the
  // observed names stay equal.
  await(dao.updateEmojiServerUrl(QString("https://e"), id));
  ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 3; }));
  await(dao.deleteOrganizationById(id));
  ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (QList<QList<QString>>{{}, {"A"}, {"A"}, {}}));
}

}  // namespace
