#pragma once

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Watches its window for a long press of the secondary mouse button anywhere,
// also over items and popups that take the right button themselves: an
// application event filter sees every press of the window before the window's
// own filters and items do, and lets it pass on.
class SecondaryLongPress : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

 public:
  explicit SecondaryLongPress(QQuickItem* parent = nullptr);
  ~SecondaryLongPress() override;

  int interval() const { return timer_.interval(); }
  void setInterval(int milliseconds);

 Q_SIGNALS:
  void longPressed();
  void intervalChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QQuickWindow* window);

  QPointer<QQuickWindow> window_;
  QTimer timer_;
  QPointF pressPoint_;
};
