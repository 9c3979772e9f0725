// The HTTP client over real HTTP to the development server's echo and redirect routes.

#include "core/network/http_client.h"

#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

using testing_support::await;
using testing_support::DevServerTest;

namespace {

// No server is involved: RequestOptions::uri() alone builds the address. The table fixes that one
// slash joins base and path, that dot segments are resolved ("/a/../b" under "/api/v1" gives
// "/api/v1/b"), and that a full URL as path discards the base but still takes the parameters,
// added behind its own "a=1".
TEST(HttpClientUrlTest, JoinsBaseAndPathAndEncodesParameters) {
  struct Case {
    QString baseUrl;
    QString path;
    // Parameters keep the order given, and a list value repeats its key: {1, 2} under "ids"
    // becomes ids=1&ids=2.
    QueryParameters query;
    QString expected;
  };
  const Case cases[] = {
      {"http://h:8/api/v1", "/drafts", {}, "http://h:8/api/v1/drafts"},
      {"http://h:8/api/v1/", "/drafts", {}, "http://h:8/api/v1/drafts"},
      {"https://h/tavrel/v1/", "folders/", {}, "https://h/tavrel/v1/folders/"},
      {"http://h/api/v1", "/a/../b", {}, "http://h/api/v1/b"},
      {"http://h/api/v1", "https://other:9/x?a=1", {{"b", 2}}, "https://other:9/x?a=1&b=2"},
      {"http://h/api/v1", "/messages", {{"topic", "C++"}, {"a b", "x&y=z"}, {"\u00e9", "\u00fc"}},
       "http://h/api/v1/messages?topic=C%2B%2B&a%20b=x%26y%3Dz&%C3%A9=%C3%BC"},
      {"http://h", "/x", {{"flag", true}, {"n", 25}, {"ids", QVariantList{1, 2}}}, "http://h/x?flag=true&n=25&ids=1&ids=2"},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    options.baseUrl = c.baseUrl;
    options.path = c.path;
    options.queryParameters = c.query;
    // Compared fully encoded, because QUrl's default text form decodes some escapes and would hide
    // a wrongly encoded parameter. The pluses of "C++" must leave as %2B, since form decoding
    // reads a bare plus as a space.
    EXPECT_EQ(options.uri().toString(QUrl::FullyEncoded), c.expected) << c.baseUrl.toStdString() << c.path.toStdString();
  }
}

class HttpClientTest : public DevServerTest {
 protected:
  // The base class goes first, as the client needs the base URL of the running server. Each test
  // gets a new client with no interceptors, so one added in a test does not reach the next.
  void SetUp() override {
    DevServerTest::SetUp();
    client = std::make_unique<HttpClient>(BaseOptions{server().baseUrl(), {}, {}, {}, {}});
  }

  // Gives a full URL, so the client's base URL plays no part. The query is appended as written:
  // the caller supplies the question mark and any encoding.
  QString echoUrl(const QString& query = {}) {
    return server().url(QStringLiteral("/devserver/echo") + query).toString();
  }
  // An answer that is not a JSON object yields an empty one, so the expectations after it fail on
  // missing values instead of crashing.
  static QJsonObject echoed(const HttpResponse& response) { return response.json.toObject(); }

