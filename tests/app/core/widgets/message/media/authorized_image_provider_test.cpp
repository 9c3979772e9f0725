// The credentials rule of message images and their fetching against the development
// server: credentials for the organization's uploads only, none after a hop to
// another origin, and the 50-image memory.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/widgets/message/media/authorized_image_provider.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace authorized_media;
using testing_support::await;

namespace {

// Each row runs through resolveUri first and shouldUseAuthorizedClient second. A row gets
// credentials only if scheme, host and port match the base and the path lies under /user_uploads/,
// so /user_uploadsx/ and /thumbnail/ fail on the path alone.
TEST(AuthorizedImageRulesTest, ResolveAndCredentials) {
  // The explicit default port is deliberate input: an absolute address without a port still counts
  // as the same origin, while a relative path resolved against this base keeps the ":443" in its
  // text.
  const QString base = "https://chat.example.com:443";
  const struct {
    QString text;
    // Holds nullopt where the text gives no usable address, as with blanks only or an unclosed
    // IPv6 bracket. The credentials column is not checked for such rows.
    std::optional<QString> resolved;
    bool credentials;
  } cases[] = {
      {"https://chat.example.com/user_uploads/2/a/b.png", "https://chat.example.com/user_uploads/2/a/b.png", true},
      {"http://chat.example.com/user_uploads/2/a/b.png", "http://chat.example.com/user_uploads/2/a/b.png", false},
      {"https://chat.example.com/thumbnail/2/a/b.png", "https://chat.example.com/thumbnail/2/a/b.png", false},
      {"https://chat.example.com:8443/user_uploads/b.png", "https://chat.example.com:8443/user_uploads/b.png", false},
      {"https://CHAT.example.com/user_uploads/b.png", "https://chat.example.com/user_uploads/b.png", true},
      {"https://evil.example.org/user_uploads/b.png", "https://evil.example.org/user_uploads/b.png", false},
      {"//chat.example.com/user_uploads/b.png", "https://chat.example.com/user_uploads/b.png", true},
      {"/user_uploads/2/a/b.png", "https://chat.example.com:443/user_uploads/2/a/b.png", true},
      {"/user_uploadsx/b.png", "https://chat.example.com:443/user_uploadsx/b.png", false},
      {"  ", std::nullopt, false},
      {"http://[::1", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto url = resolveUri(c.text, base);
    EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.resolved) << c.text.toStdString();
    if (url) {
      EXPECT_EQ(shouldUseAuthorizedClient(*url, base), c.credentials) << c.text.toStdString();
    }
  }
  // Without a base a relative path has nothing to resolve against, and no address, not even a full
  // https one, may receive credentials.
  EXPECT_FALSE(resolveUri("/user_uploads/b.png", "").has_value());
  EXPECT_FALSE(shouldUseAuthorizedClient(QUrl("https://chat.example.com/user_uploads/b.png"), ""));
}

// The engine frees a response only after its finished(): a cancelled one reports
// at once, and the answer still on its way reports nothing more.
TEST(AuthorizedImageRulesTest, ACancelledResponseFinishesOnce) {
  // The provider has no fetcher and its base address is empty, so this test is about signalling
  // alone and needs no server.
  AuthorizedImageProvider provider(nullptr, std::make_shared<ImageBytesCache>(), [] { return QString(); });
  std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse("/user_uploads/a.png", QSize()));
  int finished = 0;
  QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { ++finished; });
  response->cancel();
  EXPECT_EQ(finished, 1);
  // This wait is meant to run out: it keeps the event loop turning for 100 ms, giving a late
  // second finished() the chance to arrive and be counted.
  EXPECT_FALSE(testing_support::waitUntil([&] { return finished > 1; }, std::chrono::milliseconds(100)));
}

// The order of calls matters, because take() also renews an entry. After 1 is taken, 2 is the
// oldest of the fifty, so putting 51 drops 2 and keeps 1.
TEST(AuthorizedImageRulesTest, KeepsTheFiftyLastUsed) {
  ImageBytesCache cache(50);
  for (int i = 1; i <= 50; ++i) cache.put(QString::number(i), QByteArray::number(i));
  EXPECT_TRUE(cache.take("1").has_value());  // the first becomes the newest
  cache.put("51", "51");                     // and the second goes
  EXPECT_FALSE(cache.take("2").has_value());
  EXPECT_TRUE(cache.take("1").has_value());
  // Before this loop the cache holds 3 to 51 and the renewed 1, fifty entries in all. The fifty
  // puts from 52 to 101 replace every one of them, so even 1 is gone and the size stays at 50.
  for (int i = 52; i <= 101; ++i) cache.put(QString::number(i), QByteArray::number(i));
  EXPECT_FALSE(cache.take("1").has_value());  // 51 newer ones since
  EXPECT_EQ(cache.keys().size(), 50);
}

using testing_support::SilentLogSink;

