#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// How the floating call window shows, decided in this order.
enum class CallWindowMode { docked, hidden, fullscreen, normal };

// What the window shows for a state: its rectangle, whether the darkened
// barrier is behind it and whether it takes input.
struct CallWindowShown {
  CallWindowMode mode = CallWindowMode::normal;
  QRectF rect;
  bool barrier = false;
  bool interactive = false;
};

// The geometry of the floating call window inside the area laid over the
// application: a usable area 16 px inside the safe area, size and position
// limits, the first centred geometry, dragging and resizing.
class CallWindowGeometry {
 public:
  static constexpr qreal kMargin = 16;
  static constexpr qreal kMinimumWidth = 360;
  static constexpr qreal kMinimumHeight = 260;

  // Lays the window out in an area of that size and those safe-area insets: the
  // first layout takes the initial geometry, every layout holds the stored size
  // and position within the limits and keeps the held values.
  void layout(QSizeF area, QMarginsF insets = {});

  // The usable width A and height B, each at least 1.
  QSizeF usable() const;
  QSizeF clampSize(QSizeF size) const;
  QPointF clampPosition(QPointF position, QSizeF size) const;

  // Pointer movements on the header and on the resize handle (normal mode).
  void drag(QPointF delta);
  void resize(QPointF delta);

  // The shown geometry for a state; the dock rectangle is in the area's coordinates.
  CallWindowShown shown(bool minimized, bool fullscreen, std::optional<QRectF> dock) const;

  bool initialised() const { return initialised_; }
  QSizeF size() const { return size_; }
  QPointF position() const { return position_; }

 private:
  QSizeF area_;
  QMarginsF insets_;
  QSizeF size_;
  QPointF position_;
  bool initialised_ = false;
};

// The geometry for the QML window: inputs from the view and the call state,
// the shown rectangle, barrier and input flag as properties.
class CallWindowLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal areaWidth READ areaWidth WRITE setAreaWidth NOTIFY inputsChanged)
  Q_PROPERTY(qreal areaHeight READ areaHeight WRITE setAreaHeight NOTIFY inputsChanged)
  Q_PROPERTY(QRectF safeInsets READ safeInsets WRITE setSafeInsets NOTIFY inputsChanged)
  Q_PROPERTY(bool minimized READ minimized WRITE setMinimized NOTIFY inputsChanged)
  Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY inputsChanged)
  Q_PROPERTY(bool hasDock READ hasDock WRITE setHasDock NOTIFY inputsChanged)
  Q_PROPERTY(QRectF dockRect READ dockRect WRITE setDockRect NOTIFY inputsChanged)
  Q_PROPERTY(qreal shownX READ shownX NOTIFY shownChanged)
  Q_PROPERTY(qreal shownY READ shownY NOTIFY shownChanged)
  Q_PROPERTY(qreal shownWidth READ shownWidth NOTIFY shownChanged)
  Q_PROPERTY(qreal shownHeight READ shownHeight NOTIFY shownChanged)
  // The page under the 52 px header and the 1 px divider, never negative.
  Q_PROPERTY(qreal pageHeight READ pageHeight NOTIFY shownChanged)
  Q_PROPERTY(bool barrier READ barrier NOTIFY shownChanged)
  Q_PROPERTY(bool interactive READ interactive NOTIFY shownChanged)
  // "docked", "hidden", "fullscreen" or "normal".
  Q_PROPERTY(QString mode READ modeName NOTIFY shownChanged)

 public:
  static constexpr qreal kHeaderHeight = 53;

  explicit CallWindowLayout(QObject* parent = nullptr) : QObject(parent) {}

  qreal areaWidth() const { return area_.width(); }
  void setAreaWidth(qreal w);
  qreal areaHeight() const { return area_.height(); }
  void setAreaHeight(qreal h);
  // Left, top, right and bottom insets as x, y, width and height.
  QRectF safeInsets() const { return safeInsets_; }
  void setSafeInsets(const QRectF& insets);
  bool minimized() const { return minimized_; }
  void setMinimized(bool v);
  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool v);
  bool hasDock() const { return hasDock_; }
  void setHasDock(bool v);
  QRectF dockRect() const { return dockRect_; }
  void setDockRect(const QRectF& r);

  qreal shownX() const { return shown_.rect.x(); }
  qreal shownY() const { return shown_.rect.y(); }
  qreal shownWidth() const { return shown_.rect.width(); }
  qreal shownHeight() const { return shown_.rect.height(); }
  qreal pageHeight() const { return qMax<qreal>(0, shown_.rect.height() - kHeaderHeight); }
  bool barrier() const { return shown_.barrier; }
  bool interactive() const { return shown_.interactive; }
  QString modeName() const;

  // Pointer movements in normal mode; other modes ignore them.
  Q_INVOKABLE void drag(qreal dx, qreal dy);
  Q_INVOKABLE void resize(qreal dx, qreal dy);

  const CallWindowGeometry& geometry() const { return geometry_; }

 Q_SIGNALS:
  void inputsChanged();
  void shownChanged();

 private:
  void update();

  QSizeF area_;
  QRectF safeInsets_;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool hasDock_ = false;
  QRectF dockRect_;
  CallWindowGeometry geometry_;
  CallWindowShown shown_;
};
