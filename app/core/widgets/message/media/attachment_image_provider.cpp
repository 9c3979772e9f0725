/*
 * Feeds attachment tiles with previews, upload progress and the way to the full-screen page.
 * createAttachmentImageProvider stores bytes in a process-wide store and returns an image URL
 * naming them; AttachmentImageProvider later finds them by that id and decodes them. The store is
 * written by whoever makes the URL and read on the image loading thread, so each access takes its
 * mutex. AttachmentSupport is the QML side, and its creation installs the provider under the name
 * those URLs use.
 */
#include "core/widgets/message/media/attachment_image_provider.h"

#include "core/config/app_constants.h"
#include "navigation/app_router.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <cmath>

namespace {

// Limits the number of pictures, not their total size.
constexpr int kKeptImages = 32;

// `bytes` and `order` hold the same ids and must change together under the mutex.
struct KeptBytes {
  QMutex mutex;
  QHash<QString, QByteArray> bytes;
  QList<QString> order;  // oldest first
};

KeptBytes& kept() {
  static KeptBytes store;
  return store;
}

}  // namespace

// Bytes win over the path when both are given.
QUrl createAttachmentImageProvider(const QByteArray& bytes, const QString& path, const QString& key) {
  if (!bytes.isEmpty()) {
    // The id changes with the bytes, so a new image under the same key is not taken from a cache.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'/' +
                       QString::fromLatin1(QCryptographicHash::hash(bytes.left(4096), QCryptographicHash::Sha1).toHex()) +
                       u'-' + QString::number(bytes.size());
    KeptBytes& store = kept();
    QMutexLocker lock(&store.mutex);
    // An id already kept is not queued again, so `order` lists each id once and a repeated call
    // does not renew its age. The 33rd new id drops the first.
    if (!store.bytes.contains(id)) {
      store.order.append(id);
      while (store.order.size() > kKeptImages) store.bytes.remove(store.order.takeFirst());
    }
    store.bytes.insert(id, bytes);
    return QUrl(QStringLiteral("image://%1/%2").arg(QString::fromLatin1(AttachmentImageProvider::kName), id));
  }
  if (!path.isEmpty()) return QUrl::fromLocalFile(path);
  return {};
}

AttachmentImageProvider::AttachmentImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage AttachmentImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QByteArray bytes;
  {
    KeptBytes& store = kept();
    QMutexLocker lock(&store.mutex);
    // The copy shares its data with the store, so the lock is released before the slow decoding.
    // An unknown id gives empty bytes and so a null image.
    bytes = store.bytes.value(id);
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0) {
    // Big enough to cover the requested box; never larger than the picture.
    const QSize cover = full.scaled(requestedSize, Qt::KeepAspectRatioByExpanding);
    // A 4000x2000 picture asked for at 200x200 is decoded at 400x200. A 100x100 one would need
    // enlarging to cover the box, so it keeps its size.
    if (cover.width() < full.width()) reader.setScaledSize(cover);
  }
  const QImage image = reader.read();
  if (size) *size = image.size();
  return image;
}

std::optional<double> computeAttachmentProgress(std::optional<qint64> bytesSent, std::optional<qint64> bytesTotal) {
  if (!bytesSent || !bytesTotal || *bytesTotal <= 0) return std::nullopt;
  const double ratio = double(*bytesSent) / double(*bytesTotal);
  if (!std::isfinite(ratio)) return std::nullopt;
  // 50 of 200 gives 0.25; 150 of 100 is held at 1.
  return qBound(0.0, ratio, 1.0);
}

// 0.256 becomes "26%", and 0.996 already rounds to "100%".
QString attachmentPercentText(double progress) {
  return QString::number(qRound(qBound(0.0, progress * 100, 100.0))) + u'%';
}

AttachmentSupport* AttachmentSupport::create(QQmlEngine* engine, QJSEngine*) {
  const QString name = QString::fromLatin1(AttachmentImageProvider::kName);
  // Each engine gets the provider once and owns it from then on.
  if (engine && !engine->imageProvider(name)) engine->addImageProvider(name, new AttachmentImageProvider());
  return new AttachmentSupport(nullptr);
}

double AttachmentSupport::progress(double bytesSent, double bytesTotal) const {
  // NaN fails this comparison too, so it counts as absent, like a negative number.
  const auto read = [](double value) { return value >= 0 ? std::optional<qint64>(qint64(value)) : std::nullopt; };
  return computeAttachmentProgress(read(bytesSent), read(bytesTotal)).value_or(-1);
}

// The two are simply joined, so the slash between them must come from one of them.
QString AttachmentSupport::fullImageUrl(const QString& serverPath) const { return AppConstants::baseUrl + serverPath; }

// The page's file name is the last part of the path, decoded: "/user_uploads/1/a%20b.png" gives "a
// b.png".
void AttachmentSupport::openFullScreenImage(const QString& serverPath) const {
  AppRouter::router()->pushNamed(QStringLiteral("/image-full-screen"), {},
                                 QVariantMap{{QStringLiteral("imageUrl"), fullImageUrl(serverPath)},
                                             {QStringLiteral("fileName"), QUrl(serverPath).fileName(QUrl::FullyDecoded)}});
}
