/*
 * Turns a picture address into a round avatar without holding up the UI thread. A request hops
 * between threads: it is queued to the UI thread for the download, the bytes go to the global
 * thread pool for roundAvatarPicture, and the result is queued back to the UI thread, where the
 * response finishes with a picture or an error. The response is held through a guarded pointer,
 * checked at the UI-thread steps, because it can be gone before the work ends.
 */
#include "core/widgets/avatar_image_provider.h"

#include "core/widgets/image_response.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQmlEngine>
#include <QThreadPool>

#include <atomic>

namespace {

bool isHttpScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

}  // namespace

QImage roundAvatarPicture(const QByteArray& bytes, QSize requested) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // The size comes from the header, before decoding; some pictures don't report one, and then the
  // scaling and cropping happen after the read instead.
  const QSize size = reader.size();
  int side = requested.isValid() ? std::min(requested.width(), requested.height()) : 0;
  if (side <= 0 && size.isValid()) side = std::min(size.width(), size.height());
  if (side > 0 && size.isValid() && !size.isEmpty()) {
    // Scaled while decoding where the format can: the shorter side fits, the middle stays.
    const QSize scaled = size.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(scaled);
    // Cuts the centred square: a 200x100 picture at side 50 scales to 100x50, and the clip starts
    // at x = 25, y = 0.
    reader.setScaledClipRect(QRect((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side));
  }
  QImage picture = reader.read();
  if (picture.isNull()) return {};
  if (side <= 0) side = std::min(picture.width(), picture.height());
  if (picture.size() != QSize(side, side)) {
    picture = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    picture = picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
  }
  QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
  round.fill(Qt::transparent);
  QPainter painter(&round);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The picture is painted as a brush because antialiasing smooths the edge of a filled ellipse;
  // the brush starts at the origin, so picture and disc line up.
  painter.setBrush(QBrush(picture));
  painter.drawEllipse(QRectF(0, 0, side, side));
  return round;
}

AvatarImageProvider::AvatarImageProvider(std::function<QNetworkAccessManager*()> network)
    : network_(std::move(network)) {}

QUrl AvatarImageProvider::url(const QUrl& picture) {
  if (picture.isEmpty()) return {};
  return QUrl(QStringLiteral("image://%1/").arg(QLatin1String(kName)) +
              QString::fromLatin1(QUrl::toPercentEncoding(picture.toString(QUrl::FullyEncoded))));
}

QQuickImageResponse* AvatarImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto* response = new ImageLoadResponse();
  QPointer<ImageLoadResponse> guard(response);
  const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()), QUrl::StrictMode);
  auto network = network_;
  // The network manager lives on the UI thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard, url, network, requestedSize] {
        if (!guard) return;
        QNetworkAccessManager* manager = network ? network() : nullptr;
        if (!url.isValid() || !isHttpScheme(url) || !manager) {
          guard->fail(QStringLiteral("Invalid image URL"));
          return;
        }
        QNetworkReply* reply = manager->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [guard, reply, requestedSize] {
          // Comes before the guard check, so the reply is freed even when the response is already
          // gone.
          reply->deleteLater();
          if (!guard) return;
          if (reply->error() != QNetworkReply::NoError) {
            guard->fail(reply->errorString());
            return;
          }
          // The bytes are read here, on the reply's own thread, and the worker gets its own copy;
          // it never touches the reply.
          QThreadPool::globalInstance()->start([guard, bytes = reply->readAll(), requestedSize] {
            QImage image = roundAvatarPicture(bytes, requestedSize);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, image = std::move(image)] {
                  if (!guard) return;
                  if (image.isNull()) guard->fail(QStringLiteral("Not a picture"));
                  else guard->succeed(image);
                },
                Qt::QueuedConnection);
          });
        });
      },
      Qt::QueuedConnection);
  return response;
}

void installAvatarImageProvider(QQmlEngine* engine) {
  const QString name = QString::fromLatin1(AvatarImageProvider::kName);
  // A second install keeps the provider already there. The engine owns the provider, which holds
  // only a guarded pointer back to it.
  if (!engine || engine->imageProvider(name)) return;
  QPointer<QQmlEngine> owner(engine);
  engine->addImageProvider(name, new AvatarImageProvider([owner] { return owner ? owner->networkAccessManager() : nullptr; }));
}
