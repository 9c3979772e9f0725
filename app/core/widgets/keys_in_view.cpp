#include "core/widgets/keys_in_view.h"

#include "core/widgets/accessibility.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace {

// A focus ring is drawn at most 3 px outside its control; a pixel more for its edge.
constexpr qreal kRingReach = 4;

bool isRing(const QQuickItem* item) {
  return item->objectName().endsWith(QLatin1String("FocusRing")) ||
         QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("FocusRing"));
}

// The item's own ring: a child, or a child of a child (a row draws it in its background).
QQuickItem* ringOf(QQuickItem* item, int depth = 2) {
  for (QQuickItem* child : item->childItems()) {
    if (isRing(child)) return child;
  }
  if (depth > 1) {
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* ring = ringOf(child, depth - 1)) return ring;
    }
  }
  return nullptr;
}

// What has to show of the item, in its own coordinates: itself and its ring (where
// it has none of its own, room for one drawn around it).
QRectF wantedRect(QQuickItem* item) {
  const QRectF own(0, 0, item->width(), item->height());
  if (QQuickItem* ring = ringOf(item)) return own.united(ring->mapRectToItem(item, QRectF(0, 0, ring->width(), ring->height())));
  return own.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
}

// How far the content moves so that [low, high] shows in [0, size]: as little as it takes;
// a span larger than the view stays where it is while part of it shows.
qreal shift(qreal low, qreal high, qreal size) {
  if (low >= 0 && high <= size) return 0;
  if (high - low > size) {
    if (high > 0 && low < size) return 0;
    return low >= size ? low : high - size;
  }
  return low < 0 ? low : high - size;
}

qreal number(const QObject* object, const char* name) { return object->property(name).toReal(); }

// Moves the content along one axis by `delta`, within what the content reaches.
struct Axis {
  const char* origin;
  const char* leadingMargin;
  const char* size;
  const char* trailingMargin;
  const char* position;
};

void moveAlong(QQuickItem* flickable, const Axis& axis, qreal delta, qreal viewSize) {
  if (delta == 0) return;
  const qreal least = number(flickable, axis.origin) - number(flickable, axis.leadingMargin);
  const qreal most = std::max(least, number(flickable, axis.origin) + number(flickable, axis.size) +
                                         number(flickable, axis.trailingMargin) - viewSize);
  const qreal now = number(flickable, axis.position);
  const qreal next = std::clamp(now + delta, least, most);
  if (next != now) flickable->setProperty(axis.position, next);
}

void scrollToShow(QQuickItem* flickable, const QRectF& rect) {
  const qreal width = flickable->width();
  const qreal height = flickable->height();
  if (width <= 0 || height <= 0) return;
  const qreal dx = shift(rect.left(), rect.right(), width);
  const qreal dy = shift(rect.top(), rect.bottom(), height);
  if (dx == 0 && dy == 0) return;
  QMetaObject::invokeMethod(flickable, "cancelFlick");
  moveAlong(flickable, {"originY", "topMargin", "contentHeight", "bottomMargin", "contentY"}, dy, height);
  moveAlong(flickable, {"originX", "leftMargin", "contentWidth", "rightMargin", "contentX"}, dx, width);
}

}  // namespace

void KeysInView::watch(QQuickWindow* window) {
  if (!window || window->findChild<KeysInView*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new KeysInView(window);
}

KeysInView::KeysInView(QQuickWindow* window) : QObject(window), window_(window) {
  connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeysInView::focusMoved);
}

void KeysInView::reveal(QQuickItem* item) { reveal(item, false); }

void KeysInView::reveal(QQuickItem* item, bool listsPlaceTheirRows) {
  if (!item || !item->isVisible()) return;
  const QRectF want = wantedRect(item);
  // Innermost first: an inner area's scroll moves the item within the outer ones.
  for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
    if (!at->inherits("QQuickFlickable")) continue;
    // A list places its current row itself (it follows the keys with its own moves);
    // its other rows that take the keys are followed here, and so is a control inside
    // a current row taller than the list, which the list cannot show whole.
    if (listsPlaceTheirRows && at->inherits("QQuickItemView")) {
      auto* current = at->property("currentItem").value<QQuickItem*>();
      const bool placed = current && (current == item || (current->isAncestorOf(item) && current->height() <= at->height()));
      if (placed) continue;
    }
    scrollToShow(at, item->mapRectToItem(at, want));
  }
}

void KeysInView::focusMoved() {
  if (QQuickItem* now = window_->activeFocusItem(); Accessibility::instance()->workingByKeys() && now) {
    reveal(now, true);
    // Again once what the move changes (rings, rows made, pages laid out) has settled.
    revealSoon();
  }
}

void KeysInView::revealSoon() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    if (Accessibility::instance()->workingByKeys()) reveal(window_->activeFocusItem(), true);
  });
}
