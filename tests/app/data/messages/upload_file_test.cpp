// Uploading picked files: one multipart request up to 15 MiB, the resumable
// protocol above it, against the development server.

#include "core/utils/conversions.h"
#include "data/messages/datasources/platform_chunk_reader.h"
#include "data/messages/datasources/state_error.h"
#include "domain/messages/usecases/messages_use_cases.h"

#include "messages_chain_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

using testing_support::await;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// 15728640 bytes, the largest size expected to go in one request. The tests use this value and one
// byte more to hit both sides of the limit.
constexpr qint64 kThreshold = 15 * kMiB;

// Makes content in which a lost, repeated or swapped chunk shows. The first term alone would
// repeat every 251 bytes; the second shifts the sequence by one every 4093 bytes. Byte 0 is 0, for
// example, while byte 5 MiB is (195 + 25) % 251 = 220.
QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 4093) % 251);
  return bytes;
}

// Lets a test look at or change requests and answers on their way.
class HookInterceptor : public Interceptor {
 public:
  // An empty function lets the request or answer through unchanged. A test may assign these after
  // the interceptor was added to the client, since both share the same object.
  std::function<void(RequestOptions&)> request;
  std::function<void(HttpResponse&)> response;

  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override {
    // The hook gets a reference to the coroutine's own copy, and that copy is what is returned, so
    // changes made in the hook go on down the chain.
    if (request) request(options);
    co_return options;
  }
  QCoro::Task<HttpResponse> onResponse(HttpResponse answer) override {
    if (response) response(answer);
    co_return answer;
  }
};

struct Progress {
  QList<std::pair<qint64, qint64>> reports;
  // The returned function holds a pointer to this object, so the Progress must stay in place until
  // the upload has ended.
  ProgressCallback callback() {
    return [this](qint64 sent, qint64 total) { reports.append({sent, total}); };
  }
  bool contains(qint64 sent, qint64 total) const { return reports.contains(std::pair{sent, total}); }
  // Equal neighbours are allowed. An empty list counts as rising too, so a caller that needs
  // reports must check for them separately.
  bool rising() const {
    for (qsizetype i = 1; i < reports.size(); ++i) {
      if (reports[i].first < reports[i - 1].first) return false;
    }
    return true;
  }
};

class UploadFileTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    // The base goes first because the hooks are added to the client it sets up.
    MessagesChainTest::SetUp();
    hooks = std::make_shared<HookInterceptor>();
    client->addInterceptor(hooks);
  }

  // Runs the upload to its end and lets its exception through to the test. Without a token it
  // makes a fresh one that nobody cancels.
  UploadFileResponseEntity upload(PlatformFile file, std::shared_ptr<CancelToken> token = nullptr,
                                  ProgressCallback onProgress = {}) {
    return await(UploadFileUseCase(repository).call({std::move(file)}, token ? token : std::make_shared<CancelToken>(),
                                                    std::move(onProgress)),
                 std::chrono::seconds(60));
  }

  // Asks for raw bytes so that the body can be compared with the uploaded content byte for byte.
  QByteArray download(const QString& url) {
    RequestOptions options;
    options.responseType = ResponseType::bytes;
    return await(client->get(server().baseUrl() + url, options), std::chrono::seconds(30)).body;
  }

  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    // A short write throws, since a smaller file would make the later size and offset checks
    // misleading.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) throw std::runtime_error("write");
    return path;
  }

  // Gives an empty string when the request had no such header. The JSON lookup is case-sensitive,
  // so the name must be spelled as the server recorded it.
  static QString header(const QJsonObject& request, const char* name) {
    return request.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
  }

  QStringList methodsAndPaths() {
    QStringList out;
    for (const auto& r : requestsTo(QStringLiteral("/api/v1/"))) {
      // Keeps the path up to its third part: "/api/v1/tus/abc" becomes "/api/v1/tus". The id of an
      // upload varies, so it has to go before lists can be compared.
      out << r["method"].toString() + QLatin1Char(' ') + r["path"].toString().section(QLatin1Char('/'), 0, 3);
    }
    return out;
  }

  std::shared_ptr<HookInterceptor> hooks;
};

