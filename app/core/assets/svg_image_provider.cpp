/*
 * Builds image URLs for bundled SVGs and answers the engine's requests for them: url() writes the
 * path and tint that requestImage() takes apart again.
 */
#include "core/assets/svg_image_provider.h"

#include "core/assets/svg_render.h"

#include <QUrl>
#include <QUrlQuery>

SvgImageProvider::SvgImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading) {}

QImage SvgImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype q = id.indexOf(QLatin1Char('?'));
  const QString path = q < 0 ? id : id.left(q);
  QColor tint;
  if (q >= 0) {
    const QUrlQuery query(id.mid(q + 1));
    bool ok = false;
    const uint argb = query.queryItemValue(QStringLiteral("tint")).toUInt(&ok, 16);
    // A missing or non-hexadecimal tint leaves the colour invalid, and the SVG is drawn in its own
    // colours.
    if (ok) tint = QColor::fromRgba(argb);
  }
  QImage image = renderSvgAsset(path, requestedSize, tint);
  if (size) *size = image.size();
  return image;
}

QUrl SvgImageProvider::url(const QString& path, const QColor& tint) {
  QString text = QStringLiteral("image://%1/%2").arg(QLatin1StringView(kName), path);
  // Padded to eight digits so that a low alpha keeps its place: alpha 10 on pure red gives
  // "0aff0000".
  if (tint.isValid()) text += QStringLiteral("?tint=%1").arg(tint.rgba(), 8, 16, QLatin1Char('0'));
  return QUrl(text);
}
