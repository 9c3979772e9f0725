/*
 * Renders an SVG from the application's resources into a transparent image, then tints it if
 * asked. A refused path or an unreadable SVG gives a null image, which callers test for.
 */
#include "core/assets/svg_render.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

namespace {

bool isAssetPath(const QString& path) {
  if (!path.startsWith(QLatin1StringView("assets/"))) return false;
  const QString clean = QDir::cleanPath(path);
  // Cleaning must change nothing: "assets/../x.svg" cleans to "x.svg", so it is refused.
  return clean == path && !clean.contains(QLatin1StringView(".."));
}

}  // namespace

QImage renderSvgAsset(const QString& path, QSize box, const QColor& tint) {
  if (!isAssetPath(path)) return {};
  QSvgRenderer renderer(QStringLiteral(":/tavrel/") + path);
  if (!renderer.isValid()) return {};
  const QSize natural = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(24, 24);
  if (!box.isValid() || box.isEmpty()) box = natural;
  QImage image(box, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // A 24x24 drawing in a 48x24 box stays 24x24 and starts at x = 12.
  const QSizeF fitted = QSizeF(natural).scaled(QSizeF(box), Qt::KeepAspectRatio);
  const QRectF target((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2,
                      fitted.width(), fitted.height());
  {
    // This painter must end before tintSourceIn opens its own, as an image takes one painter at a
    // time.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(QPoint(0, 0), box));
    renderer.render(&painter, target);
  }
  if (tint.isValid()) tintSourceIn(image, tint);
  return image;
}

void tintSourceIn(QImage& image, const QColor& tint) {
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), tint);
}
