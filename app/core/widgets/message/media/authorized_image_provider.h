#pragma once

// Images of messages, loaded with the organization's credentials only when they are
// its own uploads: `image://authorized/<percent-encoded address>`. Bytes of the last
// 50 images stay in memory; decoding runs off the UI thread.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class HttpClient;
class QQmlEngine;

namespace authorized_media {

// The image or video address as a URL: "//host/..." takes the base URL's scheme,
// other relative addresses are resolved against the base URL. None when unusable.
std::optional<QUrl> resolveUri(const QString& text, const QString& baseUrl);
// Credentials go only to the organization's own uploads: same http(s) scheme, host
// and effective port as the base URL, first path segment "user_uploads".
bool shouldUseAuthorizedClient(const QUrl& url, const QString& baseUrl);

// The bytes of recently shown images, newest last; at most `capacity` entries.
class ImageBytesCache {
 public:
  explicit ImageBytesCache(int capacity = 50) : capacity_(capacity) {}
  std::optional<QByteArray> take(const QString& key);  // moves the entry to the newest place
  void put(const QString& key, const QByteArray& bytes);
  QStringList keys() const;

 private:
  mutable QMutex mutex_;
  int capacity_;
  std::list<std::pair<QString, QByteArray>> entries_;
};

// Fetches image bytes: the authorized client for the organization's uploads (redirects
// followed by hand; credentials only while a hop stays on the organization's origin),
// the public client otherwise. Lives on the UI thread.
class ImageFetcher : public QObject {
  Q_OBJECT

 public:
  using ClientSource = std::function<std::shared_ptr<HttpClient>()>;
  ImageFetcher(ClientSource authorized, ClientSource publicClient, QObject* parent = nullptr);

  // Throws for an unusable address, a failed request or an empty answer.
  // `wholeOrigin`: credentials for any address on the organization's origin.
  QCoro::Task<QByteArray> fetch(QUrl url, QString baseUrl, bool wholeOrigin = false);

 private:
  ClientSource authorized_;
  ClientSource public_;
};

// Addresses (as the provider's ids name them) whose bytes came but are no picture
// this program can read, such as a phone's HEIC photo: their size in bytes; none for others.
std::optional<qint64> undecodableSize(const QString& address);

// Ids of images whose bytes were handed over rather than fetched: "bytes/<digest>".
inline constexpr char kGivenBytesPrefix[] = "bytes/";
// Ids of emoji the organization added: "emoji/<percent-encoded name>/<address>";
// their name is drawn when the picture fails.
inline constexpr char kEmojiPrefix[] = "emoji/";
// Ids of images fetched without credentials whatever their address: "public/<address>".
inline constexpr char kPublicPrefix[] = "public/";

class AuthorizedImageProvider : public QQuickAsyncImageProvider {
 public:
  // `baseUrl` gives the organization's base URL at the time of a request.
  AuthorizedImageProvider(ImageFetcher* fetcher, std::shared_ptr<ImageBytesCache> cache,
                          std::function<QString()> baseUrl);

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

  static std::shared_ptr<ImageBytesCache> sharedCache();

 private:
  QPointer<ImageFetcher> fetcher_;
  std::shared_ptr<ImageBytesCache> cache_;
  std::function<QString()> baseUrl_;
};

// Installs the provider as "authorized" on the engine, with the container's clients.
void installAuthorizedImageProvider(QQmlEngine* engine);

}  // namespace authorized_media