TEST_F(UploadFileTest, UpTo15MiBGoesInOneRequestAndAboveByTheResumableUpload) {
  // Exactly at the limit, picked as bytes.
  const QByteArray atLimit = pattern(kThreshold);
  Progress single;
  const auto first = upload({std::nullopt, QStringLiteral("notes.txt"), kThreshold, atLimit}, nullptr, single.callback());
  EXPECT_EQ(methodsAndPaths(), QStringList{"POST /api/v1/user_uploads"});
  EXPECT_TRUE(first.url.startsWith("/user_uploads/")) << first.url.toStdString();
  EXPECT_EQ(first.filename, "notes.txt");
  // Must stop the test on failure, because last() may not be called on an empty list.
  ASSERT_FALSE(single.reports.isEmpty());
  EXPECT_TRUE(single.rising());
  EXPECT_EQ(single.reports.last().first, single.reports.last().second);
  EXPECT_GT(single.reports.last().second, kThreshold);  // the whole multipart body
  EXPECT_EQ(download(first.url), atLimit);

  // One byte more, picked by path: 5 MiB chunks, the last one a single byte.
  server().clearRequests();
  const QByteArray above = pattern(kThreshold + 1);
  const QString path = writeFile(QStringLiteral("big.bin"), above);
  Progress resumable;
  const auto second =
      upload({path, QStringLiteral("report 2024.pdf"), kThreshold + 1, std::nullopt}, nullptr, resumable.callback());
  // The upload is created, its state is asked for once, then four chunks follow: three of 5 MiB
  // and one byte. The attachments are read only after the last chunk.
  EXPECT_EQ(methodsAndPaths(), (QStringList{"POST /api/v1/tus", "HEAD /api/v1/tus", "PATCH /api/v1/tus",
                                            "PATCH /api/v1/tus", "PATCH /api/v1/tus", "PATCH /api/v1/tus",
                                            "GET /api/v1/attachments"}));
  QList<qint64> offsets;
  // The slash at the end leaves out the creating POST, whose path has no upload id.
  for (const auto& r : requestsTo(QStringLiteral("/api/v1/tus/"))) {
    if (r["method"] == "PATCH") offsets.append(header(r, "Upload-Offset").toLongLong());
  }
  EXPECT_EQ(offsets, (QList<qint64>{0, 5 * kMiB, 10 * kMiB, 15 * kMiB}));
  const QJsonObject created = requestsTo(QStringLiteral("/api/v1/tus")).first();
  EXPECT_EQ(header(created, "Upload-Length"), QString::number(kThreshold + 1));
  // The type follows the given name, not the path: the file on disk is called big.bin, yet
  // application/pdf is expected.
  EXPECT_EQ(header(created, "Upload-Metadata"),
            "filename " + b64("report 2024.pdf") + ",type " + b64("application/pdf"));
  // Progress counts bytes of the whole file across chunks, so the end of each chunk must appear as
  // a running sum against the full size.
  for (qint64 done : {5 * kMiB, 10 * kMiB, 15 * kMiB, kThreshold + 1}) {
    EXPECT_TRUE(resumable.contains(done, kThreshold + 1)) << done;
  }
  EXPECT_TRUE(resumable.rising());
  EXPECT_EQ(second.filename, "report 2024.pdf");
  EXPECT_TRUE(second.url.startsWith("/user_uploads/2/")) << second.url.toStdString();
  EXPECT_EQ(download(second.url), above);
}

TEST_F(UploadFileTest, CancellingAResumableUploadStopsItMidway) {
  auto token = std::make_shared<CancelToken>();
  Progress progress;
  // The first chunk ends at 5 MiB, so a report above 6 MiB can come only once the second is under
  // way. The report is stored before cancelling, which keeps the one that set off the cancel in
  // the list.
  ProgressCallback cancelInSecondChunk = [&](qint64 sent, qint64 total) {
    progress.reports.append({sent, total});
    if (sent > 6 * kMiB) token->cancel(QStringLiteral("user cancelled"));
  };
  try {
    upload({std::nullopt, QStringLiteral("archive"), 20 * kMiB, pattern(20 * kMiB)}, token, cancelInSecondChunk);
    ADD_FAILURE() << "the cancelled upload succeeded";
  } catch (const HttpException& error) {
    // Tells a cancelled upload from one that failed on the network or was refused.
    EXPECT_EQ(error.kind(), HttpException::Kind::cancel);
  }
  EXPECT_TRUE(progress.contains(5 * kMiB, 20 * kMiB));
  // The second chunk was the last one to go out, whole or in part.
  EXPECT_LE(progress.reports.last().first, 10 * kMiB);
  const QStringList sent = methodsAndPaths();
  EXPECT_FALSE(sent.contains("GET /api/v1/attachments"));
  // An upper bound, not an exact count, since the second chunk may be cut off before the server
  // records it.
  EXPECT_LE(sent.count("PATCH /api/v1/tus"), 2);
  // A name without a known extension gives the file name alone.
  EXPECT_EQ(header(requestsTo(QStringLiteral("/api/v1/tus")).first(), "Upload-Metadata"),
            "filename " + b64("archive"));
  // Asks the server directly, past the client, to show that the unfinished upload left no
  // attachment behind.
  const auto attachments = server().call("GET", QStringLiteral("/api/v1/attachments"), {}, me.authorization());
  EXPECT_TRUE(attachments.json()["attachments"].toArray().isEmpty());
}

