// Downloads: the stored names, the transfer against the development server (into a
// file as it arrives, credentials only to the organization), failures and retries,
// and the decision to open a file.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/preferences/preference_store.h"
#include "features/downloads/download_button_reactions.h"
#include "features/downloads/download_file_naming.h"
#include "features/downloads/download_files_cubit.h"
#include "features/downloads/download_files_model.h"
#include "services/download_files/download_files_service.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Each link goes through fileNameFromHref and then storedFileName, so the table checks the pair as
// one chain. The two long names skip the link step and go straight to storedFileName, because
// length is the only thing they test.
TEST(DownloadNamingTest, StoredNames) {
  const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".txt");
  const QString longCyrillic = QString(200, QChar(0x0436)) + QStringLiteral(".pdf");  // 2 bytes each
  // Escapes are decoded before the last path segment is taken: "..%2F..%2Fetc%2Fpasswd" becomes
  // "../../etc/passwd" and is stored as "passwd", so no name can climb out of the folder. Leading
  // dots and spaces, control characters, the right-to-left override (%E2%80%AE) and characters
  // such as ? < > | are dropped. If nothing is left of the base, "downloaded_file" takes its place
  // and a real extension survives, as in "...pdf". Extensions end up in lower case.
  const struct {
    QString href;
    QString stored;
  } cases[] = {
      {"/user_uploads/2/ab/x/report.final.PDF", "report.final.pdf"},
      {"user_uploads/2/ab/x/%3F%3F%3F", "downloaded_file"},
      {"/user_uploads/2/ab/x/.profile", "profile"},
      {"/user_uploads/2/ab/x/..", "downloaded_file"},
      {"/user_uploads/2/ab/x/...pdf", "downloaded_file.pdf"},
      {"/user_uploads/2/ab/x/a%01b%7F%0A%E2%80%AEgpj.exe", "abgpj.exe"},
      {"/user_uploads/2/ab/x/..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"/user_uploads/2/ab/x/%20%20.%20hidden%20notes.md", "hidden notes.md"},
      {"/user_uploads/2/ab/x/%D0%BE%D1%82%D1%87%D1%91%D1%82.docx", QString::fromUtf8("отчёт.docx")},
      {"/user_uploads/2/ab/x/noextension", "noextension"},
      {"/user_uploads/2/ab/x/C%3A%5Cwin%3Cd%3Eows%7C.txt", "windows.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_files::storedFileName(download_files::fileNameFromHref(c.href)), c.stored)
        << c.href.toStdString();
  }
  // The limit counts UTF-8 bytes, not characters, which is why a Cyrillic name is tried as well.
  // The suffix " (12)" takes 5 bytes and the extension 4, which leaves up to 246 for the base: 246
  // letters x, or 123 Cyrillic letters of two bytes each. Only the base is shortened; number and
  // extension stay whole.
  for (const QString& name : {longName, longCyrillic}) {
    const QString stored = download_files::storedFileName(name, QStringLiteral(" (12)"));
    EXPECT_LE(stored.toUtf8().size(), 255);
    // The lower bound catches a cut that is too greedy, such as one that counts each Cyrillic
    // letter as more bytes than it has.
    EXPECT_GT(stored.toUtf8().size(), 250);
    EXPECT_TRUE(stored.endsWith(name.right(4)));
    EXPECT_TRUE(stored.contains(QStringLiteral(" (12).")));
  }
  // The lookup ignores case, gives the old and new Word extensions one type, and falls back to the
  // generic binary type when there is no extension.
  EXPECT_EQ(download_files::mimeTypeForExtension("PDF"), "application/pdf");
  EXPECT_EQ(download_files::mimeTypeForExtension("docx"), download_files::mimeTypeForExtension("doc"));
  EXPECT_EQ(download_files::mimeTypeForExtension(""), "application/octet-stream");
}

// A DownloadTarget takes the bytes through device() and gives them a final name only in commit(),
// which returns the stored path. One destroyed without a commit must remove what it wrote.
TEST(DownloadNamingTest, ATakenNameGetsANumberAndNothingIsLeftBehind) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("Downloads");  // made when missing
  QStringList stored;
  for (int i = 0; i < 3; ++i) {
    // A new target per round, destroyed at the end of it, so each commit meets the files of the
    // earlier rounds already in place.
    DownloadTarget target(folder);
    target.device()->write("bytes " + QByteArray::number(i));
    // The wanted name is the same each time. The number goes before the extension, and the clash
    // is found although the request says "PDF" and the stored file "pdf".
    stored.append(QFileInfo(target.commit("report.PDF")).fileName());
  }
  EXPECT_EQ(stored, (QStringList{"report.pdf", "report (1).pdf", "report (2).pdf"}));
  // The first file must still hold the first bytes: a later commit takes another name and does not
  // overwrite.
  QFile first(QDir(folder).filePath("report.pdf"));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), "bytes 0");
  {
    DownloadTarget dropped(folder);
    dropped.device()->write("partial");
  }
  // Hidden files are counted too, so a leftover temporary file with a leading dot would raise the
  // count above 3.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(DownloadNamingTest, WhatAsksBeforeOpening) {
  QTemporaryDir dir;
  // The local QFile closes when the lambda returns, so the bytes are on disk before the check
  // reads them.
  auto make = [&](const QString& name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
  };
  // Either sign is enough: "run.bat" holds a harmless word and is caught by its extension, while
  // "readme" has no extension and is caught by its first bytes. In the ELF literal the string is
  // split after \x7f because the E that follows is itself a hex digit and would be read as part of
  // the escape.
  const struct {
    QString name;
    QByteArray content;
    bool runsCode;
  } cases[] = {
      {"notes.txt", "plain words", false},
      {"photo.png", QByteArray("\x89PNG\r\n\x1a\n", 8), false},
      {"report.pdf", "%PDF-1.4\n", false},
      {"install.sh", "#!/bin/sh\necho hi\n", true},
      {"readme", "#!/bin/sh\nrm -rf ~\n", true},             // a script by content alone
      {"program", QByteArray("\x7f" "ELF\x02\x01\x01", 7), true},  // an executable by content
      {"setup.exe", "MZ", true},
      {"launcher.desktop", "[Desktop Entry]\nExec=x\n", true},
      {"tool.jar", "PK\x03\x04", true},
      {"App.AppImage", "", true},
      {"script.py", "print(1)", true},
      {"run.bat", "echo", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_files::fileRunsCode(make(c.name, c.content)), c.runsCode) << c.name.toStdString();
  }
}

