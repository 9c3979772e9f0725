// An animated upload of the showcase conversation, drawn as a message draws it: the
// authorized loader fetches it from the development server with the user's
// credentials, the animation plays its frames from those bytes and stops while it
// is out of its window. The composer's tile of an attachment under edit shows it
// through the same loader.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "services/token_storage/in_memory_token_storage.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/showcase_fixture.h"
#include "support/view_shots.h"
#include "support/silent_log_sink.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testing_support::SilentLogSink;

class AuthorizedAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    const QString fixture = testing_support::writeShowcaseFixture(dir.path());
    ASSERT_FALSE(fixture.isEmpty());
    server = std::make_unique<testing_support::DevServer>(testing_support::DevServer::Options{.fixture = fixture});
    AppConstants::baseUrl = server->baseUrl();
    const auto me = server->user();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    testing_support::await(tokens->saveToken(server->baseUrl(), me.email, me.apiKey));
    auto client = DioFactory::build(server->baseUrl(), tokens, std::make_shared<SilentLogSink>());
    Container::instance().unregister<HttpClient>();
    Container::instance().registerLazySingleton<HttpClient>([client] { return client; });
  }
  void TearDown() override {
    view.reset();
    Container::instance().unregister<HttpClient>();
    AppConstants::baseUrl.clear();
  }

  // Loads a window holding `body` with `pictureUrl` in its context.
  void load(const QByteArray& body, const QString& pictureUrl, QSize size = QSize(400, 400)) {
    const QString qml = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(qml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: \"white\"\n" + body + "\n}\n");
    file.close();
    view = std::make_unique<testing_support::QmlView>(QUrl::fromLocalFile(qml), size);
    view->context()->setContextProperty(QStringLiteral("pictureUrl"), pictureUrl);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
  }
  // The requests for `path`, each checked to carry the user's credentials.
  int fetchesWithCredentials(const QString& path) {
    int fetches = 0;
    for (const QJsonValue& request : server->requests()) {
      if (request["path"].toString() != path) continue;
      ++fetches;
      EXPECT_TRUE(request["headers"].toObject().keys().join(",").toLower().contains("authorization")) << path.toStdString();
    }
    return fetches;
  }

  const QString path = QStringLiteral("/user_uploads/2/5c/Gx8kTq3w/test-pattern.gif");
  QTemporaryDir dir;
  std::unique_ptr<testing_support::DevServer> server;
  std::unique_ptr<testing_support::QmlView> view;
};

TEST_F(AuthorizedAnimationTest, PlaysTheLoadersBytesOnlyWhileInTheWindow) {
  load("  AuthorizedImage { objectName: \"picture\"; x: 20; y: 20; imageUrl: pictureUrl; maxWidth: 240 }",
       server->baseUrl() + path);
  auto* picture = view->find<QQuickItem>(QStringLiteral("picture"));
  auto* animation = view->find<QQuickItem>(QStringLiteral("authorizedAnimation"));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return animation->property("playing").toBool(); }, 10000))
      << "the upload never started to play";
  EXPECT_TRUE(animation->property("animated").toBool());

  // Fetched once, with the user's credentials.
  EXPECT_EQ(fetchesWithCredentials(path), 1);

  // Frames change on screen.
  auto frames = [&](int wanted) {
    QSet<QByteArray> seen;
    testing_support::waitUntil([&] {
      const QRectF box = animation->mapRectToScene(QRectF(0, 0, animation->width(), animation->height()));
      const QImage shot = view->window()->grabWindow().copy(box.toRect());
      seen.insert(QCryptographicHash::hash(QByteArrayView(shot.constBits(), shot.sizeInBytes()), QCryptographicHash::Md5));
      return seen.size() >= wanted;
    });
    return seen.size();
  };
  EXPECT_GE(frames(3), 3);
  // Two moments of it for review.
  for (const char* moment : {"a", "b"}) {
    EXPECT_TRUE(view->window()->grabWindow().save(testing_support::shotsDir() + "/authorized_animation_" + moment + ".png"));
    QTest::qWait(350);
  }

  // Out of the window: paused; back in it: playing again.
  picture->setY(-2 * picture->height() - 50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !animation->property("playing").toBool(); }, 10000));
  picture->setY(20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return animation->property("playing").toBool(); }, 10000));
  EXPECT_GE(frames(2), 2);
  picture->setVisible(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !animation->property("playing").toBool(); }, 10000));
}

// A small GIF in the thumbnail format of server 9 is drawn at its own size in a wide
// row, with or without the original's size in the markup, never blown up to the
// thumbnail format's 840 by 560; in a narrow row it is scaled down to fit.
TEST_F(AuthorizedAnimationTest, ASmallGifKeepsItsSize) {
  const QString thumbnail = "/user_uploads/thumbnail/2/5c/Gx8kTq3w/test-pattern.gif/840x560.webp";
  const struct {
    const char* name;
    QString attributes;
    int width;
    QSize drawn;
  } cases[] = {
      {"with the original's size", "data-original-dimensions=\"360x240\" ", 860, {360, 240}},
      {"without it", "", 860, {360, 240}},
      {"in a narrow row", "data-original-dimensions=\"360x240\" ", 180, {180, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString html = "<div class=\"message_inline_image\"><a href=\"" + path + "\" title=\"test-pattern.gif\"><img " +
                         c.attributes + "src=\"" + thumbnail + "\"></a></div>";
    load("  MessageHtml { x: 10; y: 10; width: " + QByteArray::number(c.width) + "; content: pictureUrl; messageId: 1 }",
         html, QSize(900, 300));
    std::function<QQuickItem*(QQuickItem*)> pictureIn = [&](QQuickItem* item) -> QQuickItem* {
      for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == "authorizedImage") return child;
        if (QQuickItem* found = pictureIn(child)) return found;
      }
      return nullptr;
    };
    QQuickItem* picture = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      picture = pictureIn(view->root());
      return picture && !picture->property("loading").toBool();
    }, 10000)) << (picture ? "still loading" : "no picture");
    EXPECT_FALSE(picture->property("failed").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QSize(int(picture->implicitWidth()), int(picture->implicitHeight())) == c.drawn; }, 10000))
        << picture->implicitWidth() << "x" << picture->implicitHeight();
    EXPECT_TRUE(view->window()->grabWindow().save(
        testing_support::shotsDir() + QString("/small_gif_%1.png").arg(&c - cases)));
  }
}

// The tile of an attachment the message under edit carries shows the upload through
// the same loader, with the user's credentials.
using EditingAttachmentTileTest = AuthorizedAnimationTest;

TEST_F(EditingAttachmentTileTest, ShowsTheUploadThroughTheAuthorizedLoader) {
  load("  EditingAttachmentTile { fileName: \"test-pattern.gif\"; extension: \"gif\"; isImage: true; url: pictureUrl }",
       path);
  auto* picture = view->find<QQuickItem>(QStringLiteral("editingAttachmentPicture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->property("source").toUrl().toString().startsWith(QStringLiteral("image://authorized/")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture->property("status").toInt() == 1; }, 10000))  // Image.Ready
      << picture->property("status").toInt();
  EXPECT_EQ(fetchesWithCredentials(path), 1);
}

}  // namespace