// Makes a real 4 by 3 PNG in memory, so that a fetched picture can be compared byte for byte with
// what was uploaded and can also be decoded by the image provider.
QByteArray pngBytes() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

// Runs an ImageFetcher against the development server with two clients: one built with the demo
// user's stored token and a plain one that knows no credentials. Which of them carried a request
// is read back from the headers in the server's request log.
class ImageFetchTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    // The base class goes first, since everything below asks server() for its user and address.
    // The token must be saved before the client is used, or its requests would have no credentials
    // to send.
    DevServerTest::SetUp();
    me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    // The clients are handed over as functions that read the fixture's members when called, so the
    // fixture has to outlive the fetcher.
    fetcher = std::make_unique<ImageFetcher>([this] { return client; }, [this] { return publicClient; });
  }
  void TearDown() override {
    // The base address is global to the process, so it is emptied here to keep this server's
    // address from reaching the next test.
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }
  // Posts through the client with credentials and returns the address the server assigned. An
  // answer without a "url" field gives an empty string, so callers assert on the result before
  // building on it.
  QString upload(const QString& name, const QByteArray& bytes) {
    MultipartBody body;
    body.files.append(MultipartFile{"file", name, "image/png", bytes, {}});
    auto posting = client->post("/user_uploads", RequestBody::fromMultipart(body));
    return await(std::move(posting)).json.toObject().value("url").toString();
  }
  // Later matches overwrite earlier ones, so the last request for the path decides, and no match
  // at all gives false. Only the path is compared, not the host, so callers clear the log when an
  // earlier request could be mistaken for theirs.
  bool lastRequestAuthorized(const QString& path) {
    bool authorized = false;
    for (const QJsonValue& request : server().requests()) {
      if (request["path"].toString() == path) authorized = request["headers"].toObject().keys().join(",").toLower().contains("authorization");
    }
    return authorized;
  }

  testing_support::DemoUser me;
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<HttpClient> publicClient = std::make_shared<HttpClient>();
  std::unique_ptr<ImageFetcher> fetcher;
};

// Emoji the organization added: credentials for any path of its own origin, none for
// another origin, and none for an upload asked for without them.
TEST_F(ImageFetchTest, EmojiCredentialsByOrigin) {
  const QString base = server().baseUrl();
  QUrl elsewhere(base + "/user_avatars/realm/emoji/tavrel.svg");
  elsewhere.setHost("localhost");
  const struct {
    const char* name;
    QUrl url;
    // Passed on to fetch(): true allows credentials for any path of the base's origin, false only
    // for uploads. The first two rows share one address and differ in this flag alone.
    bool wholeOrigin;
    bool authorized;
  } cases[] = {
      {"own emoji", QUrl(base + "/user_avatars/realm/emoji/tavrel.svg"), true, true},
      {"own emoji as an upload rule", QUrl(base + "/user_avatars/realm/emoji/tavrel.svg"), false, false},
      {"another origin", elsewhere, true, false},
  };
  for (const auto& c : cases) {
    // All rows ask for the same path, so an entry left from the row before could answer for this
    // one.
    server().clearRequests();
    const QByteArray bytes = await(fetcher->fetch(c.url, base, c.wholeOrigin));
    // The emoji is served with or without credentials, so the bytes alone can't tell the rows
    // apart; the logged headers do.
    EXPECT_TRUE(bytes.startsWith("<svg")) << c.name;
    EXPECT_EQ(lastRequestAuthorized(c.url.path()), c.authorized) << c.name;
  }
}

TEST_F(ImageFetchTest, CredentialsOnlyForTheOrganizationsUploads) {
  const QByteArray png = pngBytes();
  const QString href = upload("dot.png", png);
  ASSERT_FALSE(href.isEmpty());
  const QUrl own = *resolveUri(href, server().baseUrl());
  EXPECT_EQ(await(fetcher->fetch(own, server().baseUrl())), png);
  EXPECT_TRUE(lastRequestAuthorized(href));

  // The same server under another name is another origin: no credentials, and the
  // server refuses the upload.
  QUrl other = own;
  other.setHost("localhost");
  // The authorized fetch above is still in the log and would fail the loop below, which looks at
  // every request.
  server().clearRequests();
  EXPECT_THROW(await(fetcher->fetch(other, server().baseUrl())), HttpException);
  for (const QJsonValue& request : server().requests()) {
    EXPECT_FALSE(request["headers"].toObject().keys().join(",").toLower().contains("authorization"));
  }

  // A redirect to another port: the next hop has no credentials.
  QTcpServer store;
  ASSERT_TRUE(store.listen(QHostAddress::LocalHost, 0));
  QString head;
  QObject::connect(&store, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = store.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      head += QString::fromLatin1(socket->readAll());
      // A request head may arrive in several pieces. Answering waits for the blank line that ends
      // it, so the checks on head below see all of its header lines.
      if (!head.contains("\r\n\r\n")) return;
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(png.size()) +
                    "\r\nConnection: close\r\n\r\n" + png);
      socket->disconnectFromHost();
    });
  });
  // Tells the development server to answer uploads with a redirect to the local store, whose
  // different port makes it another origin.
  const auto answer = server().call("POST", "/devserver/uploads/fault",
                                    QJsonObject{{"redirect_to", QString("http://127.0.0.1:%1").arg(store.serverPort())}});
  ASSERT_EQ(answer.status, 200);
  // Receiving the same bytes shows that the redirect was followed; the recorded head then shows
  // what the second hop was sent.
  EXPECT_EQ(await(fetcher->fetch(own, server().baseUrl())), png);
  EXPECT_TRUE(head.startsWith("GET /object_store/")) << head.toStdString();
  EXPECT_FALSE(head.contains("authorization", Qt::CaseInsensitive)) << head.toStdString();
  EXPECT_FALSE(head.contains("cookie", Qt::CaseInsensitive)) << head.toStdString();
}