// Notes each path instead of launching a program, and reports success, so the result of openFile
// depends on the cubit's own decision.
class RecordingOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened.append(path);
    return true;
  }
  QStringList opened;
};

TEST(DownloadFilesCubitTest, OpensOnlyWhatIsAllowed) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
  };
  // No service is needed, since openFile works on local paths and this test starts no transfer.
  DownloadFilesCubit cubit(nullptr);
  auto opener = std::make_shared<RecordingOpener>();
  cubit.setOpener(opener);
  QStringList asked;
  bool agree = false;
  // The answer is read from agree when the question is asked, so each case can change it without
  // installing a new callback.
  cubit.setOpenConfirmation([&](QString name) -> QCoro::Task<bool> {
    asked.append(name);
    co_return agree;
  });
  const QString text = write("notes.txt", "words");
  const QString script = write("run.sh", "#!/bin/sh\n");
  // The rows separate the two gates. With agree true, a missing file is still neither asked about
  // nor opened; with agree false, the text file still opens, which shows that the user was not
  // consulted. The script is asked about both times and follows the answer.
  const struct {
    QString path;
    bool agree;
    bool opened;
    bool asks;
  } cases[] = {
      {"", true, false, false},
      {dir.filePath("missing.txt"), true, false, false},
      {text, false, true, false},
      {script, false, false, true},
      {script, true, true, true},
  };
  for (const auto& c : cases) {
    // Both records are shared by all cases, so they are emptied first; otherwise an earlier
    // question or opening would count for this one.
    asked.clear();
    opener->opened.clear();
    agree = c.agree;
    EXPECT_EQ(await(cubit.openFile(c.path)), c.opened) << c.path.toStdString();
    EXPECT_EQ(!asked.isEmpty(), c.asks) << c.path.toStdString();
    EXPECT_EQ(opener->opened, c.opened ? QStringList{c.path} : QStringList{});
  }
}

TEST(DownloadFilesModelTest, ProgressTexts) {
  // The sizes use steps of 1000 with at most one decimal: 1536 gives 1.5 and 10000 gives 10, where
  // steps of 1024 would give 9.8. The percentage is rounded, so 15.36 becomes 15 and 99.9 becomes
  // 100 although a byte is still to come. The character between number and KB is a narrow no-break
  // space.
  EXPECT_EQ(DownloadFilesModel::progressText(1536, 10000),
            QStringLiteral("15% • 1.5") + QChar(0x202F) + "KB / 10" + QChar(0x202F) + "KB");
  EXPECT_EQ(DownloadFilesModel::progressText(999, 1000), QStringLiteral("100% • 999 B / 1") + QChar(0x202F) + "KB");
  // A total of -1 means that the size is unknown, so both the percentage and the second size are
  // left out.
  EXPECT_EQ(DownloadFilesModel::progressText(2048, -1), QStringLiteral("2") + QChar(0x202F) + "KB");
  // Progress is capped at 1.0 when more arrives than was announced. A total of zero gives -1.0,
  // the mark for unknown, and avoids a division by zero.
  EXPECT_EQ(DownloadFilesModel::progressOf(20, 10), 1.0);
  EXPECT_EQ(DownloadFilesModel::progressOf(5, 0), -1.0);
}