TEST_F(UploadFileTest, AnUploadLocationOffTheOrganizationIsNeverFollowed) {
  struct Case {
    const char* name;
    QByteArray location;  // empty: the answer has none
    QString error;
  };
  // Uses the server's own port, so only the host differs and a comparison of ports alone would not
  // notice. The scheme-relative case below begins with a slash like a local path but resolves to
  // another host.
  const QByteArray otherHost = "http://127.0.0.2:" + QByteArray::number(server().port()) + "/api/v1/tus/abc";
  const Case cases[] = {
      {"another host", otherHost, "TUS: Location is not on the organization's server"},
      {"another port", "http://127.0.0.1:1/api/v1/tus/abc", "TUS: Location is not on the organization's server"},
      {"scheme-relative", "//evil.test/tus/abc", "TUS: Location is not on the organization's server"},
      {"missing", "", "TUS: Location header is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    hooks->response = [&](HttpResponse& answer) {
      // Only the answer to the creating POST is changed; other answers pass as they came.
      if (answer.request.method != "POST" || !answer.url.path().endsWith("/tus")) return;
      // Removing the real header first makes the case with an empty location an answer without
      // one.
      answer.headers.remove("Location");
      if (!c.location.isEmpty()) answer.headers.set("Location", c.location);
    };
    try {
      // One byte above the limit, because only the resumable upload reads a Location.
      upload({std::nullopt, QStringLiteral("big.bin"), kThreshold + 1, pattern(kThreshold + 1)});
      ADD_FAILURE() << "the upload went on";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), c.error);
    }
    // The creation is the one request the server sees: the upload must end before any HEAD or
    // PATCH.
    EXPECT_EQ(methodsAndPaths(), QStringList{"POST /api/v1/tus"});
  }
}

TEST_F(UploadFileTest, AFileThatShrinksWhileItIsSentFailsTheUpload) {
  const QString path = writeFile(QStringLiteral("growing.log"), pattern(kThreshold + 10));
  bool truncated = false;
  hooks->request = [&](RequestOptions& options) {
    // Cuts the file just before the first PATCH goes on, and the flag keeps it to one time. The
    // first 5 MiB stay in place, so that chunk is whole and the next read, at offset 5 MiB, finds
    // nothing. If the resize fails, the flag stays false and the check at the end reports it.
    if (options.method == "PATCH" && !truncated) truncated = QFile::resize(path, 5 * kMiB);
  };
  try {
    upload({path, QStringLiteral("growing.log"), kThreshold + 10, std::nullopt});
    ADD_FAILURE() << "the upload of a shrunk file succeeded";
  } catch (const StateError& error) {
    // With these sizes the text ends in "byte 5242880 of 15728650".
    EXPECT_EQ(error.message(), QStringLiteral("TUS: the file ended at byte %1 of %2").arg(5 * kMiB).arg(kThreshold + 10));
  }
  EXPECT_TRUE(truncated);
  EXPECT_EQ(methodsAndPaths().count("PATCH /api/v1/tus"), 1);
}

