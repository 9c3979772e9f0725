// Message videos: the header lines stored credentials make, the signed address the
// player opens instead of credentials, and the player itself playing the demo clip
// from the development server, muted in a preview and at full volume full screen.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/dependency_injection/core_module.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/widgets/message/media/authorized_image_provider.h"
#include "core/widgets/message/media/authorized_video.h"
#include "core/widgets/message/links/link_preview_fetcher.h"
#include "services/media/media_player.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/requests_settled.h"
#include "support/silent_log_sink.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace authorized_media;
using testing_support::await;

namespace {

QStringList lines(const QList<HeaderField>& headers) {
  QStringList out;
  for (const auto& h : headers) out.append(h.name + ": " + h.value);
  return out;
}

TEST(AuthorizedVideoTest, HeaderLinesFromWhatIsStored) {
  const QString base = "https://chat.example.org";
  struct Case {
    const char* name;
    std::optional<QString> token, session, csrf;
    QStringList expected;
  };
  const QString basic = "Basic " + QString::fromLatin1(QByteArray("me@x.org:KEY").toBase64());
  const QString accept = "Accept: application/json, text/javascript, */*; q=0.01";
  const QList<Case> cases = {
      {"everything stored", "me@x.org:KEY", "S1", "C1",
       {"Authorization: " + basic, accept, "X-CSRFToken: C1", "Referer: " + base,
        "Cookie: django_language=ru; __Host-sessionid=S1; __Host-csrftoken=C1"}},
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, {"Cookie: django_language=ru"}},
      {"a token without a colon, empty cookies", "KEYONLY", "", "", {"Cookie: django_language=ru"}},
      {"a session only", std::nullopt, "S2", std::nullopt, {"Cookie: django_language=ru; __Host-sessionid=S2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(buildAuthorizedHeaders(c.token, c.session, c.csrf, base)), c.expected) << c.name;
  }
}

using testing_support::SilentLogSink;

QByteArray demoClip() {
  QFile file(QCoreApplication::applicationDirPath() + "/../devserver_media/demo-clip.mp4");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class VideoServerTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    tokens = std::make_shared<InMemoryTokenStorage>();
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
  }
  void TearDown() override {
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }
  QString upload(const QString& name, const QByteArray& bytes) {
    MultipartBody body;
    body.files.append(MultipartFile{"file", name, "video/mp4", bytes, {}});
    auto posting = client->post("/user_uploads", RequestBody::fromMultipart(body));
    return await(std::move(posting)).json.toObject().value("url").toString();
  }

  testing_support::DemoUser me;
  std::shared_ptr<InMemoryTokenStorage> tokens;
  std::shared_ptr<HttpClient> client;
};

TEST_F(VideoServerTest, ThePlayerNeverHoldsCredentials) {
  const QString href = upload("clip.mp4", "not really a video");
  ASSERT_FALSE(href.isEmpty());
  const QString base = server().baseUrl();
  await(tokens->saveSessionIdCookie(base, "SESSION"));

  // The organization's upload, relative or absolute: a signed address, no header lines.
  for (const QString& link : {href, base + href}) {
    const MediaRequest own = await(prepareMedia(link, base, client));
    EXPECT_TRUE(own.url.toString().startsWith(base + "/user_uploads/temporary/")) << own.url.toString().toStdString();
    EXPECT_TRUE(own.headers.isEmpty());
  }

  // A thumbnail path, an address already signed: as given, and no request of ours
  // but the one that looks where the address leads, without credentials.
  server().clearRequests();
  for (const QString& link : {base + "/thumbnail/clip.mp4", base + "/user_uploads/temporary/abc"}) {
    const MediaRequest foreign = await(prepareMedia(link, base, client));
    EXPECT_EQ(foreign.url.toString(), link);
    EXPECT_TRUE(foreign.headers.isEmpty()) << link.toStdString();
  }
  for (const QJsonValue& request : server().requests()) {
    const QJsonObject headers = request["headers"].toObject();
    EXPECT_FALSE(headers.contains("authorization")) << request["path"].toString().toStdString();
    EXPECT_FALSE(headers.contains("cookie")) << request["path"].toString().toStdString();
  }
  for (const QString& link : {QString(), QString("ftp://127.0.0.1/user_uploads/a.mp4"), QString("   ")}) {
    EXPECT_THROW(await(prepareMedia(link, base, client)), std::runtime_error) << link.toStdString();
  }

  // The upload lives in an object store on another origin: the player is given the
  // address the server's redirect leads to (a public one in truth; the test's store
  // is on loopback) and the store sees neither key nor cookie.
  link_preview::setLocalAddressesAllowedForTests(true);
  QTcpServer store;
  ASSERT_TRUE(store.listen(QHostAddress::LocalHost, 0));
  QString head;
  QObject::connect(&store, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = store.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      head += QString::fromLatin1(socket->readAll());
      if (!head.contains("\r\n\r\n")) return;
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  const QString storeOrigin = QString("http://127.0.0.1:%1").arg(store.serverPort());
  ASSERT_EQ(server().call("POST", "/devserver/uploads/fault", QJsonObject{{"redirect_to", storeOrigin}}).status, 200);
  const MediaRequest moved = await(prepareMedia(href, base, client));
  link_preview::setLocalAddressesAllowedForTests(false);
  EXPECT_TRUE(moved.url.toString().startsWith(storeOrigin + "/object_store/")) << moved.url.toString().toStdString();
  VideoPlayer player(std::make_shared<MediaPlayer>());
  player.setVolume(0);
  player.open(moved, false);
  EXPECT_TRUE(player.headerFields().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return head.contains("\r\n\r\n"); }, 10000)) << head.toStdString();
  EXPECT_TRUE(head.startsWith("GET /object_store/")) << head.toStdString();
  EXPECT_FALSE(head.contains("authorization", Qt::CaseInsensitive)) << head.toStdString();
  EXPECT_FALSE(head.contains("cookie", Qt::CaseInsensitive)) << head.toStdString();
  EXPECT_FALSE(head.contains("SESSION")) << head.toStdString();
  // No scripts or helper programs in the engine.
  auto engine = player.sharedEngine();
  EXPECT_EQ(engine->property("ytdl"), "no");
  EXPECT_EQ(engine->property("load-scripts"), "no");
}

