// tavrel-render-svg IN.svg OUT.png SIZE: draws the SVG fitted into a SIZE x SIZE PNG.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Rasterizes one SVG without a display and reports through the exit code: 2 for a wrong argument
// count, 1 for an invalid SVG, a bad size or a failed save, 0 once the PNG is written.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavrel-render-svg IN.svg OUT.png SIZE\n");
    return 2;
  }
  // Must precede the QGuiApplication constructor, which picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString in = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  // Text that is not a number gives 0, which the size check below rejects.
  const int size = QString::fromLatin1(argv[3]).toInt();
  QSvgRenderer renderer(in);
  if (!renderer.isValid() || size <= 0) {
    std::fprintf(stderr, "tavrel-render-svg: cannot read %s\n", argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialized pixels.
  image.fill(Qt::transparent);
  {
    // The block ends the painter before the image is saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 200x100 drawing at size 64 becomes 64x32, drawn from y = 16.
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(size, size), Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF((size - fitted.width()) / 2, (size - fitted.height()) / 2,
                                     fitted.width(), fitted.height()));
  }
  QDir().mkpath(QFileInfo(out).absolutePath());
  return image.save(out, "PNG") ? 0 : 1;
}