// A plain HTTP listener on another loopback port: records each request's head and
// answers with a fixed body, as an object store would.
class ObjectStore {
 public:
  explicit ObjectStore(QByteArray body) : body_(std::move(body)) {
    // Port 0 lets the system choose a free port, so parallel runs don't collide; origin() reads
    // the chosen one afterwards.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // One buffer per connection, kept alive by the lambda that holds it, because a request
        // head may arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          // The blank line ends the head. Before it has arrived there is nothing complete to
          // record or answer.
          if (!buffer->contains("\r\n\r\n")) return;
          heads.append(QString::fromLatin1(buffer->left(buffer->indexOf("\r\n\r\n"))));
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
          // Closes only after the pending bytes are written, so the body is not cut.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  QStringList heads;

 private:
  QTcpServer server_;
  QByteArray body_;
};

using testing_support::SilentLogSink;

// Builds the real chain for each test: token storage and HTTP client, then the service, then the
// cubit, all pointed at the development server and a temporary folder.
class DownloadFilesServerTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // The token is filed under the server's address, and the client gets the same storage, so it
    // can sign requests to that address.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    preferences = std::make_shared<PreferenceStore>(dir.filePath("preferences.ini"));
    // The stored address ends in two spaces, so the transfers in this fixture succeed only if that
    // padding does no harm.
    preferences->setString("baseUrl", server().baseUrl() + "  ");
    service = std::make_shared<DownloadFilesService>(client, preferences);
    cubit = std::make_unique<DownloadFilesCubit>(service);
    downloads = dir.filePath("Downloads");
    // The folder is not created here; the first stored file has to bring it into being.
    cubit->setDownloadsFolder(downloads);
  }
  void TearDown() override {
    // The base URL is a static value that outlives the fixture, so it is cleared before another
    // test can see this server's address.
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }

  // Uploads bytes as the user; gives the server-relative link.
  QString upload(const QString& name, const QByteArray& bytes) {
    MultipartBody body;
    body.files.append(MultipartFile{"file", name, "application/octet-stream", bytes, {}});
    auto posting = client->post("/user_uploads", RequestBody::fromMultipart(body));
    const HttpResponse answer = await(std::move(posting));
    // An answer without a url field gives an empty string here and does not fail the test at this
    // point.
    return answer.json.toObject().value("url").toString();
  }

  // The setting stays in force for later transfers until another call replaces it; an empty object
  // ends it. The assertion inside leaves only this helper, so the calling test goes on after a
  // failure.
  void fault(const QJsonObject& body) {
    const auto answer = server().call("POST", "/devserver/uploads/fault", body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  // Includes hidden files, so temporary leftovers show up. A folder that does not exist yet gives
  // an empty list.
  QStringList storedFiles() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden); }

  // Random content makes a lost, repeated or swapped piece visible when the whole file is
  // compared.
  static QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
  }

  // Declared first and so destroyed last: the folder outlives the cubit, the service and the
  // preferences that use paths inside it.
  QTemporaryDir dir;
  testing_support::DemoUser me;
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<DownloadFilesService> service;
  std::unique_ptr<DownloadFilesCubit> cubit;
  QString downloads;
};

