#pragma once

// Draws a bundled SVG into an image: fitted inside the box (contain), centred,
// and tinted source-in when a tint is given.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// `path` is an asset path such as "assets/icons/send.svg"; anything outside
// "assets/" gives a null image.
QImage renderSvgAsset(const QString& path, QSize box, const QColor& tint = QColor());

// Source-in: every pixel takes the tint, keeping its own coverage.
void tintSourceIn(QImage& image, const QColor& tint);
