/*
 * Turns picture addresses from QML into ids of the "authorized" image provider, which create()
 * installs on the engine before QML gets the singleton. Addresses are trimmed and percent-encoded
 * whole, so their own slashes and queries stay inside one id. fullImageUrl() and publicUrl() build
 * on url(), adding a prefix that tells the provider where the bytes come from.
 */
#include "core/widgets/message/media/authorized_images.h"

#include <QCryptographicHash>

#include "core/widgets/message/links/link_preview_fetcher.h"
#include "core/widgets/message/media/authorized_image_provider.h"

AuthorizedImages* AuthorizedImages::create(QQmlEngine* engine, QJSEngine*) {
  authorized_media::installAuthorizedImageProvider(engine);
  return new AuthorizedImages();
}

QUrl AuthorizedImages::url(const QString& imageUrl) const {
  if (imageUrl.trimmed().isEmpty()) return {};
  return QUrl(QStringLiteral("image://authorized/") + QString::fromLatin1(QUrl::toPercentEncoding(imageUrl.trimmed())));
}

QUrl AuthorizedImages::fullImageUrl(const QString& imageUrl, const QVariant& bytes) const {
  if (bytes.typeId() == QMetaType::QByteArray && !bytes.toByteArray().isEmpty()) {
    const QByteArray data = bytes.toByteArray();
    // The key depends on the content alone, so the same bytes give the same address again. They go
    // into the shared cache before the address is handed out.
    const QString key = QLatin1String(authorized_media::kGivenBytesPrefix) +
                        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    authorized_media::AuthorizedImageProvider::sharedCache()->put(key, data);
    return url(key);
  }
  return url(imageUrl);
}

double AuthorizedImages::undecodableSize(const QString& imageUrl) const {
  const auto size = authorized_media::undecodableSize(imageUrl.trimmed());
  return size ? double(*size) : -1;
}

bool AuthorizedImages::mayFetchPublic(const QString& imageUrl) const {
  return link_preview::mayFetch(QUrl(imageUrl.trimmed()));
}

QUrl AuthorizedImages::publicUrl(const QString& imageUrl) const {
  if (imageUrl.trimmed().isEmpty()) return {};
  return url(QLatin1String(authorized_media::kPublicPrefix) + imageUrl.trimmed());
}
