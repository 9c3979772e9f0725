#pragma once

// References to the bundled assets: vector icons and the logo.

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

// A vector asset; `url` gives its image source, tinted source-in when a tint is given.
struct SvgGenImage {
  QString path;
  QStringList flavors;
  bool isVecFormat = false;
  QUrl url(const QColor& tint = QColor()) const;
};

// A raster asset.
struct AssetGenImage {
  QString path;
  QStringList flavors;
  QUrl url() const;
};

namespace AppAssets {
// The names of assets/icons/*.svg.
const QStringList& iconNames();
SvgGenImage icon(const QString& name);
SvgGenImage logoSvg();
AssetGenImage logoPng();
}  // namespace AppAssets

// In QML: `Image { source: Assets.icon("send", Theme.iconColors.primary) }`, or the
// SvgIcon item for icons whose tint animates.
class AssetsQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Assets)
  QML_SINGLETON
  Q_PROPERTY(QStringList iconNames READ iconNames CONSTANT)
  Q_PROPERTY(QString logoSvg READ logoSvg CONSTANT)
  Q_PROPERTY(QUrl logoPng READ logoPng CONSTANT)

 public:
  // Installs the SVG image provider on the engine first.
  static AssetsQml* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  QStringList iconNames() const { return AppAssets::iconNames(); }
  QString logoSvg() const { return AppAssets::logoSvg().path; }
  QUrl logoPng() const { return AppAssets::logoPng().url(); }
  Q_INVOKABLE QUrl icon(const QString& name, const QColor& tint = QColor()) const;
  Q_INVOKABLE QUrl svg(const QString& path, const QColor& tint = QColor()) const;

 private:
  // No default constructor: QML must go through create(), which installs the image provider.
  explicit AssetsQml(QObject* parent) : QObject(parent) {}
};

// Adds the SVG image provider to an engine that has none.
void installAssetImageProvider(QQmlEngine* engine);
