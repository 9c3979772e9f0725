#pragma once

// Focus rings that a clipping ancestor cuts although the control they mark is
// in full view there (a scrolled-away control may lose its ring; a shown one not).

#include <QQuickItem>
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

}  // namespace testing_support
