/*
 * Installs the authorized image provider as QML creates the singleton, and packs a trimmed image
 * address, percent-encoded, into the address that provider answers.
 */
#include "core/widgets/message/authorized_images.h"

#include "core/widgets/message/authorized_image_provider.h"

AuthorizedImages* AuthorizedImages::create(QQmlEngine* engine, QJSEngine*) {
  authorized_media::installAuthorizedImageProvider(engine);
  return new AuthorizedImages();
}

QUrl AuthorizedImages::url(const QString& imageUrl) const {
  if (imageUrl.trimmed().isEmpty()) return {};
  return QUrl(QStringLiteral("image://authorized/") + QString::fromLatin1(QUrl::toPercentEncoding(imageUrl.trimmed())));
}