TEST_F(DownloadFilesServerTest, AFileLandsOnceWithItsProgress) {
  const QByteArray bytes = randomBytes(300 * 1024);
  const QString href = upload("Quarterly Report.PDF", bytes);
  ASSERT_TRUE(href.startsWith("/user_uploads/")) << href.toStdString();
  // 300 KiB in pieces of 64 KiB makes five pieces with a pause between them, which gives the
  // progress reports time to appear separately.
  fault({{"chunk_bytes", 64 * 1024}, {"chunk_delay_ms", 20}});

  // The service alone: the body goes to the device, never into the answer.
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  QList<std::pair<qint64, qint64>> reports;
  // The leading slash is removed here, while the cubit below gets the full link; both forms have
  // to reach the same file.
  auto direct = service->download(href.mid(1), [&](qint64 done, qint64 total) { reports.append({done, total}); }, &sink);
  const HttpResponse answer = await(std::move(direct));
  EXPECT_TRUE(answer.body.isEmpty());
  EXPECT_EQ(sink.data(), bytes);
  ASSERT_GE(reports.size(), 2);
  // The last report must be complete, with done and total both at 307200.
  EXPECT_EQ(reports.last(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));
  // The service writes to the device it was given and nowhere else; files in the folder are the
  // cubit's work.
  EXPECT_TRUE(storedFiles().isEmpty());

  QList<qint64> seen;
  // Collects the received count at each state change while the entry is still running. The list
  // may be empty at first, hence the early return.
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
    const auto& files = cubit->state().files;
    if (files.isEmpty()) return;
    if (const auto* running = std::get_if<DownloadingFileEntity>(&files[0])) seen.append(running->received);
  });
  // The call runs up to its first suspension before it returns, so the entry is already running on
  // the next line, without any waiting.
  auto first = cubit->download(href);
  EXPECT_FALSE(cubit->isFinished());
  await(cubit->download(href));  // a second tap while it runs
  // The second request for a running link starts nothing; it raises the tick, which tells
  // listeners about the repeated tap.
  EXPECT_EQ(cubit->duplicateRequestTick(), 1);
  await(std::move(first));
  ASSERT_EQ(cubit->state().files.size(), 1);
  const auto* done = std::get_if<DownloadedFileEntity>(&cubit->state().files[0]);
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(cubit->isFinished());
  EXPECT_GT(seen.size(), 2);
  // The hyphen comes with the server's link, since the local naming keeps spaces; the lower-case
  // extension is the local part.
  EXPECT_EQ(QFileInfo(done->localPath).fileName(), "Quarterly-Report.pdf");
  EXPECT_EQ(QFileInfo(done->localPath).absolutePath(), QDir(downloads).absolutePath());
  QFile file(done->localPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  // The mask keeps the read, write and execute bits of owner, user, group and others. Expected is
  // the usual 0644: writable by the owner, readable by everyone, executable by nobody.
  EXPECT_EQ(file.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                             QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  EXPECT_EQ(storedFiles(), QStringList{"Quarterly-Report.pdf"});  // no temporary file left

  int gets = 0;
  for (const QJsonValue& request : server().requests()) {
    if (request["path"].toString() == href && request["method"].toString() == "GET") ++gets;
  }
  // A third GET would mean that the second tap had started its own transfer.
  EXPECT_EQ(gets, 2);  // the service's own, then the cubit's one
}

TEST_F(DownloadFilesServerTest, ACutTransferFailsAndItsRetrySucceedsInPlace) {
  const QByteArray other = randomBytes(1000);
  const QByteArray bytes = randomBytes(200 * 1024);
  const QString first = upload("first.bin", other);
  const QString href = upload("cut.bin", bytes);
  // This finished download takes index 0, so the checks at index 1 show that a retry reuses its
  // own entry and leaves its neighbour alone.
  await(cubit->download(first));
  // Every transfer is cut until the fault ends: the network layer may resend a request
  // whose connection closed, and how the close is noticed varies, so several tries.
  fault({{"cut_after", 50 * 1024}, {"cut_count", 1000}});
  for (int attempt = 0; attempt < 12; ++attempt) {
    await(cubit->download(href));
    // Still two entries after every attempt: a failed link is replaced in place, not appended
    // again. The 50 KiB that did arrive must leave no file behind.
    ASSERT_EQ(cubit->state().files.size(), 2);
    ASSERT_TRUE(std::holds_alternative<FailedDownloadFileEntity>(cubit->state().files[1])) << "attempt " << attempt;
    EXPECT_TRUE(cubit->isFinished());
    EXPECT_TRUE(cubit->lastEndFailed());
    EXPECT_EQ(storedFiles(), QStringList{"first.bin"});
  }

  const int tick = cubit->duplicateRequestTick();
  fault({});
  await(cubit->download(href));  // the retry
  // Retrying a failed entry is a new attempt and not a duplicate, so the tick stays where it was.
  EXPECT_EQ(cubit->duplicateRequestTick(), tick);
  ASSERT_EQ(cubit->state().files.size(), 2);
  const auto* done = std::get_if<DownloadedFileEntity>(&cubit->state().files[1]);
  ASSERT_NE(done, nullptr);
  QFile file(done->localPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  EXPECT_FALSE(cubit->lastEndFailed());
}

TEST_F(DownloadFilesServerTest, FailuresNeverLookReady) {
  // A status error, a missing base URL and an unwritable folder: each a failed entry.
  await(cubit->download("/user_uploads/2/zz/nothing/here.txt"));
  ASSERT_TRUE(std::holds_alternative<FailedDownloadFileEntity>(cubit->state().files[0]));

  const QString href = upload("a.txt", "text");
  QFile blocker(dir.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  // The path is taken by a plain file, so the folder can't be created and the download fails on
  // the local side although the server would deliver.
  cubit->setDownloadsFolder(dir.filePath("blocked"));
  await(cubit->download(href));
  ASSERT_TRUE(std::holds_alternative<FailedDownloadFileEntity>(cubit->state().files[1]));

  // The service was built while the address was present, so this also shows that the removal
  // reaches an existing service. The good folder is restored next, which leaves the address as the
  // one cause of failure.
  preferences->remove("baseUrl");
  cubit->setDownloadsFolder(downloads);
  await(cubit->download(href));
  const auto* failed = std::get_if<FailedDownloadFileEntity>(&cubit->state().files[1]);
  ASSERT_NE(failed, nullptr);
  // Entry 1 was already a failure from the blocked folder, so the message is what tells this new
  // failure from the old one.
  EXPECT_EQ(failed->error, "Base URL is not set.");
  EXPECT_TRUE(cubit->isFinished());
  EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(DownloadFilesServerTest, ARedirectToAnotherOriginCarriesNoCredentials) {
  const QByteArray bytes = "stored elsewhere";
  ObjectStore store(bytes);
  const QString href = upload("moved.txt", "original");
  // A different port makes a different origin, even on the same machine, so the credentials must
  // be dropped at this hop.
  fault({{"redirect_to", store.origin()}});
  await(cubit->download(href));
  ASSERT_FALSE(cubit->state().files.isEmpty());
  const auto* done = std::get_if<DownloadedFileEntity>(&cubit->state().files[0]);
  ASSERT_NE(done, nullptr);
  QFile file(done->localPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  ASSERT_EQ(store.heads.size(), 1);
  EXPECT_TRUE(store.heads[0].startsWith("GET /object_store/")) << store.heads[0].toStdString();
  // Header names ignore case, so the search does too.
  EXPECT_FALSE(store.heads[0].contains("Authorization", Qt::CaseInsensitive)) << store.heads[0].toStdString();
  EXPECT_FALSE(store.heads[0].contains("Cookie", Qt::CaseInsensitive)) << store.heads[0].toStdString();
  // The first hop did carry them.
  bool authorized = false;
  for (const QJsonValue& request : server().requests()) {
    if (request["path"].toString() == href) authorized = request["headers"].toObject().keys().join(",").toLower().contains("authorization");
  }
  EXPECT_TRUE(authorized);
}

TEST_F(DownloadFilesServerTest, TwoDownloadsAtOnceFinishTogether) {
  const QString slow = upload("slow.bin", randomBytes(120 * 1024));
  const QString quick = upload("quick.bin", randomBytes(100));
  DownloadButtonReactions reactions;
  // The reactions follow the same cubit and turn its finished state into a mark that is shown for
  // a while.
  reactions.setCubit(cubit.get());
  QList<bool> marks;
  QObject::connect(&reactions, &DownloadButtonReactions::showFinishedMarkChanged,
                   [&] { marks.append(reactions.showFinishedMark()); });
  // 120 KiB in pieces of 16 KiB makes eight pieces with 40 ms pauses, long enough for the small
  // file to overtake.
  fault({{"chunk_bytes", 16 * 1024}, {"chunk_delay_ms", 40}});
  auto first = cubit->download(slow);
  ASSERT_TRUE(waitUntil([&] {  // the slow transfer has begun before the fault ends
    const auto* running = std::get_if<DownloadingFileEntity>(&cubit->state().files[0]);
    return running && running->received > 0;
  }));
  // The running transfer keeps its slow pace, while the next one starts at full speed.
  fault({});
  await(cubit->download(quick));
  EXPECT_TRUE(std::holds_alternative<DownloadedFileEntity>(cubit->state().files[1]));
  EXPECT_FALSE(cubit->isFinished());  // the slow one still runs
  EXPECT_TRUE(marks.isEmpty());
  await(std::move(first));
  EXPECT_TRUE(cubit->isFinished());
  // Two files finished, but the mark came on once, when the last running one ended.
  EXPECT_EQ(marks, QList<bool>{true});
  // The mark goes out by itself; the limit is generous so that a slow machine does not fail the
  // test.
  ASSERT_TRUE(waitUntil([&] { return !reactions.showFinishedMark(); }, std::chrono::seconds(10)));
}

}  // namespace
