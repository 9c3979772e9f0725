// The log file: record shapes, secrets, order, and the file's access rights.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "features/logs/log_console_model.h"
#include "features/logs/logs_cubit.h"
#include "services/logging/app_logger.h"
#include "services/logging/http_log_sink.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "app/services/real_time/real_time_harness.h"
#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include "support/test_paths.h"

using testing_support::await;
using testing_support::DevServerTest;
using testing_support::waitUntil;

namespace {

// Runs records through the logger and the log service into a real file, then reads the file back.
// LogFixture ties the parts together: the logger takes entries, the cubit passes them to its
// writer, and written() flushes the writer before reading, so that waiting records are included.
// The tests compare the file with the history and the console, check rotation, order, a deleted
// file, a folder that can't be made and a closed service, and finally search the log of a real
// sign-in for secrets.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The access rights a log file must have: read and write for the owner and nothing for group or
// others, which is mode 0600.
QFileDevice::Permissions ownerOnly() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }
QFileDevice::Permissions permissionsOf(const QString& path) {
  // ReadUser/WriteUser mirror the owner bits for the owner; compare the owner, group and other bits only.
  return QFile(path).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// A logger and the log service writing into a temporary folder.
struct LogFixture {
  // A missing path becomes an empty string, which a test can assert on. Waiting for the path also
  // means that the file has been prepared before the first record.
  explicit LogFixture(AppLogger::Clock clock = {}) : logger(std::make_shared<AppLogger>(std::move(clock))) {
    cubit = std::make_shared<LogsCubit>(logger, buildLogFileWriter(dir.path()));
    path = await(cubit->getLogFilePath()).value_or(QString());
  }
  // Records may still be waiting in the writer, so a read without the flush could miss the latest
  // ones.
  QByteArray written() {
    cubit->writer().flush();
    return readAll(path);
  }

  // Declared first, so the folder exists before the cubit is built and is removed after the
  // fixture has let go of the cubit.
  QTemporaryDir dir;
  std::shared_ptr<AppLogger> logger;
  std::shared_ptr<LogsCubit> cubit;
  QString path;
};

// The default is Undefined, which stands for no response at all and is different from a JSON null.
LogEntry entry(const QString& key, const QString& message, QJsonValue response = QJsonValue(QJsonValue::Undefined)) {
  LogEntry e;
  e.key = key;
  e.message = message;
  e.responseData = std::move(response);
  return e;
}

TEST(LogsCubitTest, WritesEveryRecordShapeAsTheGoldenFile) {
  // A fixed clock keeps the times equal to the golden file. The single digits and the 42
  // milliseconds show whether numbers are padded with zeros.
  LogFixture log([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 42)); });
  ASSERT_FALSE(log.path.isEmpty());
  EXPECT_TRUE(log.path.endsWith("/tavrel_logs"));
  EXPECT_EQ(permissionsOf(log.path), ownerOnly());

  const QString uri = "https://chat.example.test/api/v1/messages?anchor=newest&num_before=2";
  log.logger->log(entry(LogKeys::httpRequest, uri));
  // One body covers the nested object, the fraction, the empty object, the empty array, and text
  // with quotes and a line break.
  log.logger->log(entry(LogKeys::httpResponse, uri,
                        QJsonObject{{"result", "success"}, {"messages", QJsonArray{QJsonObject{{"id", 7}}, 2.5}},
                                    {"empty", QJsonObject()}, {"none", QJsonArray()}, {"text", "a \"quoted\"\nline"}}));
  log.logger->log(entry(LogKeys::httpResponse, "https://chat.example.test/robots.txt", QString("User-agent: *\nDisallow: /")));
  // A response without a body, next to the plain text one above, which is not JSON.
  log.logger->log(entry(LogKeys::httpResponse, "https://chat.example.test/api/v1/users/me/presence"));
  log.logger->log(entry(LogKeys::httpError, "https://chat.example.test/api/v1/register"));
  // The arguments hold a link with a user name, password and key, and 5 MB of raw bytes; the
  // golden file fixes what is written for them.
  log.logger->logRoute(true, "/conversation",
                       QVariantMap{{"chatId", 12},
                                   {"link", QUrl("https://user:pw@chat.example.test/x?api_key=SECRET&a=1")},
                                   {"image", QByteArray(5'000'000, 'x')}});
  log.logger->logRoute(false, "/logs");
  log.logger->log(entry(LogKeys::route, " \t\n  "));
  log.logger->log(entry("debug", "not one of the four kinds"));
  log.logger->log(entry(LogKeys::httpRequest, "two\n  words"));

  QFile golden(testing_support::sourceDir() + "/tests/app/features/logs/golden/log_records.txt");
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  // Both sides are compared as raw bytes, so a changed space or line ending fails too.
  EXPECT_EQ(log.written().toStdString(), golden.readAll().toStdString());
  // Ten calls were made, eight to log() and two to logRoute(), and the history has to count each
  // of them.
  EXPECT_EQ(log.logger->history().size(), 10u) << "the history keeps what the file leaves out";
}