// Media at addresses from messages: only the organization's own origin (scheme, host
// and port) counts as its own; any other address is opened only where a link card
// may go, so no request leaves for a loopback, private or link-local address.
TEST_F(VideoServerTest, MediaGoOnlyWhereLinkCardsMay) {
  QTcpServer inside;
  ASSERT_TRUE(inside.listen(QHostAddress::Any, 0));
  int reached = 0;
  QObject::connect(&inside, &QTcpServer::newConnection, [&] {
    ++reached;
    inside.nextPendingConnection()->close();
  });
  const QString base = server().baseUrl();
  const QString href = upload("clip.mp4", "not really a video");
  const QString port = QString::number(inside.serverPort());
  const QString ownPort = QString::number(QUrl(base).port());
  const struct {
    QString link;
    bool reached;
  } cases[] = {
      {"http://192.168.1.1/user_uploads/2/ab/cd/a.mp4", false},
      {"http://localhost:" + ownPort + href, false},
      {"http://127.0.0.1:" + port + "/user_uploads/2/ab/cd/a.mp4", false},
      {"http://[::127.0.0.1]:" + port + "/a.mp4", false},
      {"http://[::ffff:127.0.0.1]:" + port + "/a.mp4", false},
      {"http://[::ffff:10.0.0.1]/a.mp4", false},
      {"http://169.254.169.254/latest/a.mp4", false},
      {base + href, true},
      {base + "/static/clip.mp4", true},
  };
  auto publicClient = std::make_shared<HttpClient>();
  publicClient->addInterceptor(link_preview::hopCheck());
  ImageFetcher pictures([this] { return client; }, [publicClient] { return publicClient; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    EXPECT_EQ(await(link_preview::mayReach(QUrl(c.link))), c.reached);
    if (c.reached) {
      EXPECT_TRUE(await(prepareMedia(c.link, base, client)).url.toString().startsWith(base));
      continue;
    }
    EXPECT_THROW(await(prepareMedia(c.link, base, client)), std::runtime_error);
    EXPECT_ANY_THROW(await(pictures.fetch(QUrl(c.link), base)));
  }
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(reached, 0);
}

// A redirect leads the player nowhere unchecked: one to a private address refuses
// the video before any request goes there, and the engine, handed an address that
// redirects, does not follow it.
TEST_F(VideoServerTest, NoRedirectToAnUncheckedAddress) {
  const QString base = server().baseUrl();
  const QString href = upload("clip.mp4", "not really a video");
  ASSERT_EQ(server().call("POST", "/devserver/uploads/fault", QJsonObject{{"redirect_to", "http://10.9.9.9"}}).status, 200);
  EXPECT_THROW(await(prepareMedia(href, base, client)), std::runtime_error);

  QTcpServer inside;
  ASSERT_TRUE(inside.listen(QHostAddress::LocalHost, 0));
  int reached = 0;
  QObject::connect(&inside, &QTcpServer::newConnection, [&] {
    ++reached;
    inside.nextPendingConnection()->close();
  });
  QTcpServer outside;
  ASSERT_TRUE(outside.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&outside, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = outside.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      socket->readAll();
      socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(inside.serverPort()) +
                    "/a.mp4\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  VideoPlayer player(std::make_shared<MediaPlayer>());
  QSignalSpy failed(&player, &VideoPlayer::failed);
  player.setVolume(0);
  player.open(MediaRequest{QUrl(QString("http://127.0.0.1:%1/a.mp4").arg(outside.serverPort())), {}}, false);
  ASSERT_TRUE(failed.wait(10000));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(reached, 0);
}

// Uploads whose bytes are a playlist or a stream index name further addresses: the
// engine opens none of them and the file is offered for download instead.
TEST_F(VideoServerTest, PlaylistsAndStreamIndexesAreRefused) {
  QTcpServer named;
  ASSERT_TRUE(named.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  QObject::connect(&named, &QTcpServer::newConnection, [&] {
    ++connections;
    named.nextPendingConnection()->close();
  });
  const QByteArray address = "http://127.0.0.1:" + QByteArray::number(named.serverPort());
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"playlist.mp4", "#EXTM3U\n#EXTINF:1,clip\n" + address + "/clip.mp4\n" + address + "/other.webm\n"},
      {"index.mp4", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
                        address + "/segment0.ts\n#EXTINF:1.0,\n" + address + "/segment1.ts\n#EXT-X-ENDLIST\n"},
      {"variants.mp4", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1280000\n" + address + "/low.m3u8\n"},
  };
  Container& container = Container::instance();
  container.unregister<HttpClient>();
  container.registerLazySingleton<HttpClient>([this] { return client; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString href = upload(c.name, c.bytes);
    AuthorizedVideo preview;
    preview.setFileUrl(href);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.loading(); }, 10000));
    EXPECT_TRUE(preview.refused()) << preview.error().toStdString();
    // The engine has nothing left to open.
    ASSERT_NE(preview.player(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.player()->engine()->property("idle-active") == "yes"; }, 10000));
    EXPECT_EQ(connections, 0);
  }
  container.unregister<HttpClient>();
}

