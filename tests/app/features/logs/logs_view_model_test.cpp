// The log screen's actions: the connection snapshot and the copy in Downloads.

#include "features/logs/logs_cubit.h"
#include "features/logs/logs_view_model.h"
#include "services/logging/app_logger.h"

#include "app/services/real_time/real_time_harness.h"
#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

using testing_support::await;
using testing_support::DevServerTest;
using testing_support::waitUntil;

namespace {

// Sets an environment variable for one scope; unset when the value is null.
class ScopedEnv {
 public:
  // The old state is read in the initializers, before the body changes anything. had_ is kept
  // apart because qgetenv() gives an empty value both for an unset variable and for an empty one.
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull()) qunsetenv(name); else qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_); else qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the tests pass string
  // literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Walks the roles from BaseUrlRole to IsActiveRole as numbers, so it depends on their being
// consecutive in the enum. The activity text comes last, which the test below relies on.
QStringList lines(LogConnectionsModel& model, int row) {
  QStringList out;
  for (int role = LogConnectionsModel::BaseUrlRole; role <= LogConnectionsModel::IsActiveRole; ++role) {
    out.append(model.data(model.index(row), role).toString());
  }
  return out;
}

class LogsViewModelTest : public DevServerTest {};

TEST_F(LogsViewModelTest, ConnectionButtonsLeaveTheSnapshotAsItWas) {
  real_time_testing::Harness harness;
  // The organization is added before init(), which then brings up its one connection.
  const qint64 orgId = harness.addOrganization(server().baseUrl(), server().user());
  auto service = harness.service();
  await(service->init());
  ASSERT_EQ(service->connections().size(), 1);

  LogsViewModel screen;
  // The log service is left null, as the connection buttons need only the second argument.
  screen.setServices(nullptr, service);
  auto& model = *screen.connections();
  EXPECT_EQ(model.rowCount(), 0) << "empty until asked";
  screen.getConnections();
  ASSERT_EQ(model.rowCount(), 1);
  const auto connection = service->connections().first();
  const QStringList shown = lines(model, 0);
  EXPECT_EQ(shown, (QStringList{"Base url: " + server().baseUrl(), "org id: " + QString::number(orgId),
                                "lastEventId: " + QString::number(connection->lastEventId()),
                                "queueId: " + connection->queueId().value_or("?"), "isActive: true"}));

  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // Counts the DELETE requests that reached the server; each comparison adds 0 or 1.
  const auto deletes = [&] {
    int count = 0;
    for (const auto& request : server().requests()) count += request.toObject()["method"].toString() == "DELETE";
    return count;
  };
  screen.disconnectAt(0);
  // Waits for both signs, since the connection turning inactive and the server seeing the request
  // need not happen at the same moment.
  ASSERT_TRUE(waitUntil([&] { return !connection->isActive() && deletes() == 1; }));
  screen.deleteAt(0);
  // Lets pending events run first, so that a late change to the model would be caught by the
  // comparison below.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(lines(model, 0), shown) << "the old texts stay until the next snapshot";
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(service->connections().size(), 1) << "deleting stops the connection but keeps it listed";

  screen.getConnections();
  ASSERT_EQ(model.rowCount(), 1);
  // A new snapshot reads the state again, and the stopped connection is still listed, now as
  // inactive.
  EXPECT_EQ(lines(model, 0).last(), "isActive: false");
}

// A screen with a real log file in a temporary folder, and a list of the messages it shows.
struct ScreenWithLogFile {
  ScreenWithLogFile() {
    logger = std::make_shared<AppLogger>();
    cubit = std::make_shared<LogsCubit>(logger, buildLogFileWriter(files.filePath("support")));
    screen.setServices(cubit, nullptr);
    // Waits until the file has been prepared, so the tests start with a log file in place.
    await(cubit->getLogFilePath());
    QObject::connect(&screen, &LogsViewModel::snackBar, [this](const QString& text) { snackBars.append(text); });
  }
  QTemporaryDir files;
  std::shared_ptr<AppLogger> logger;
  std::shared_ptr<LogsCubit> cubit;
  LogsViewModel screen;
  QStringList snackBars;
};