TEST_F(UploadFileTest, MultipartFileNamesAreEscapedAndStoredUnderASafeName) {
  // Holds what could break a quoted header value, a quote and a line break, and a piece that
  // climbs out of a folder.
  const QString name = QStringLiteral("a\"b\r\nc ../x.txt");
  const auto answer = upload({std::nullopt, name, 5, QByteArray("hello")});
  const auto requests = requestsTo(QStringLiteral("/api/v1/user_uploads"));
  ASSERT_EQ(requests.size(), 1);
  // One file part whose name arrived whole: quotes and line breaks cannot end the header.
  EXPECT_EQ(requests.first()["body"].toString(), "[multipart: file (a%22b%0D%0Ac ../x.txt)]");
  // The name the server gives back may differ from the one sent, so only the characters it must
  // not hold are checked.
  EXPECT_FALSE(answer.filename.contains('/'));
  EXPECT_FALSE(answer.filename.contains('"'));
  EXPECT_EQ(download(answer.url), "hello");

  // Served to signed-in users who may see it: the owner, or whoever got a message linking it.
  const auto othello = server().user(QStringLiteral("othello@tavrel.test"));
  // Without credentials the answer is 401. Another signed-in user gets 404, the same as for a file
  // that does not exist.
  EXPECT_EQ(server().call("GET", answer.url).status, 401);
  EXPECT_EQ(server().call("GET", answer.url, {}, othello.authorization()).status, 404);
  const auto outside = server().call("GET", QStringLiteral("/user_uploads/2/../../../../../etc/passwd"), {}, me.authorization());
  EXPECT_NE(outside.status, 200);
  EXPECT_FALSE(outside.body.contains("root:"));
  // The link in a private message to othello is what opens the file to him: the same request that
  // gave 404 above must now give 200.
  server().injectMessage({{"sender", me.email}, {"type", "private"}, {"to", QJsonArray{othello.email}},
                          {"content", "<p><a href=\"" + answer.url + "\">file</a></p>"}});
  const auto shared = server().call("GET", answer.url, {}, othello.authorization());
  EXPECT_EQ(shared.status, 200);
  EXPECT_EQ(shared.body, "hello");

  // With neither bytes nor a path there is nothing to read, so even an upload of size 0 must fail.
  EXPECT_THROW(upload({std::nullopt, QStringLiteral("nothing"), 0, std::nullopt}), StateError);
}

TEST(PlatformChunkReaderTest, ReadsSlicesOfBytesOrOfAFile) {
  MemoryChunkReader memory(pattern(100));
  struct Slice {
    qint64 offset;
    qint64 count;
    qint64 expected;
  };
  // A slice is cut at the end of the data: 10 bytes from offset 95 of 100 give 5. An offset at the
  // end, a negative offset or a count of 0 gives an empty chunk, not an error.
  for (const Slice s : {Slice{0, 10, 10}, Slice{95, 10, 5}, Slice{100, 10, 0}, Slice{-1, 10, 0}, Slice{40, 0, 0},
                        Slice{0, 1000, 100}}) {
    const QByteArray chunk = await(memory.read(s.offset, s.count));
    EXPECT_EQ(chunk.size(), s.expected) << s.offset << "+" << s.count;
    if (s.expected > 0) {
      EXPECT_EQ(chunk, pattern(100).mid(s.offset, s.expected));
    }
  }

  // A chunk still being sent after an aborted upload has dropped its reader
  // keeps its bytes (an array this large is returned to the system when freed).
  QByteArray kept;
  {
    auto reader = std::make_unique<MemoryChunkReader>(pattern(8 * kMiB));
    // Takes the second MiB, and the reader is gone before the comparison, so the chunk has to own
    // or share its bytes and not merely point into the reader's array.
    kept = await(reader->read(kMiB, kMiB));
  }
  EXPECT_EQ(kept, pattern(8 * kMiB).mid(kMiB, kMiB));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pattern(30));
  // Closing flushes the data to disk before the reader opens the same path.
  file.close();
  IoChunkReader io(path);
  EXPECT_EQ(await(io.length()), 30);  // opens on demand
  // Only five bytes are left after offset 25, so a read of ten comes back short; at offset 30 it
  // comes back empty.
  EXPECT_EQ(await(io.read(25, 10)), pattern(30).mid(25));
  EXPECT_EQ(await(io.read(30, 10)), QByteArray());
  await(io.close());
  EXPECT_THROW(await(IoChunkReader(dir.filePath(QStringLiteral("missing"))).open()), std::runtime_error);

  // Bytes win over a path; neither is a state error.
  EXPECT_NE(dynamic_cast<MemoryChunkReader*>(
                createPlatformChunkReader({PlatformFile{path, QStringLiteral("f"), 3, QByteArray("abc")}}).get()),
            nullptr);
  // The bytes are present here but empty, and the path is used. An empty array must not hide a
  // file that can be read.
  EXPECT_NE(dynamic_cast<IoChunkReader*>(
                createPlatformChunkReader({PlatformFile{path, QStringLiteral("f"), 30, QByteArray()}}).get()),
            nullptr);
  try {
    // An empty path counts as no path, and the error comes when the reader is made, before
    // anything is read.
    createPlatformChunkReader({PlatformFile{QString(), QStringLiteral("f"), 0, std::nullopt}});
    ADD_FAILURE() << "a reader without a source was made";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "PlatformChunkReader: neither bytes nor path provided");
  }
}

}  // namespace