// Plays the demo clip made at set-up: the engine holds the header lines as a list
// (Accept keeps its commas), reports the picture's size and runs to the end.
TEST_F(VideoServerTest, PlaysTheDemoClip) {
  const QByteArray clip = demoClip();
  ASSERT_FALSE(clip.isEmpty()) << "the set-up makes build/devserver_media/demo-clip.mp4";
  const QString href = upload("demo-clip.mp4", clip);
  const MediaRequest request = await(prepareMedia(href, server().baseUrl(), client));
  EXPECT_TRUE(request.headers.isEmpty());

  auto engine = std::make_shared<MediaPlayer>();
  VideoPlayer player(engine);
  QSignalSpy loaded(&player, &VideoPlayer::fileLoaded);
  QSignalSpy failures(&player, &VideoPlayer::failed);
  player.setVolume(0);
  player.open(request, true);
  EXPECT_TRUE(player.headerFields().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 1 || !failures.isEmpty(); }, 10000));
  ASSERT_TRUE(failures.isEmpty()) << failures.first().first().toString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.videoWidth() > 0; }, 10000));
  EXPECT_EQ(player.videoWidth(), 640);
  EXPECT_EQ(player.videoHeight(), 360);
  EXPECT_NEAR(player.duration(), 1.0, 0.1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > 0.5; }, 10000)) << player.position();
  EXPECT_EQ(player.volume(), 0);
  // The player fetched the signed address, without credentials.
  bool fetched = false;
  for (const QJsonValue& r : server().requests()) {
    if (!r["path"].toString().startsWith("/user_uploads/temporary/")) continue;
    fetched = true;
    EXPECT_FALSE(r["headers"].toObject().keys().join(",").toLower().contains("authorization"));
  }
  EXPECT_TRUE(fetched);
}

