// Round avatar pictures: the middle square of the picture at the asked size, a disc
// with a smooth edge and clear corners, fetched from the organization's server.

#include "core/widgets/avatar_image_provider.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/view_shots.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three equal stripes, red, green and blue, across the longer side.
QByteArray stripes(QSize size) {
  // The format has no alpha channel, so transparency found in a result comes from the rounding.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  const bool wide = size.width() >= size.height();
  // The sides used here divide by three: 90 gives stripes of 30 and 9 gives stripes of 3. A
  // remainder would leave pixels unpainted, and a new QImage starts with undefined contents.
  const int step = (wide ? size.width() : size.height()) / 3;
  const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    painter.fillRect(wide ? QRect(i * step, 0, step, size.height()) : QRect(0, i * step, size.width(), step), colors[i]);
  }
  painter.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

// Looks along one row near the top, where the disc's edge runs at a slant and smoothing leaves
// partly transparent pixels. A hard cut would give only 0 and 255.
bool hasSoftEdge(const QImage& image) {
  for (int x = 0; x < image.width(); ++x) {
    const int alpha = qAlpha(image.pixel(x, image.height() / 8));
    if (alpha > 0 && alpha < 255) return true;
  }
  return false;
}

TEST(RoundAvatarPictureTest, TheMiddleSquareCutToADisc) {
  const struct {
    const char* name;
    QSize picture;
    QSize requested;
    int side;
  } cases[] = {
      {"wide, scaled down", {90, 30}, {24, 24}, 24},
      {"tall, scaled down", {30, 90}, {24, 24}, 24},
      {"wide, scaled up", {9, 3}, {60, 60}, 60},
      {"no size asked: the shorter side", {90, 30}, {}, 30},
      {"an oblong ask: its shorter side", {90, 30}, {40, 20}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is square, with the shorter requested side or, when no size is asked, the shorter
    // side of the picture: a request of 40 by 20 gives 20, and none at all on 90 by 30 gives 30.
    const QImage round = roundAvatarPicture(stripes(c.picture), c.requested);
    ASSERT_EQ(round.size(), QSize(c.side, c.side));
    const int middle = c.side / 2;
    // The middle square of a 90 by 30 picture covers x from 30 to 59, exactly the green stripe; a
    // square cut from either end would be red or blue.
    EXPECT_EQ(QColor(round.pixel(middle, middle)), QColor(Qt::green));
    for (const QPoint corner : {QPoint(0, 0), QPoint(c.side - 1, 0), QPoint(0, c.side - 1), QPoint(c.side - 1, c.side - 1)}) {
      EXPECT_EQ(qAlpha(round.pixel(corner)), 0);
    }
    EXPECT_TRUE(hasSoftEdge(round));
  }
  // Bytes that cannot be decoded give a null image, and so do no bytes at all.
  EXPECT_TRUE(roundAvatarPicture("not a picture", {40, 40}).isNull());
  EXPECT_TRUE(roundAvatarPicture({}, {40, 40}).isNull());
}

class AvatarImageProviderTest : public testing_support::DevServerTest {
 protected:
  // The response's picture, or its error when it failed.
  std::pair<QImage, QString> request(const QUrl& picture, QSize size) {
    // The provider is called directly here, so the test removes the scheme and provider name that
    // the QML engine would strip before passing on the id.
    const QString prefix = QStringLiteral("image://avatar/");
    const QString id = AvatarImageProvider::url(picture).toString().mid(prefix.size());
    // The caller owns the response, as the engine would in its place.
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
    bool finished = false;
    // Connected after the request has begun, so this relies on the signal coming later from the
    // event loop; one sent during the request would be missed and the wait would run out.
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return finished; }));
    // The error is read first, so a failed response gives a null image with its text and is never
    // asked for a texture.
    if (!response->errorString().isEmpty()) return {{}, response->errorString()};
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return {factory ? factory->image() : QImage(), {}};
  }

  QNetworkAccessManager network;
  // The provider gets a function that returns the network manager. Being declared after the
  // manager, it is destroyed before it.
  AvatarImageProvider provider{[this] { return &network; }};
};

TEST_F(AvatarImageProviderTest, FetchesAndRoundsTheServersPicture) {
  const auto user = server().user();
  const auto [image, error] = request(server().url(QStringLiteral("/user_avatars/%1/avatar.svg").arg(user.userId)), {80, 80});
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(image.size(), QSize(80, 80));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  // Only opacity is checked in the middle, since the colours are up to the server's picture.
  EXPECT_EQ(qAlpha(image.pixel(40, 40)), 255);
}

TEST_F(AvatarImageProviderTest, FailsWithoutAPicture) {
  // Each row must end in an error text and a null image, and must still finish, because the helper
  // waits for the signal in failures as well.
  const struct {
    const char* name;
    QUrl url;
  } cases[] = {
      {"missing", server().url(QStringLiteral("/user_avatars/999999/avatar.svg"))},
      {"not a picture", server().url(QStringLiteral("/api/v1/server_settings"))},
      {"not http", QUrl(QStringLiteral("file:///etc/hostname"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [image, error] = request(c.url, {80, 80});
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(image.isNull());
  }
  // No picture address gives an empty image address, not a prefix with nothing behind it.
  EXPECT_TRUE(AvatarImageProvider::url(QUrl()).isEmpty());
}

// The shared avatar shows the server's picture as a disc at every size, in both modes.
TEST_F(AvatarImageProviderTest, TheAvatarShowsThePictureAsADisc) {
  const QString picture = server().url(QStringLiteral("/user_avatars/%1/avatar.svg").arg(server().user().userId)).toString();
  QTemporaryDir dir;
  QFile scene(dir.filePath(QStringLiteral("Avatars.qml")));
  ASSERT_TRUE(scene.open(QIODevice::WriteOnly));
  // The single arg() call fills in all three places marked %1. The fourth avatar gets no address,
  // for the case without a picture.
  scene.write(QStringLiteral(R"(import QtQuick
import Tavrel
Rectangle {
    color: Theme.scheme.surface
    Row {
        anchors.centerIn: parent
        spacing: 16
        UserAvatar { size: 24; avatarUrl: "%1" }
        UserAvatar { size: 40; avatarUrl: "%1" }
        UserAvatar { size: 96; avatarUrl: "%1" }
        UserAvatar { size: 40 }
    }
})")
                  .arg(picture)
                  .toUtf8());
  // Writes out what is still buffered before the view reads the file by name.
  scene.close();
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(320, 140);
  view.setSource(QUrl::fromLocalFile(scene.fileName()));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Four avatars are shown but three images expected, as the one without an address must not have
  // any. The count also matters for all_of, which is true for an empty list and would end the wait
  // too early.
  const auto ready = [&] {
    const auto images = view.rootObject()->findChildren<QQuickItem*>(QStringLiteral("avatarImage"));
    return images.size() == 3 && std::all_of(images.cbegin(), images.cend(), [](QQuickItem* image) {
             return image->property("ready").toBool() && image->isVisible();
           });
  };
  EXPECT_TRUE(testing_support::waitUntil(ready));
  // The pictures are for looking at, not compared with anything, so without this variable the test
  // ends here with its checks done.
  const QString shots = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (shots.isEmpty()) return;
  QDir().mkpath(shots);
  for (bool dark : {false, true}) {
    Theme::instance()->setDark(dark);
    // The grab below must come after the theme has changed, or the picture could show the colours
    // of the mode before.
    testing_support::waitForTheme();
    QTest::qWait(200);
    view.grabWindow().save(QStringLiteral("%1/avatars_%2.png").arg(shots, dark ? "dark" : "light"));
  }
}

}  // namespace