// The first picture of a message body, and the image id its view asks the loader for.
std::optional<message_html::Block> firstPicture(const message_html::Blocks& blocks) {
  // Searches depth first in document order: a block is tested before its children, and the
  // children before the next sibling. An empty list gives nullopt.
  for (const message_html::Block& block : blocks) {
    if (block.kind == message_html::BlockKind::image) return block;
    if (auto inner = firstPicture(block.children)) return inner;
  }
  return std::nullopt;
}

// Pictures of messages in every format the supported servers send: the organization's
// uploads carry its credentials whatever the markup; nothing else does.
TEST_F(ImageFetchTest, MessagePicturesCarryCredentialsOnlyForUploads) {
  const QString base = server().baseUrl();
  const QString href = upload("dot.png", pngBytes());
  ASSERT_TRUE(href.startsWith("/user_uploads/"));
  // The 14 characters cut off are "/user_uploads/", which the assertion above guarantees. For
  // example /user_uploads/2/ab/dot.png becomes /user_uploads/thumbnail/2/ab/dot.png/840x560.webp.
  const QString thumbnail = "/user_uploads/thumbnail/" + href.mid(14) + "/840x560.webp";
  QUrl elsewhere(base + href);
  // Under this name the address still leads to the same server, so a request wrongly sent for the
  // outside image would show up in its log.
  elsewhere.setHost("localhost");
  auto preview = [](const QString& link, const QString& picture) {
    return QString(R"(<div class="message_inline_image"><a href="%1" title="dot.png">%2</a></div>)").arg(link, picture);
  };
  const struct {
    const char* name;
    QString html;
    QString requested;  // the path the server is asked for; "" when nothing may be asked
    bool credentials;
  } cases[] = {
      {"thumbnail without the type", preview(href, R"(<img data-original-dimensions="4x3" src=")" + thumbnail + "\">"),
       thumbnail, true},
      {"thumbnail with the type",
       preview(href, R"(<img data-original-content-type="image/png" src=")" + thumbnail + "\">"), thumbnail, true},
      {"before thumbnails", preview(href, "<img src=\"" + href + "\">"), href, true},
      {"the organization's absolute address", preview(base + href, "<img src=\"" + base + thumbnail + "\">"),
       thumbnail, true},
      {"outside image", preview(elsewhere.toString(), "<img src=\"" + elsewhere.toString() + "\">"), "", false},
      {"same origin, not an upload", preview("/static/dot.png", R"(<img src="/static/dot.png">)"), "/static/dot.png",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows share one thumbnail address. A new cache for each row makes every picture come
    // from the server, not from bytes kept by the row before.
    AuthorizedImageProvider provider(fetcher.get(), std::make_shared<ImageBytesCache>(), [base] { return base; });
    const auto picture = firstPicture(message_html::buildBlocks(c.html, base));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->anonymous, !c.credentials);
    server().clearRequests();
    // An anonymous block is marked by the public prefix in front of its address, which is how the
    // provider learns that no credentials may go with it. The whole id is then percent-encoded,
    // prefix included.
    const QString id = (picture->anonymous ? QString(kPublicPrefix) : QString()) + picture->url;
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(QUrl::toPercentEncoding(id), QSize()));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    ASSERT_TRUE(finished.wait(10000));
    // Success goes together with credentials in this table: the outside image and the static path
    // both have to end in an error.
    EXPECT_EQ(response->errorString().isEmpty(), c.credentials) << response->errorString().toStdString();
    QStringList paths;
    for (const QJsonValue& request : server().requests()) {
      paths << request["path"].toString();
      EXPECT_EQ(request["headers"].toObject().keys().join(",").toLower().contains("authorization"), c.credentials);
    }
    // Comparing the whole list also catches a repeated or additional request, and for the outside
    // image it demands that none was made.
    EXPECT_EQ(paths, c.requested.isEmpty() ? QStringList() : QStringList{c.requested});
  }
}

}  // namespace