// The preview plays nothing and stays muted; the full-screen page plays the
// application's player at 100 and stops it when it goes.
TEST_F(VideoServerTest, PreviewMutedFullScreenLoudAndStoppedOnClose) {
  const QByteArray clip = demoClip();
  ASSERT_FALSE(clip.isEmpty());
  const QString href = upload("demo-clip.mp4", clip);
  auto shared = std::make_shared<MediaPlayer>();
  Container& container = Container::instance();
  container.unregister<MediaPlayer>();
  container.unregister<HttpClient>();
  container.unregister<TokenStorage>();
  container.registerLazySingleton<MediaPlayer>([shared] { return shared; });
  container.registerLazySingleton<HttpClient>([this] { return client; });
  container.registerLazySingleton<TokenStorage>([this] { return tokens; });

  AuthorizedVideo preview;
  preview.setFileUrl(href);
  EXPECT_TRUE(preview.loading());
  EXPECT_NEAR(preview.aspectRatio(), 16.0 / 9.0, 1e-9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.loading(); }, 10000));
  EXPECT_EQ(preview.error(), QString());
  ASSERT_NE(preview.player(), nullptr);
  EXPECT_NE(preview.player()->engine(), shared.get());
  EXPECT_EQ(preview.player()->volume(), 0);
  EXPECT_TRUE(preview.player()->paused());

  {
    AuthorizedVideo page;
    page.setFullScreen(true);
    page.setFileUrl(href);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 10000));
    EXPECT_EQ(page.error(), QString());
    EXPECT_EQ(page.player()->engine(), shared.get());
    EXPECT_EQ(page.player()->volume(), 100);
    EXPECT_FALSE(page.player()->paused());
    EXPECT_EQ(shared->property("audio-device"), "auto");
    EXPECT_FALSE(shared->property("path").isEmpty());
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return shared->property("path").isEmpty(); }, 10000));

  AuthorizedVideo broken;
  broken.setFileUrl("ftp://127.0.0.1/user_uploads/x.mp4");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !broken.loading(); }, 10000));
  EXPECT_EQ(broken.error(), "Invalid media URL");
  container.unregister<MediaPlayer>();
  container.unregister<HttpClient>();
  container.unregister<TokenStorage>();
}

// A preview off screen gives its player back and takes a new one when on screen
// again; the application's player lives while a page holds it. Once the last video
// goes, no engine (nor its threads) is left.
TEST_F(VideoServerTest, PlayersEndWithTheLastVideoOnScreen) {
  const QByteArray clip = demoClip();
  ASSERT_FALSE(clip.isEmpty());
  const QString href = upload("demo-clip.mp4", clip);
  auto core = std::make_shared<CoreModule>();
  Container& container = Container::instance();
  container.unregister<MediaPlayer>();
  container.unregister<HttpClient>();
  container.unregister<TokenStorage>();
  container.registerFactory<MediaPlayer>([core] { return core->mediaPlayer(); });
  container.registerLazySingleton<HttpClient>([this] { return client; });
  container.registerLazySingleton<TokenStorage>([this] { return tokens; });
  const int before = MediaPlayer::alive();

  auto preview = std::make_unique<AuthorizedVideo>();
  preview->setFileUrl(href);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->loading() && preview->player(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->player()->videoWidth() > 0; }, 10000));
  EXPECT_EQ(MediaPlayer::alive(), before + 1);
  QSignalSpy players(preview.get(), &AuthorizedVideo::playerChanged);
  preview->setActive(false);
  EXPECT_EQ(preview->player(), nullptr);
  EXPECT_EQ(players.size(), 1);
  EXPECT_EQ(MediaPlayer::alive(), before);
  EXPECT_NEAR(preview->aspectRatio(), 640.0 / 360.0, 1e-9);
  EXPECT_EQ(preview->error(), QString());
  preview->setActive(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->loading() && preview->player(); }, 10000));
  EXPECT_EQ(preview->error(), QString());
  EXPECT_EQ(MediaPlayer::alive(), before + 1);

  {
    AuthorizedVideo page;
    page.setFullScreen(true);
    page.setFileUrl(href);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading() && page.player(); }, 10000));
    EXPECT_EQ(page.error(), QString());
    // Asked for again while held, it is the same player.
    EXPECT_EQ(container.get<MediaPlayer>().get(), page.player()->engine());
    EXPECT_EQ(MediaPlayer::alive(), before + 2);
  }
  EXPECT_EQ(MediaPlayer::alive(), before + 1);
  preview.reset();
  EXPECT_EQ(MediaPlayer::alive(), before);

  // A preview hidden before its first open makes no player until it shows.
  AuthorizedVideo hidden;
  hidden.setActive(false);
  hidden.setFileUrl(href);
  // The open is queued for the next turn of the loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(hidden.player(), nullptr);
  EXPECT_EQ(MediaPlayer::alive(), before);
  hidden.setActive(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hidden.loading() && hidden.player(); }, 10000));
  EXPECT_EQ(hidden.error(), QString());
  EXPECT_EQ(MediaPlayer::alive(), before + 1);
  container.unregister<MediaPlayer>();
  container.unregister<HttpClient>();
  container.unregister<TokenStorage>();
}

}  // namespace
