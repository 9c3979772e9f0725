#pragma once

// A bundled SVG drawn at the item's size, tinted source-in with `color` (as
// drawn when no colour is set). A colour change repaints without reloading.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class SvgIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // An icon of assets/icons/ by name ("send"); or `source`, any SVG asset path.
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY sourceChanged)
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
  Q_PROPERTY(bool valid READ valid NOTIFY validChanged)

 public:
  explicit SvgIcon(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& name);
  QString source() const { return source_; }
  void setSource(const QString& source);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void resetColor() { setColor(QColor()); }
  bool valid() const { return valid_; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void sourceChanged();
  void colorChanged();
  void validChanged();

 private:
  void reload();

  QString name_;
  QString source_;
  QColor color_;
  bool valid_ = false;
  QImage cache_;  // untinted, at the last painted size
  QString cachePath_;
};
