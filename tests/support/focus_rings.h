#pragma once

// Focus rings that a clipping ancestor cuts although the control they mark is
// in full view there (a scrolled-away control may lose its ring; a shown one not).

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace testing_support {

inline QString itemPath(QQuickItem* item) {
  QStringList names;
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    if (!at->objectName().isEmpty()) names.prepend(at->objectName());
  }
  return names.join(QLatin1Char('/'));
}

inline void collectCutRings(QQuickItem* item, QStringList& out) {
  QQuickItem* owner = item->parentItem();
  if (owner && QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("FocusRing")) &&
      owner->isVisible() && owner->width() > 0 && owner->height() > 0) {
    const QRectF ring = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF control = owner->mapRectToScene(QRectF(0, 0, owner->width(), owner->height()));
    for (QQuickItem* at = owner; at; at = at->parentItem()) {
      if (!at->clip()) continue;
      const QRectF clip = at->mapRectToScene(at->clipRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
      if (clip.contains(control) && !clip.contains(ring)) {
        out << QStringLiteral("%1 cut by %2").arg(itemPath(owner), itemPath(at));
        break;
      }
    }
  }
  for (QQuickItem* child : item->childItems()) collectCutRings(child, out);
}

inline QStringList cutFocusRings(QQuickItem* root) {
  QStringList out;
  if (root) collectCutRings(root, out);
  return out;
}

inline bool isFocusRing(const QQuickItem* item) {
  return item->objectName().endsWith(QLatin1String("FocusRing")) ||
         QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("FocusRing"));
}

// The first shown focus ring in the item or under it (a list row draws it in its background).
inline QQuickItem* shownRingUnder(QQuickItem* item) {
  if (!item) return nullptr;
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (isFocusRing(child)) return child;
    if (QQuickItem* ring = shownRingUnder(child)) return ring;
  }
  return nullptr;
}

// What keeps a ring from showing whole: "" when it lies wholly inside the window
// and inside every clipping item around it (a scroll area, a list, a pane).
inline QString ringOutOfView(QQuickItem* ring) {
  if (!ring || !ring->window()) return QStringLiteral("no ring");
  const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  const auto where = [&](const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  const QRectF window(0, 0, ring->window()->width(), ring->window()->height());
  if (!window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
    return QStringLiteral("%1 at %2 leaves the window %3").arg(itemPath(ring->parentItem()), where(drawn), where(window));
  for (QQuickItem* at = ring->parentItem(); at; at = at->parentItem()) {
    if (!at->clip()) continue;
    const QRectF clip = at->mapRectToScene(at->clipRect());
    if (!clip.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
      return QStringLiteral("%1 at %2 cut by %3 at %4").arg(itemPath(ring->parentItem()), where(drawn), itemPath(at), where(clip));
  }
  return {};
}

}  // namespace testing_support
