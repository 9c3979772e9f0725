#pragma once

// Keeps the control that has the keys wholly in view: when the keys move to an
// item, every scrolled area around it scrolls as little as it takes for the item
// and its focus ring to show whole. Moves made with the pointer scroll nothing.

#include <QObject>

class QQuickItem;
class QQuickWindow;

class KeysInView : public QObject {
  Q_OBJECT

 public:
  // Once per window (later calls do nothing); it ends with the window.
  static void watch(QQuickWindow* window);
  // Scrolls the areas around `item` so that it and its ring show whole, as far
  // as their content reaches. An item larger than an area keeps what shows of it.
  static void reveal(QQuickItem* item);

 private:
  explicit KeysInView(QQuickWindow* window);
  static void reveal(QQuickItem* item, bool listsPlaceTheirRows);
  void focusMoved();
  void revealSoon();

  QQuickWindow* window_;
  bool pending_ = false;
};
