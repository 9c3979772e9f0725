/*
 * Works out where the floating call window sits and how it shows. CallWindowGeometry keeps the
 * size and position and holds them within limits; CallWindowLayout collects the inputs and
 * publishes the outcome. A changed input, a drag or a resize ends in update(), which lays the
 * window out again, asks for the shown geometry and signals only a real difference.
 */
#include "features/call/call_window_geometry.h"

#include <algorithm>

namespace {

// Between the smaller and the larger of the two bounds, so an area smaller than
// the minimum still gets a window.
qreal between(qreal value, qreal a, qreal b) { return std::clamp(value, std::min(a, b), std::max(a, b)); }

}  // namespace

QSizeF CallWindowGeometry::usable() const {
  // An area 1000 wide without insets leaves 1000 - 2 * 16 = 968. The floor of 1 keeps the size
  // positive when insets and margins use up the area.
  return {std::max<qreal>(area_.width() - insets_.left() - insets_.right() - 2 * kMargin, 1),
          std::max<qreal>(area_.height() - insets_.top() - insets_.bottom() - 2 * kMargin, 1)};
}

QSizeF CallWindowGeometry::clampSize(QSizeF size) const {
  const QSizeF u = usable();
  // With 968 usable, the width stays between 360 and 968; with 300 usable, the bounds swap and it
  // stays between 300 and 360.
  return {between(size.width(), kMinimumWidth, u.width()), between(size.height(), kMinimumHeight, u.height())};
}

QPointF CallWindowGeometry::clampPosition(QPointF position, QSizeF size) const {
  const qreal left = insets_.left() + kMargin;
  const qreal top = insets_.top() + kMargin;
  // std::clamp needs its bounds in order, so the far limit never falls below the near one. A
  // window too large for the area therefore sits at the left and top limits.
  const qreal right = std::max(left, area_.width() - size.width() - insets_.right() - kMargin);
  const qreal bottom = std::max(top, area_.height() - size.height() - insets_.bottom() - kMargin);
  return {std::clamp(position.x(), left, right), std::clamp(position.y(), top, bottom)};
}

void CallWindowGeometry::layout(QSizeF area, QMarginsF insets) {
  area_ = area;
  insets_ = insets;
  const QSizeF u = usable();
  // The initial window is centred in the usable area: 968 usable gives a width of 532.4 and,
  // without insets, x = 16 + 217.8 = 233.8.
  if (!initialised_) {
    size_ = clampSize({u.width() * 0.55, u.height() * 0.6});
    position_ = {insets_.left() + kMargin + (u.width() - size_.width()) / 2,
                 insets_.top() + kMargin + (u.height() - size_.height()) / 2};
    initialised_ = true;
  }
  // The size comes first because the position limits depend on it. The clamped values are stored,
  // so a window that shrank with its area does not grow back by itself.
  size_ = clampSize(size_);
  position_ = clampPosition(position_, size_);
}

void CallWindowGeometry::drag(QPointF delta) { position_ = clampPosition(position_ + delta, size_); }

void CallWindowGeometry::resize(QPointF delta) {
  size_ = clampSize(size_ + QSizeF(delta.x(), delta.y()));
  // The top left corner stays put while the window grows, until the far edge reaches its limit and
  // the window is pushed back.
  position_ = clampPosition(position_, size_);
}

CallWindowShown CallWindowGeometry::shown(bool minimized, bool fullscreen, std::optional<QRectF> dock) const {
  // The dock rectangle is used as given, without the size and position limits.
  if (minimized && dock) return {CallWindowMode::docked, *dock, false, false};
  if (minimized) {
    // A hidden window keeps a 1 by 1 rectangle near its stored position.
    const QSizeF point(1, 1);
    return {CallWindowMode::hidden, QRectF(clampPosition(position_, point), point), false, false};
  }
  if (fullscreen) {
    // The stored size and position are not touched, so leaving full screen brings the earlier
    // window back.
    return {CallWindowMode::fullscreen,
            QRectF(QPointF(insets_.left() + kMargin, insets_.top() + kMargin), usable()), true, true};
  }
  return {CallWindowMode::normal, QRectF(clampPosition(position_, size_), size_), true, true};
}

void CallWindowLayout::setAreaWidth(qreal w) {
  if (area_.width() == w) return;
  area_.setWidth(w);
  update();
}

void CallWindowLayout::setAreaHeight(qreal h) {
  if (area_.height() == h) return;
  area_.setHeight(h);
  update();
}

void CallWindowLayout::setSafeInsets(const QRectF& insets) {
  if (safeInsets_ == insets) return;
  safeInsets_ = insets;
  update();
}

void CallWindowLayout::setMinimized(bool v) {
  if (minimized_ == v) return;
  minimized_ = v;
  update();
}

void CallWindowLayout::setFullscreen(bool v) {
  if (fullscreen_ == v) return;
  fullscreen_ = v;
  update();
}

void CallWindowLayout::setHasDock(bool v) {
  if (hasDock_ == v) return;
  hasDock_ = v;
  update();
}

void CallWindowLayout::setDockRect(const QRectF& r) {
  if (dockRect_ == r) return;
  dockRect_ = r;
  update();
}

QString CallWindowLayout::modeName() const {
  switch (shown_.mode) {
    case CallWindowMode::docked: return QStringLiteral("docked");
    case CallWindowMode::hidden: return QStringLiteral("hidden");
    case CallWindowMode::fullscreen: return QStringLiteral("fullscreen");
    case CallWindowMode::normal: break;
  }
  return QStringLiteral("normal");
}

void CallWindowLayout::drag(qreal dx, qreal dy) {
  if (shown_.mode != CallWindowMode::normal) return;
  geometry_.drag({dx, dy});
  update();
}

void CallWindowLayout::resize(qreal dx, qreal dy) {
  if (shown_.mode != CallWindowMode::normal) return;
  geometry_.resize({dx, dy});
  update();
}

void CallWindowLayout::update() {
  // Sent before the size test, so readers of the input properties are notified even while there is
  // nothing to lay out.
  Q_EMIT inputsChanged();
  // Nothing to lay out until the view has a size.
  if (area_.width() <= 0 || area_.height() <= 0) return;
  const QMarginsF insets(safeInsets_.x(), safeInsets_.y(), safeInsets_.width(), safeInsets_.height());
  geometry_.layout(area_, insets);
  const CallWindowShown next =
      geometry_.shown(minimized_, fullscreen_, hasDock_ ? std::optional<QRectF>(dockRect_) : std::nullopt);
  const bool changed = next.mode != shown_.mode || next.rect != shown_.rect || next.barrier != shown_.barrier ||
                       next.interactive != shown_.interactive;
  // Stored before the signal, so its listeners read the new geometry.
  shown_ = next;
  if (changed) Q_EMIT shownChanged();
}