  std::unique_ptr<HttpClient> client;
};

// The same fields go out once as a query and once as a form and must decode to the same values,
// including the characters that separate fields in both encodings.
TEST_F(HttpClientTest, SendsQueryFormJsonAndBytesBodiesExactly) {
  const QueryParameters fields = {{"topic", "C++"}, {"q", "a&b=c d+e"}, {"u", "\u00fc"}};
  RequestOptions get;
  get.queryParameters = fields;
  const auto query = echoed(await(client->get("/devserver/echo", get)));
  EXPECT_EQ(query["query"].toObject(), (QJsonObject{{"topic", "C++"}, {"q", "a&b=c d+e"}, {"u", "\u00fc"}}));
  // The raw request target is checked as well as the decoded fields, which pins the encoding on
  // the wire.
  EXPECT_TRUE(query["target"].toString().contains("topic=C%2B%2B")) << query["target"].toString().toStdString();

  const auto form = echoed(await(client->post("/devserver/echo", RequestBody::fromForm(fields))));
  EXPECT_EQ(form["form"].toObject(), (QJsonObject{{"topic", "C++"}, {"q", "a&b=c d+e"}, {"u", "\u00fc"}}));
  EXPECT_EQ(form["headers"]["content-type"].toString(), "application/x-www-form-urlencoded");

  const QJsonObject document{{"list", QJsonArray{1, "two"}}, {"text", "C++"}};
  const auto json = echoed(await(client->put("/devserver/echo", RequestBody::fromJson(document))));
  EXPECT_EQ(json["method"].toString(), "PUT");
  // Parsed before comparing, so white space in the serialised body does not matter.
  EXPECT_EQ(QJsonDocument::fromJson(json["body"].toString().toUtf8()).object(), document);
  EXPECT_EQ(json["headers"]["content-type"].toString(), "application/json");

  // The control byte and the unusual content type show that a bytes body is passed on without
  // being interpreted or relabelled.
  const auto bytes = echoed(await(client->patch("/devserver/echo", RequestBody::fromBytes("raw\x01", "application/offset+octet-stream"))));
  EXPECT_EQ(bytes["body"].toString(), QString::fromUtf8("raw\x01"));
  EXPECT_EQ(bytes["headers"]["content-type"].toString(), "application/offset+octet-stream");
}

TEST_F(HttpClientTest, MultipartEscapesFileNamesAndReportsProgress) {
  MultipartBody body;
  body.fields = {{"purpose", "C++ notes"}};
  // A raw quote would end the quoted file name early, and a raw CR LF would end the part's header
  // line. They must travel as %22, %0D and %0A, and the echo returns the name still escaped.
  body.files = {MultipartFile{"file", "we\"ird\r\nname.txt", "text/plain", QByteArray(200'000, 'x'), {}}};
  RequestOptions options;
  qint64 lastDone = 0, lastTotal = 0;
  options.onSendProgress = [&](qint64 done, qint64 total) {
    // Progress may repeat a value but must not go backwards.
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  const auto echo = echoed(await(client->post("/devserver/echo", RequestBody::fromMultipart(body), options)));
  const auto files = echo["files"].toArray();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0]["filename"].toString(), "we%22ird%0D%0Aname.txt");
  EXPECT_EQ(files[0]["content_type"].toString(), "text/plain");
  EXPECT_EQ(files[0]["content"].toString().size(), 200'000);
  EXPECT_EQ(echo["fields"]["purpose"].toString(), "C++ notes");
  // The total covers the whole multipart body, with its boundaries, part headers and the "purpose"
  // field, so it exceeds the 200,000 bytes of file content. The last report must reach that total.
  EXPECT_GT(lastTotal, 200'000);
  EXPECT_EQ(lastDone, lastTotal);
}

TEST_F(HttpClientTest, ReadsTheAnswerByResponseType) {
  RequestOptions plain;
  plain.responseType = ResponseType::plain;
  const auto text = await(client->get(echoUrl(), plain));
  EXPECT_EQ(text.statusCode, 200);
  // A plain answer is not parsed even when its content type is JSON: json stays undefined and the
  // text is kept. The second request sets no type and gets parsed JSON.
  EXPECT_TRUE(text.json.isUndefined());
  EXPECT_TRUE(text.text().startsWith("{"));
  EXPECT_EQ(text.headers.value("content-type"), "application/json");

  const auto json = await(client->get(echoUrl()));
  EXPECT_EQ(json.json["method"].toString(), "GET");
}

TEST_F(HttpClientTest, FailuresCarryTheirKindStatusAndBody) {
  QTcpServer closed;
  // Listening briefly obtains a free local port. The number has to be read before close(), after
  // which nothing accepts connections there and the client is refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
  closed.close();

  auto preCancelled = std::make_shared<CancelToken>();
  preCancelled->cancel();
  auto laterCancelled = std::make_shared<CancelToken>();

  struct Case {
    const char* name;
    QString url;
    RequestOptions options;
    HttpException::Kind kind;
    // Zero stands for a failure without an HTTP status; only the 404 case has an answer to take
    // one from.
    int status;
  };
  RequestOptions shortReceive;
  shortReceive.receiveTimeout = std::chrono::milliseconds(200);
  // An answer trickling in faster than the idle time-out still ends at the deadline.
  RequestOptions trickled;
  // The idle limit of 1000 ms is longer than the 600 ms deadline, so the deadline has to be what
  // ends this request. It is reported as receiveTimeout too.
  trickled.receiveTimeout = std::chrono::milliseconds(1000);
  trickled.deadline = std::chrono::milliseconds(600);
  RequestOptions cancelled;
  cancelled.cancelToken = preCancelled;
  RequestOptions cancelledLater;
  cancelledLater.cancelToken = laterCancelled;
  const Case cases[] = {
      {"error status", echoUrl("?status=404"), {}, HttpException::Kind::badResponse, 404},
      {"refused", refused, {}, HttpException::Kind::connectionError, 0},
      {"receive time-out", echoUrl("?delay_ms=1000"), shortReceive, HttpException::Kind::receiveTimeout, 0},
      {"trickled past the deadline", echoUrl("?trickle_ms=100"), trickled, HttpException::Kind::receiveTimeout, 0},
      {"cancelled before", echoUrl(), cancelled, HttpException::Kind::cancel, 0},
      {"cancelled during", echoUrl("?delay_ms=1000"), cancelledLater, HttpException::Kind::cancel, 0},
  };
  for (const auto& c : cases) {
    // Only the case holding this very token arms the timer. It fires after 100 ms, well inside the
    // server's 1000 ms delay, so the request is under way but unanswered when it is cancelled.
    if (c.options.cancelToken == laterCancelled) QTimer::singleShot(100, laterCancelled.get(), [&] { laterCancelled->cancel(); });
    try {
      await(client->get(c.url, c.options));
      // Without this a request that wrongly succeeds would pass unnoticed. It does not stop the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const HttpException& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
      EXPECT_EQ(error.statusCode(), c.status) << c.name;
      EXPECT_EQ(error.method(), "GET") << c.name;
      if (c.status == 404) {
        EXPECT_EQ(error.bodyJsonObject().value_or(QJsonObject())["method"].toString(), "GET");
        EXPECT_EQ(error.responseHeaders().value("Content-Type"), "application/json");
      }
    }
  }
}

TEST_F(HttpClientTest, LargeAnswersArriveWholeOrFail) {
  // Past 10 MiB and compressing far beyond what the network layer accepts to inflate.
  const QByteArray big(10'600'000, 'a');
  RequestOptions bytes;
  bytes.responseType = ResponseType::bytes;
  // Ten megabytes each way, twice: a loaded machine needs more than the usual deadline.
  const auto deadline = std::chrono::seconds(60);
  const auto file =
      await(client->post("/devserver/echo", RequestBody::fromBytes(big, "application/octet-stream"), bytes), deadline);
  // The echo wraps the body in its own answer, hence a search for the content and not an equality.
  // A failure is not tolerated for this response type.
  EXPECT_TRUE(file.body.contains(big));

  // Compressed and refused: a failure, never an empty success.
  try {
    // Two outcomes are accepted here: the whole content, or an exception of kind unknown. A
    // success with a shortened or empty body fails the test.
    const auto json =
        await(client->post("/devserver/echo", RequestBody::fromBytes(big, "application/octet-stream")), deadline);
    EXPECT_TRUE(json.body.contains(big));
  } catch (const HttpException& error) {
    EXPECT_EQ(error.kind(), HttpException::Kind::unknown) << error.what();
  }
}

TEST_F(HttpClientTest, FollowsRedirectsByHand) {
  struct Case {
    int status;
    QByteArray sentMethod;
    QString expectedMethod;
    bool bodyKept;
  };
  // 302 and 303 turn a POST into a GET and drop the body, while 307 and 308 repeat method and
  // body. The 301 case starts as a GET, so it has no body to lose.
  const Case cases[] = {
      {303, "POST", "GET", false},
      {302, "POST", "GET", false},
      {307, "POST", "POST", true},
      {308, "PUT", "PUT", true},
      {301, "GET", "GET", false},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    options.method = c.sentMethod;
    options.path = "/devserver/redirect";
    // The target has a query of its own; passed as a parameter value it is encoded and stays one
    // value. The final URL must equal it exactly, so nothing of the first request's query is
    // carried along.
    options.queryParameters = {{"status", c.status}, {"to", echoUrl("?hop=1")}};
    if (c.sentMethod != "GET") options.body = RequestBody::fromForm({{"k", "v"}});
    const auto response = await(client->request(options));
    const auto echo = echoed(response);
    EXPECT_EQ(echo["method"].toString(), c.expectedMethod) << c.status;
    EXPECT_EQ(echo["form"].toObject().contains("k"), c.bodyKept) << c.status;
    EXPECT_EQ(response.redirects.size(), 1);
    EXPECT_EQ(response.url.toString(), echoUrl("?hop=1"));
  }

  // A loop ends after the allowed number of hops.
  RequestOptions loop;
  loop.maxRedirects = 3;
  // With no "to" parameter the route keeps redirecting. After three hops the next redirect is not
  // followed but becomes the failure, which is why the error carries status 302.
  loop.path = server().url("/devserver/redirect").toString();
  try {
    await(client->request(loop));
    ADD_FAILURE() << "no failure";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.kind(), HttpException::Kind::badResponse);
    EXPECT_EQ(error.statusCode(), 302);
  }
}

// Records every hook call.
class RecordingInterceptor : public Interceptor {
 public:
  QStringList calls;
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override {
    calls << "request " + options.uri().path();
    co_return options;
  }
  QCoro::Task<HttpResponse> onResponse(HttpResponse response) override {
    calls << QStringLiteral("response %1").arg(response.statusCode);
    co_return response;
  }
  // The hook only observes: the exception still reaches the caller after it returns.
  QCoro::Task<> onError(HttpException error, RequestOptions) override {
    calls << QStringLiteral("error %1").arg(error.statusCode());
    co_return;
  }
};

// Ends every request before it is sent.
class RejectingInterceptor : public Interceptor {
 public:
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override {
    throw HttpException(HttpException::Kind::badResponse, "stopped");
    // Never reached, but it makes the function a coroutine, so the exception is held in the task
    // and appears when that is awaited, not at the call.
    co_return options;
  }
};

TEST_F(HttpClientTest, RunsTheChainPerHopAndOnceForTheOutcome) {
  auto recorder = std::make_shared<RecordingInterceptor>();
  client->addInterceptor(recorder);
  RequestOptions redirected;
  redirected.queryParameters = {{"to", echoUrl()}};
  await(client->get("/devserver/redirect", redirected));
  // The redirect answer itself is not reported: each hop runs onRequest, and only the final answer
  // runs onResponse.
  EXPECT_EQ(recorder->calls, (QStringList{"request /devserver/redirect", "request /devserver/echo", "response 200"}));

  recorder->calls.clear();
  EXPECT_THROW(await(client->get(echoUrl("?status=500"))), HttpException);
  EXPECT_EQ(recorder->calls, (QStringList{"request /devserver/echo", "error 500"}));

  recorder->calls.clear();
  auto stopped = std::make_unique<HttpClient>(BaseOptions{server().baseUrl(), {}, {}, {}, {}});
  stopped->addInterceptor(std::make_shared<RejectingInterceptor>());
  stopped->addInterceptor(recorder);
  server().clearRequests();
  EXPECT_THROW(await(stopped->get("/api/v1/users/me")), HttpException);
  // The rejecting interceptor stands first, so the recorder's onRequest is not reached, yet its
  // onError still hears the outcome, with status 0.
  EXPECT_EQ(recorder->calls, (QStringList{"error 0"}));
  EXPECT_TRUE(server().requests().isEmpty());
}

}  // namespace
