/*
 * Draws a bundled SVG from a cached untinted image. A new name or source drops the cache and
 * repaints, while a new colour only repaints, tinting a copy of the cached image.
 */
#include "core/assets/svg_icon.h"

#include "core/assets/svg_render.h"

#include <QPainter>
#include <QtMath>
#include <QQuickWindow>

SvgIcon::SvgIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(24, 24);
  setAntialiasing(true);
}

void SvgIcon::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  source_ = name.isEmpty() ? QString() : QStringLiteral("assets/icons/%1.svg").arg(name);
  reload();
}

void SvgIcon::setSource(const QString& source) {
  if (source_ == source) return;
  source_ = source;
  name_.clear();
  reload();
}

void SvgIcon::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  Q_EMIT colorChanged();
  update();
}

void SvgIcon::reload() {
  cache_ = QImage();
  cachePath_.clear();
  // A one-pixel render tells whether the path can be drawn before the item has any size.
  const bool valid = !source_.isEmpty() && !renderSvgAsset(source_, QSize(1, 1)).isNull();
  if (valid != valid_) {
    valid_ = valid;
    Q_EMIT validChanged();
  }
  Q_EMIT sourceChanged();
  update();
}

void SvgIcon::paint(QPainter* painter) {
  if (source_.isEmpty()) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // Physical pixels, rounded up: a width of 24 at ratio 1.5 gives 36. An item of no size still
  // gets one pixel.
  const QSize box(qMax(1, qCeil(width() * dpr)), qMax(1, qCeil(height() * dpr)));
  if (cache_.size() != box || cachePath_ != source_) {
    cache_ = renderSvgAsset(source_, box);
    cachePath_ = source_;
  }
  if (cache_.isNull()) return;
  // The copy shares its pixels until tinting detaches it, so the cache stays untinted.
  QImage shown = cache_;
  if (color_.isValid()) tintSourceIn(shown, color_);
  shown.setDevicePixelRatio(dpr);
  painter->drawImage(QPointF(0, 0), shown);
}
