/*
 * Turns asset names and paths into URLs: vector assets go through the SVG image provider, raster
 * ones straight to the bundled resource. QML reaches this through a singleton, whose creation puts
 * the provider on its engine so that the image URLs it hands out resolve there.
 */
#include "core/assets/app_assets.h"

#include "core/assets/svg_image_provider.h"

#include <QDir>

QUrl SvgGenImage::url(const QColor& tint) const { return SvgImageProvider::url(path, tint); }

QUrl AssetGenImage::url() const { return QUrl(QStringLiteral("qrc:/tavrel/") + path); }

namespace AppAssets {

const QStringList& iconNames() {
  static const QStringList names = [] {
    QStringList list;
    const QDir dir(QStringLiteral(":/tavrel/assets/icons"));
    // Dropping the four characters of ".svg" turns "send.svg" into "send", the form icon() takes.
    for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
      list.append(file.chopped(4));
    return list;
  }();
  return names;
}

SvgGenImage icon(const QString& name) { return {QStringLiteral("assets/icons/%1.svg").arg(name)}; }
SvgGenImage logoSvg() { return {QStringLiteral("assets/images/korvane_logo.svg")}; }
AssetGenImage logoPng() { return {QStringLiteral("assets/images/korvane_logo.png")}; }

}  // namespace AppAssets

void installAssetImageProvider(QQmlEngine* engine) {
  const QString name = QString::fromLatin1(SvgImageProvider::kName);
  // The engine owns an added provider; the lookup keeps a second call from replacing the one in
  // use.
  if (engine && !engine->imageProvider(name)) engine->addImageProvider(name, new SvgImageProvider());
}

AssetsQml* AssetsQml::create(QQmlEngine* engine, QJSEngine*) {
  installAssetImageProvider(engine);
  return new AssetsQml(nullptr);
}

QUrl AssetsQml::icon(const QString& name, const QColor& tint) const { return AppAssets::icon(name).url(tint); }

QUrl AssetsQml::svg(const QString& path, const QColor& tint) const { return SvgImageProvider::url(path, tint); }
