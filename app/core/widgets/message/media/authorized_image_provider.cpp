/*
 * Serves pictures to QML by address, using the organization's credentials only where the address
 * qualifies. requestImageResponse returns an empty response at once and queues the work, which
 * sorts the id by its prefix: bytes handed in, an added emoji, a public picture or an ordinary
 * address. Bytes come from the cache or from ImageFetcher, which chooses between two HTTP clients.
 * They are decoded on a pool thread and the result is posted back to the application's thread,
 * where the response is completed. The byte cache and the table of undecodable pictures are each
 * guarded by a mutex.
 */
#include "core/widgets/message/media/authorized_image_provider.h"

#include "core/widgets/image_response.h"

#include <atomic>
#include <chrono>
#include <QBuffer>
#include <cstring>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QIODevice>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QRunnable>
#include <QThreadPool>

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/bounded_sink.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/organization_scope.h"
#include "core/widgets/message/links/link_preview_fetcher.h"

namespace authorized_media {

namespace {

bool isHttpScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

int effectivePort(const QUrl& url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); }

// The organization's own scheme, host and port.
bool isSameOrigin(const QUrl& url, const QString& baseUrl) {
  const QUrl base(baseUrl, QUrl::StrictMode);
  // An empty base URL never matches; callers pass one to rule out credentials.
  if (baseUrl.isEmpty() || !base.isValid() || !isHttpScheme(url) || !isHttpScheme(base)) return false;
  return url.scheme().toLower() == base.scheme().toLower() && !url.host().isEmpty() &&
         url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(base);
}

// Pictures fetched without credentials: at most this large, this slow.
constexpr qint64 kMaxPublicImageBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds kPublicImageTimeout{15};

// An emoji's name drawn in place of a picture that did not load.
QImage nameImage(const QString& name) {
  QFont font;
  font.setPixelSize(26);
  const QFontMetrics metrics(font);
  // The two extra pixels give even an empty name an image of some width.
  QImage image(std::max(1, metrics.horizontalAdvance(name) + 2), metrics.height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.drawText(QRect(QPoint(0, 0), image.size()), Qt::AlignCenter, name);
  return image;
}

// Written by the decoding threads and read through undecodableSize, hence the mutex.
QMutex undecodableMutex;
QHash<QString, qint64> undecodable;

void noteUndecodable(const QString& address, qint64 size) {
  QMutexLocker lock(&undecodableMutex);
  // The whole table is emptied once it holds 500 entries, which bounds its memory; older notes are
  // then forgotten.
  if (undecodable.size() >= 500) undecodable.clear();
  undecodable.insert(address, size);
}

// Decodes off the UI thread, scaled down to the requested size when one is given.
// Bytes that are no picture fail the response and are noted under `address`.
void decodeInto(QPointer<ImageLoadResponse> response, QByteArray bytes, QSize requested, QString address = {}) {
  // The pool thread never touches the response, only passes the guarded pointer along. It is
  // checked on the application's thread, where a response that went away is seen as null.
  QThreadPool::globalInstance()->start([response, bytes = std::move(bytes), requested, address] {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (requested.isValid() && size.isValid() &&
        (size.width() > requested.width() || size.height() > requested.height())) {
      // A 1000x500 picture asked for at 200x200 is decoded at 200x100; one that already fits is
      // not enlarged.
      reader.setScaledSize(size.scaled(requested, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
      // Noted before the failure is posted, so whoever hears of the failure can already ask
      // undecodableSize.
      noteUndecodable(address, bytes.size());
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [response] {
            if (response) response->fail(QStringLiteral("Not a picture this program can read"));
          },
          Qt::QueuedConnection);
      return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [response, image] {
          if (response) response->succeed(image);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

// The key is the address as decodeInto was given it: the decoded image id, with its prefix if it
// had one, not the resolved URL.
std::optional<qint64> undecodableSize(const QString& address) {
  QMutexLocker lock(&undecodableMutex);
  const auto found = undecodable.constFind(address);
  return found == undecodable.cend() ? std::nullopt : std::optional<qint64>(*found);
}

// Turns the text of an address into an absolute URL, or none when it is blank, malformed or has no
// usable base. The scheme is not limited here, so callers must check it.
std::optional<QUrl> resolveUri(const QString& text, const QString& baseUrl) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (!url.scheme().isEmpty() && !url.host().isEmpty()) return url;
  const QUrl base(baseUrl, QUrl::StrictMode);
  // An address such as "//example.org/a.png" has a host but no scheme. It takes the base's scheme,
  // or https when the base has none.
  if (url.scheme().isEmpty() && !url.authority().isEmpty()) {
    const QString scheme = base.isValid() && !base.scheme().isEmpty() ? base.scheme() : QStringLiteral("https");
    const QUrl joined(scheme + QLatin1Char(':') + trimmed, QUrl::StrictMode);
    return joined.isValid() ? std::optional<QUrl>(joined) : std::nullopt;
  }
  if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) return std::nullopt;
  return base.resolved(url);
}

// Stricter than isSameOrigin: besides scheme, host and port, the path must lie under user_uploads.
bool shouldUseAuthorizedClient(const QUrl& url, const QString& baseUrl) {
  const QUrl base(baseUrl, QUrl::StrictMode);
  if (baseUrl.isEmpty() || !base.isValid()) return false;
  if (!isHttpScheme(url) || !isHttpScheme(base) || url.scheme().toLower() != base.scheme().toLower()) return false;
  if (url.host().isEmpty() || url.host().compare(base.host(), Qt::CaseInsensitive) != 0) return false;
  if (effectivePort(url) != effectivePort(base)) return false;
  const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The whole first segment is compared, so "/user_uploads/1/a.png" qualifies and
  // "/user_uploads_old/a.png" does not.
  return !segments.isEmpty() && url.path().startsWith(QLatin1Char('/')) && segments.first() == u"user_uploads";
}

// Despite its name the entry stays in the cache: it moves to the end as the most recently used,
// and a copy of its bytes is returned.
std::optional<QByteArray> ImageBytesCache::take(const QString& key) {
  QMutexLocker lock(&mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.splice(entries_.end(), entries_, it);
      return entries_.back().second;
    }
  }
  return std::nullopt;
}

void ImageBytesCache::put(const QString& key, const QByteArray& bytes) {
  QMutexLocker lock(&mutex_);
  // The front is the entry unused for longest, because take and put both move what they touch to
  // the end.
  if (int(entries_.size()) >= capacity_) entries_.pop_front();
  // Dropping the key's older entry keeps each key in the list once.
  entries_.remove_if([&](const auto& entry) { return entry.first == key; });
  entries_.emplace_back(key, bytes);
}

QStringList ImageBytesCache::keys() const {
  QMutexLocker lock(&mutex_);
  QStringList out;
  for (const auto& entry : entries_) out.append(entry.first);
  return out;
}

ImageFetcher::ImageFetcher(ClientSource authorized, ClientSource publicClient, QObject* parent)
    : QObject(parent), authorized_(std::move(authorized)), public_(std::move(publicClient)) {}

// `wholeOrigin` widens the use of credentials from uploads to the organization's whole origin, as
// emoji need. Each failure is thrown, empty bodies included, so callers never cache an empty
// picture.
QCoro::Task<QByteArray> ImageFetcher::fetch(QUrl url, QString baseUrl, bool wholeOrigin) {
  if (!isHttpScheme(url)) throw std::runtime_error("Invalid image URL");
  const bool authorized = wholeOrigin ? isSameOrigin(url, baseUrl) : shouldUseAuthorizedClient(url, baseUrl);
  // The client is asked for at each fetch, so one registered later is picked up.
  auto client = authorized ? authorized_() : public_();
  if (!client) throw std::runtime_error("No HTTP client");
  RequestOptions options;
  options.method = "GET";
  options.path = url.toString(QUrl::FullyEncoded);
  options.responseType = ResponseType::bytes;
  if (authorized) {
    options.extra.insert(kSkipBaseUrlInterceptor, true);
    // The request carries the same base URL that the choice of client was based on.
    options.extra.insert(kOrganizationBaseUrlExtra, baseUrl);
    auto request = client->request(std::move(options));
    const HttpResponse response = co_await std::move(request);
    if (response.body.isEmpty()) throw std::runtime_error("Empty image response");
    co_return response.body;
  }
  // Lives in the coroutine frame, so the pointer set below stays valid during the wait.
  BoundedSink sink(kMaxPublicImageBytes);
  options.connectTimeout = kPublicImageTimeout;
  options.receiveTimeout = kPublicImageTimeout;
  options.responseSink = &sink;
  auto request = client->request(std::move(options));
  const HttpResponse response = co_await std::move(request);
  // Takes the body from the response when nothing was written to the sink.
  QByteArray body = sink.data.isEmpty() ? response.body : sink.data;
  if (body.isEmpty()) throw std::runtime_error("Empty image response");
  co_return body;
}

AuthorizedImageProvider::AuthorizedImageProvider(ImageFetcher* fetcher, std::shared_ptr<ImageBytesCache> cache,
                                                 std::function<QString()> baseUrl)
    : fetcher_(fetcher), cache_(std::move(cache)), baseUrl_(std::move(baseUrl)) {}

std::shared_ptr<ImageBytesCache> AuthorizedImageProvider::sharedCache() {
  // Holds 50 pictures. AuthorizedAnimation reads this same cache, which is how it finds bytes
  // fetched for the still picture.
  static auto cache = std::make_shared<ImageBytesCache>(50);
  return cache;
}

QQuickImageResponse* AuthorizedImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto* response = new ImageLoadResponse();
  // The caller may drop the response while a load runs, so later steps go through this guard.
  QPointer<ImageLoadResponse> guard(response);
  const QString text = QUrl::fromPercentEncoding(id.toUtf8());
  auto cache = cache_;
  QPointer<ImageFetcher> fetcher = fetcher_;
  auto baseUrlSource = baseUrl_;
  // Requests start on the UI thread, where the HTTP clients live.
  QMetaObject::invokeMethod(
      fetcher ? static_cast<QObject*>(fetcher.data()) : QCoreApplication::instance(),
      [guard, text, cache, fetcher, baseUrlSource, requestedSize] {
        // Bytes a page was given come from memory only.
        if (text.startsWith(QLatin1String(kGivenBytesPrefix))) {
          if (auto bytes = cache->take(text)) decodeInto(guard, *bytes, requestedSize, text);
          else if (guard) guard->fail(QStringLiteral("No such image"));
          return;
        }
        // An emoji the organization added: credentials only to its own origin, the
        // name where the picture fails.
        if (text.startsWith(QLatin1String(kEmojiPrefix))) {
          const QString rest = text.mid(qsizetype(strlen(kEmojiPrefix)));
          const qsizetype slash = rest.indexOf(QLatin1Char('/'));
          // With no slash the index is -1, and left(-1) would return the whole text; the lower
          // bound of 0 gives an empty name instead. "party%20cat//img/1.png" splits into "party
          // cat" and "/img/1.png".
          const QString name = QUrl::fromPercentEncoding(rest.left(std::max<qsizetype>(slash, 0)).toUtf8());
          const QString baseUrl = baseUrlSource ? baseUrlSource() : QString();
          const auto url = slash < 0 ? std::nullopt : resolveUri(rest.mid(slash + 1), baseUrl);
          const bool own = url && isSameOrigin(*url, baseUrl);
          // The organization's own origin is exempt from mayFetch. Any refusal shows the emoji's
          // name, not an error.
          if (!url || !fetcher || (!own && !link_preview::mayFetch(*url))) {
            if (guard) guard->succeed(nameImage(name));
            return;
          }
          // The prefix keeps emoji entries apart from an ordinary picture at the same address.
          const QString key = QLatin1String(kEmojiPrefix) + url->toString(QUrl::FullyEncoded);
          if (auto bytes = cache->take(key)) {
            decodeInto(guard, *bytes, requestedSize);
            return;
          }
          // Captures nothing: a coroutine's parameters are copied into its frame, while captures
          // would be gone once the lambda object is destroyed.
          auto load = [](QPointer<ImageLoadResponse> guard, QPointer<ImageFetcher> fetcher, QUrl url,
                         QString baseUrl, bool own, QString key, QString name, std::shared_ptr<ImageBytesCache> cache,
                         QSize requested) -> QCoro::Task<> {
            try {
              // For a foreign address the empty base URL makes fetch choose the public client.
              auto fetching = fetcher->fetch(url, own ? baseUrl : QString(), own);
              QByteArray bytes = co_await std::move(fetching);
              if (!guard) co_return;
              // A trial decode, because decodeInto would fail the response where an emoji should
              // show its name. It also keeps unreadable bytes out of the cache.
              if (QImage::fromData(bytes).isNull()) {
                guard->succeed(nameImage(name));
                co_return;
              }
              cache->put(key, bytes);
              decodeInto(guard, std::move(bytes), requested);
            } catch (const std::exception&) {
              if (guard) guard->succeed(nameImage(name));
            }
          };
          spawn(load(guard, fetcher, *url, baseUrl, own, key, name, cache, requestedSize), "AuthorizedImageProvider");
          return;
        }
        // Pictures of link cards: always without credentials.
        const bool anonymous = text.startsWith(QLatin1String(kPublicPrefix));
        const QString address = anonymous ? text.mid(qsizetype(strlen(kPublicPrefix))) : text;
        // The empty base keeps credentials away from public pictures and leaves bare paths
        // unresolved, so those fail as invalid.
        const QString baseUrl = anonymous ? QString() : baseUrlSource ? baseUrlSource() : QString();
        const auto url = resolveUri(address, baseUrl);
        if (!url || !isHttpScheme(*url) || !fetcher || (anonymous && !link_preview::mayFetch(*url))) {
          if (guard) guard->fail(QStringLiteral("Invalid image URL"));
          return;
        }
        // Public pictures get keys of their own, so bytes fetched without credentials never stand
        // in for those fetched with them.
        const QString key = (anonymous ? QLatin1String(kPublicPrefix) : QLatin1String()) + url->toString(QUrl::FullyEncoded);
        if (auto bytes = cache->take(key)) {
          decodeInto(guard, *bytes, requestedSize, text);
          return;
        }
        auto load = [](QPointer<ImageLoadResponse> guard, QPointer<ImageFetcher> fetcher, QUrl url, QString baseUrl,
                       QString key, std::shared_ptr<ImageBytesCache> cache, QSize requested,
                       QString address) -> QCoro::Task<> {
          try {
            auto fetching = fetcher->fetch(url, baseUrl);
            QByteArray bytes = co_await std::move(fetching);
            // A view that went away stores nothing.
            if (!guard) co_return;
            // The original bytes are kept, not the decoded image, so another size or an animation
            // can be made from them without a new request.
            cache->put(key, bytes);
            decodeInto(guard, std::move(bytes), requested, address);
          } catch (const std::exception& error) {
            if (guard) guard->fail(QString::fromUtf8(error.what()));
          }
        };
        spawn(load(guard, fetcher, *url, baseUrl, key, cache, requestedSize, text), "AuthorizedImageProvider");
      },
      Qt::QueuedConnection);
  // The queued call runs only later, even when this is called on the UI thread, so the caller has
  // the response before it can finish.
  return response;
}

void installAuthorizedImageProvider(QQmlEngine* engine) {
  // Does nothing on a second call for the same engine.
  if (!engine || engine->imageProvider(QStringLiteral("authorized"))) return;
  auto* fetcher = new ImageFetcher(
      [] {
        auto& container = Container::instance();
        return container.isRegistered<HttpClient>() ? container.get<HttpClient>() : nullptr;
      },
      [] {
        // Pictures at addresses from messages and pages: every hop must be a public address.
        static auto client = [] {
          BaseOptions options;
          options.receiveTimeout = std::chrono::seconds(15);
          options.deadline = std::chrono::seconds(30);
          auto made = std::make_shared<HttpClient>(std::move(options));
          made->addInterceptor(link_preview::hopCheck());
          return made;
        }();
        return client;
      },
      engine);
  // The engine owns the provider, and the fetcher is its child. The base URL is read anew for each
  // request, so a change of organization takes effect at once.
  engine->addImageProvider(QStringLiteral("authorized"),
                           new AuthorizedImageProvider(fetcher, AuthorizedImageProvider::sharedCache(),
                                                       [] { return AppConstants::baseUrl.trimmed(); }));
}

}  // namespace authorized_media