// Of a page of messages the history and the file keep only the start of its text, and
// the console shows exactly what it showed from the whole answer.
TEST(LogsCubitTest, HistoryAndFileKeepTheStartOfALongAnswer) {
  LogFixture log;
  QJsonArray messages;
  for (int i = 0; i < 2'000; ++i) messages.append(QJsonObject{{"id", i}, {"content", QString("<p>message %1</p>").arg(i)}});
  const QJsonObject page{{"result", "success"}, {"messages", messages}};
  const QString full = LogsCubit::stringifyBody(page);
  // Guards the test itself: if the answer were not longer than the limit, nothing would be cut and
  // the checks below would prove nothing.
  ASSERT_GT(full.size(), AppLogger::kKeptResponseLength);
  const QString small = QStringLiteral("short answer");
  log.logger->log(entry(LogKeys::httpResponse, "https://h.test/api/v1/messages", page));
  log.logger->log(entry(LogKeys::httpResponse, "https://h.test/robots.txt", small));

  const QByteArray written = log.written();
  // The cut text is followed by an ellipsis on a line of its own and then the closing dash. The
  // short answer further down has no ellipsis.
  EXPECT_TRUE(written.contains("response: " + full.left(AppLogger::kKeptResponseLength).toUtf8() + "\n…\n-"));
  // Looks for the 100 characters right after the cut, which must not have reached the file.
  EXPECT_FALSE(written.contains(full.mid(AppLogger::kKeptResponseLength, 100).toUtf8()));
  EXPECT_TRUE(written.contains("response: short answer\n-"));
  const auto& history = log.logger->history();
  ASSERT_EQ(history.size(), 2u);
  // The history holds the shortened text as a string, not the JSON object that was logged.
  EXPECT_EQ(history[0]->responseData.toString(), full.left(AppLogger::kKeptResponseLength));
  EXPECT_EQ(history[1]->responseData.toString(), small) << "a short answer is kept as it came";

  LogConsoleModel console;
  console.setLogger(log.logger);
  ASSERT_EQ(console.rowCount(), 2);
  // The console is attached after logging, so it can work only from the shortened history. This
  // holds as long as kDetailsLimit is no larger than kKeptResponseLength.
  EXPECT_EQ(console.data(console.index(0), LogConsoleModel::DetailsRole).toString(),
            full.left(LogConsoleModel::kDetailsLimit) + QStringLiteral("\n…"));
  EXPECT_EQ(console.data(console.index(1), LogConsoleModel::DetailsRole).toString(), small);
}

// A 2 MB message body adds a few kilobytes; a full file moves aside once, so the logs
// stay within two files of the cap, each readable by its owner only.
TEST(LogsCubitTest, StaysLeanAndRotatesAtTheCap) {
  QTemporaryDir dir;
  auto logger = std::make_shared<AppLogger>();
  // A cap of 65,536 bytes is passed in so that a few thousand short records can reach it.
  constexpr qint64 cap = 64 * 1024;
  LogsCubit cubit(logger, buildLogFileWriter(dir.path(), cap));
  const QString path = await(cubit.getLogFilePath()).value_or(QString());
  ASSERT_FALSE(path.isEmpty());
  // The text has 25 characters and takes 27 bytes in UTF-8, since two letters need two bytes each.
  // Repeated 80,659 times it comes to about 2.18 million bytes.
  const QString body = QStringLiteral("<p>\"big\" ünïcode body</p>").repeated(2 * 1024 * 1024 / 26);
  logger->log(entry(LogKeys::httpResponse, "https://h.test/api/v1/messages",
                    QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", 1}, {"content", body}}}}}));
  cubit.writer().flush();
  EXPECT_LT(QFileInfo(path).size(), 16 * 1024);

  for (int i = 0; i < 2'000; ++i) logger->log(entry(LogKeys::httpRequest, QString("https://h.test/%1").arg(i)));
  cubit.writer().flush();
  const QString older = path + ".1";
  ASSERT_TRUE(QFileInfo::exists(older));
  // The extra 1,024 bytes leave room for a record that carries the file past the cap.
  EXPECT_LE(QFileInfo(path).size(), cap + 1024);
  EXPECT_LE(QFileInfo(older).size(), cap + 1024);
  // The older file is at least as large as the cap, so it was moved aside when full and not
  // before.
  EXPECT_GE(QFileInfo(older).size(), cap);
  EXPECT_EQ(permissionsOf(older), ownerOnly());
  EXPECT_EQ(permissionsOf(path), ownerOnly());
  // Exactly two files: the current one and ".1", with no further generation and no leftovers.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  // The newest record is in the current file, the ones before it in the older one.
  EXPECT_TRUE(readAll(path).contains("https://h.test/1999\n"));
  EXPECT_FALSE(readAll(older).contains("https://h.test/1999\n"));
}

TEST(LogsCubitTest, KeepsArrivalOrderAndCreatesADeletedFileAgain) {
  LogFixture log;
  constexpr int count = 10'000;
  for (int i = 0; i < count; ++i) log.logger->log(entry(LogKeys::httpRequest, QString("https://h.test/%1").arg(i)));
  const QList<QByteArray> lines = log.written().split('\n');
  QList<int> numbers;
  for (const QByteArray& line : lines) {
    if (line.startsWith("http-request")) numbers.append(line.mid(line.lastIndexOf('/') + 1).toInt());
  }
  // The count is asserted first, so that the loop below stays within the list.
  ASSERT_EQ(numbers.size(), count);
  for (int i = 0; i < count; ++i) ASSERT_EQ(numbers[i], i);

  ASSERT_TRUE(QFile::remove(log.path));
  log.logger->log(entry(LogKeys::route, "Open route named /logs"));
  // The text begins with the new record, so the file was made afresh and none of the 10,000
  // earlier records came back.
  EXPECT_TRUE(log.written().startsWith("route | "));
  EXPECT_EQ(permissionsOf(log.path), ownerOnly());
}

TEST(LogsCubitTest, WithoutAFileNothingIsWrittenAndThePathIsAbsent) {
  QTemporaryDir dir;
  // An ordinary file stands where a folder is needed, so creating "logs" below it fails whatever
  // rights the user has.
  QFile blocker(dir.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto logger = std::make_shared<AppLogger>();
  LogsCubit cubit(logger, buildLogFileWriter(dir.filePath("not-a-folder/logs")));
  // The path is absent rather than empty. Logging and flushing afterwards must still do no harm,
  // and the service counts as initialized.
  EXPECT_EQ(await(cubit.getLogFilePath()), std::nullopt);
  logger->log(entry(LogKeys::httpRequest, "https://h.test/"));
  cubit.writer().flush();
  EXPECT_TRUE(cubit.isInitialized());
}

TEST(LogsCubitTest, ClosedServiceWritesNoMore) {
  LogFixture log;
  log.logger->log(entry(LogKeys::httpRequest, "https://h.test/1"));
  log.cubit->close();
  log.logger->log(entry(LogKeys::httpRequest, "https://h.test/2"));
  // Flushing after close() still has to work, and the record from before it must be kept.
  const QByteArray text = log.written();
  EXPECT_TRUE(text.contains("https://h.test/1"));
  EXPECT_FALSE(text.contains("https://h.test/2"));
}

class LogsSecretsTest : public DevServerTest {};

TEST_F(LogsSecretsTest, SignInAndFetchLeaveNoSecretInTheFile) {
  LogFixture log;
  auto sink = std::make_shared<AppLoggerHttpLogSink>(log.logger);
  // The base address is shared static state, so it is put back once the connections are done.
  const QString savedBaseUrl = AppConstants::baseUrl;
  AppConstants::baseUrl = server().baseUrl();
  // The client and the repository share this storage, so the key saved after signing in is
  // available to the client's later requests.
  auto storage = std::make_shared<InMemoryTokenStorage>();
  auto client = DioFactory::build(server().baseUrl(), storage, sink);
  auto repository = std::make_shared<AuthRepositoryImpl>(
      std::make_shared<AuthRemoteDataSourceImpl>(std::make_shared<AuthApiClient>(client)), storage);
  const auto iago = server().user();
  const auto key = await(FetchApiKeyUseCase(repository).call(iago.email, iago.password));
  await(SaveTokenUseCase(repository).call(server().baseUrl(), key.email, key.apiKey));
  await(client->get("/messages?anchor=newest&num_before=5&num_after=0&apply_markdown=true"));
  // The key is placed in the address on purpose and the request fails, so it would show up in the
  // error record if addresses were logged as they are.
  EXPECT_THROW(await(client->get("/messages?api_key=" + iago.apiKey + "&anchor=nowhere")), HttpException);

  // The event connection's own client logs too.
  real_time_testing::Harness harness;
  // Replaced before the connection is made, so that the connection's requests report to the same
  // sink.
  harness.factory = std::make_shared<RealTimeConnectionFactoryImpl>(
      harness.tokens, std::make_shared<PerOrganizationDioFactory>(), RealTimeModule::realTimeRepositoryFactory(), sink);
  const qint64 orgId = harness.addOrganization(server().baseUrl(), iago);
  auto connection = harness.connection(orgId, server().baseUrl());
  await(connection->start());
  await(connection->stop());
  AppConstants::baseUrl = savedBaseUrl;

  const QString text = QString::fromUtf8(log.written());
  // These checks come first because an empty log would pass the search for secrets without proving
  // anything.
  EXPECT_TRUE(text.contains("http-request | ")) << text.left(500).toStdString();
  EXPECT_TRUE(text.contains("/api/v1/fetch_api_key"));
  EXPECT_TRUE(text.contains("/api/v1/register"));
  EXPECT_TRUE(text.contains("http-error | "));
  // Skips "Basic " with its six characters. The encoded credentials are searched for separately,
  // because looking for the plain key would not find them.
  const QByteArray basic = iago.authorization().mid(6);
  for (const QString& secret : {iago.apiKey, iago.password, QString::fromLatin1(basic)}) {
    EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
  }
  EXPECT_FALSE(text.contains("Authorization", Qt::CaseInsensitive));
  EXPECT_FALSE(text.contains("Cookie", Qt::CaseInsensitive));
  EXPECT_FALSE(text.contains("csrftoken", Qt::CaseInsensitive));
  EXPECT_FALSE(text.contains("sessionid", Qt::CaseInsensitive));
  EXPECT_EQ(permissionsOf(log.path), ownerOnly());
}

}  // namespace
