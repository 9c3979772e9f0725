#pragma once

// Round avatar pictures: `image://avatar/<percent-encoded address>` fetches the
// picture as a view's Image does (the engine's network manager, no credentials),
// crops it to its centred square at the requested size and cuts it to a disc with
// a smooth edge, so no view needs a mask effect for an avatar. Decoding runs off
// the UI thread; the engine's image cache keeps the result for reused rows.

#include <QImage>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QQmlEngine;

// The picture in `bytes` cut to a disc `requested` wide (the shorter side when
// invalid); a null image when the bytes are no picture.
QImage roundAvatarPicture(const QByteArray& bytes, QSize requested);

class AvatarImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr char kName[] = "avatar";
  // `network` gives the manager on the UI thread at the time of a request.
  explicit AvatarImageProvider(std::function<QNetworkAccessManager*()> network);

  // The provider's address of a picture; empty for an empty one.
  static QUrl url(const QUrl& picture);

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

 private:
  std::function<QNetworkAccessManager*()> network_;
};

// Installs the provider on the engine, with the engine's network manager.
void installAvatarImageProvider(QQmlEngine* engine);
