#pragma once

// Window size classes. Positions matter: 3 (tablet) and later select the
// narrow layout, 0-2 the wide one.

#include <QObject>
#include <QQmlEngine>

enum class ScreenSize { desktop, laptop, lTablet, tablet, mobile, sMobile };

// w > 1440 desktop, > 1024 laptop, > 768 lTablet, > 425 tablet, > 375 mobile, else sMobile.
ScreenSize currentSize(double windowWidth);
inline bool isNarrow(ScreenSize size) { return static_cast<int>(size) >= static_cast<int>(ScreenSize::tablet); }

// In QML: `ScreenSize.currentSize(Window.width) >= ScreenSize.Tablet`, re-evaluated on every resize.
class ScreenSizeClasses : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScreenSize)
  QML_SINGLETON

 public:
  enum Value { Desktop, Laptop, LTablet, Tablet, Mobile, SMobile };
  Q_ENUM(Value)

  explicit ScreenSizeClasses(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE int currentSize(qreal windowWidth) const { return static_cast<int>(::currentSize(windowWidth)); }
  Q_INVOKABLE bool isNarrow(qreal windowWidth) const { return ::isNarrow(::currentSize(windowWidth)); }
};