TEST(LogsDownloadTest, SavesTwiceOverTheEarlierCopyReadableByTheOwnerOnly) {
  ScreenWithLogFile s;
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkdir("Downloads"));
  // Points HOME at a temporary folder, so the copy does not land in the real Downloads. With the
  // platform's answer empty, the folder has to be found through HOME.
  ScopedEnv homeEnv("HOME", home.path().toUtf8());
  s.screen.setPlatformDownloadsDir([] { return QString(); });
  const QString target = home.filePath("Downloads/tavrel_logs");

  LogEntry first{LogKeys::httpRequest, {}, "https://h.test/first"};
  s.logger->log(first);
  // The copy is made from the file on disk, so the record has to be written out before saving.
  s.cubit->writer().flush();
  await(s.screen.saveLogsToDownloadsTask());
  EXPECT_EQ(s.snackBars, QStringList{"Logs saved: " + target});

  s.logger->log(LogEntry{LogKeys::httpRequest, {}, "https://h.test/second"});
  s.cubit->writer().flush();
  await(s.screen.saveLogsToDownloadsTask());
  QFile copy(target);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  const QByteArray text = copy.readAll();
  // The log file still holds the first record, so the second copy has both. The folder listing
  // below shows that it replaced the earlier copy instead of standing next to it.
  EXPECT_TRUE(text.contains("https://h.test/first") && text.contains("https://h.test/second"));
  // Masks out the group and other bits; none of them may be set.
  EXPECT_EQ(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                  QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_EQ(QDir(home.filePath("Downloads")).entryList(QDir::Files), QStringList{"tavrel_logs"}) << "no temporary left";
}

TEST(LogsDownloadTest, ReportsEachMissingPiece) {
  ScreenWithLogFile s;
  QTemporaryDir profile;
  {
    // HOME unset, UserProfile without a Downloads folder, no platform folder.
    ScopedEnv home("HOME", QByteArray());
    // With HOME unset, UserProfile is the remaining place to look. It gives nothing until its
    // Downloads folder exists, and resolves to that folder right after it is made.
    ScopedEnv userProfile("UserProfile", profile.path().toUtf8());
    s.screen.setPlatformDownloadsDir([] { return QString(); });
    EXPECT_EQ(s.screen.resolveDownloadsDir(), QString());
    await(s.screen.saveLogsToDownloadsTask());
    ASSERT_TRUE(QDir(profile.path()).mkdir("Downloads"));
    EXPECT_EQ(s.screen.resolveDownloadsDir(), profile.filePath("Downloads"));
  }
  // One message, from the save. The two direct calls to resolveDownloadsDir() report nothing
  // themselves.
  EXPECT_EQ(s.snackBars, QStringList{"Could not find the system downloads folder"});

  // The file went away: both export actions say so.
  s.snackBars.clear();
  ASSERT_TRUE(QFile::remove(*await(s.cubit->getLogFilePath())));
  await(s.screen.saveLogsToDownloadsTask());
  await(s.screen.showShareLogsSheetTask());
  // The sheet stays closed when there is no file to share.
  EXPECT_FALSE(s.screen.shareSheetOpen());
  EXPECT_EQ(s.snackBars, (QStringList{"The log file was not found", "The log file was not found"}));

  // No file could be prepared at all.
  LogsViewModel withoutLog;
  QStringList said;
  QObject::connect(&withoutLog, &LogsViewModel::snackBar, [&](const QString& text) { said.append(text); });
  // setServices() was not called on this screen, so there is no log service to ask, which gives a
  // different message from a deleted file.
  await(withoutLog.saveLogsToDownloadsTask());
  EXPECT_EQ(said, QStringList{"The log file is unavailable"});
}

TEST(LogsShareTest, OpensTheFolderOrReportsTheFailureAndClosesTheSheet) {
  ScreenWithLogFile s;
  QList<QUrl> opened;
  for (bool works : {true, false}) {
    // The flag is captured by value, because the screen keeps the opener beyond this round of the
    // loop; the list is shared by reference.
    s.screen.setFolderOpener([&, works](const QUrl& url) { opened.append(url); return works; });
    await(s.screen.showShareLogsSheetTask());
    ASSERT_TRUE(s.screen.shareSheetOpen());
    // Read while the sheet is open, because shareLogs() closes it in both rounds.
    const QString path = s.screen.shareSheetPath();
    s.screen.shareLogs();
    EXPECT_FALSE(s.screen.shareSheetOpen());
    // The folder is opened, not the file: for "/x/support/tavrel_logs" the address is
    // "/x/support".
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  }
  // Two rounds leave one message: the successful one says nothing and the failed one reports.
  EXPECT_EQ(s.snackBars, QStringList{"Could not send the log file"});
}

}  // namespace
