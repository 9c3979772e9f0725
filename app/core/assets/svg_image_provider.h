#pragma once

// "image://tavrel/assets/icons/send.svg?tint=ff7087ff": a bundled SVG at the
// requested size, tinted source-in with the ARGB colour when one is given.
// Decoded off the UI thread.

#include <QQuickImageProvider>

class SvgImageProvider : public QQuickImageProvider {
 public:
  static constexpr const char* kName = "tavrel";

  SvgImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The URL of an asset, with its tint when `tint` is valid.
  static QUrl url(const QString& path, const QColor& tint = QColor());
};
