/*
 * Blends colour sets for a change between themes. Each lerp hands lerpSame a function that mixes
 * two sets of its own kind colour by colour, and lerpSame calls it only when the other set is of
 * that kind.
 */
#include "core/config/theme/color_extensions.h"

#include <cmath>

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // Rounds to the nearest step: from 0 to 255 at t = 0.5 is 127.5, which gives 128. t is not
  // clamped, and a channel pushed outside 0 to 255 makes the QColor invalid.
  auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  const QRgb ra = a.rgba();
  const QRgb rb = b.rgba();
  return QColor(mix(qRed(ra), qRed(rb)), mix(qGreen(ra), qGreen(rb)), mix(qBlue(ra), qBlue(rb)),
                mix(qAlpha(ra), qAlpha(rb)));
}

namespace {

template <typename T, typename F>
std::shared_ptr<const ThemeExtension> lerpSame(const T& self, const ThemeExtension& other, F mix) {
  // The pointer form of the cast gives null for another kind instead of throwing; the result is
  // then a copy of this set, whatever t is.
  const auto* same = dynamic_cast<const T*>(&other);
  if (!same) return std::make_shared<T>(self);
  return std::make_shared<T>(mix(*same));
}

}  // namespace

std::shared_ptr<const ThemeExtension> TextColors::lerp(const ThemeExtension& other, double t) const {
  // The function runs before lerpSame returns, so it can hold t by reference.
  return lerpSame(*this, other, [&](const TextColors& o) {
    return TextColors(lerpColor(primary, o.primary, t), lerpColor(secondary, o.secondary, t),
                      lerpColor(tertiary, o.tertiary, t));
  });
}

std::shared_ptr<const ThemeExtension> IconColors::lerp(const ThemeExtension& other, double t) const {
  return lerpSame(*this, other, [&](const IconColors& o) {
    // The arguments follow the constructor's order. All are QColor, so a swapped pair would still
    // compile.
    return IconColors(lerpColor(primary, o.primary, t), lerpColor(secondary, o.secondary, t),
                      lerpColor(tertiary, o.tertiary, t), lerpColor(active, o.active, t),
                      lerpColor(activeBackground, o.activeBackground, t));
  });
}

std::shared_ptr<const ThemeExtension> CardColors::lerp(const ThemeExtension& other, double t) const {
  return lerpSame(*this, other, [&](const CardColors& o) {
    return CardColors(lerpColor(background, o.background, t),
                      lerpColor(selectedBackground, o.selectedBackground, t));
  });
}

std::shared_ptr<const ThemeExtension> MessageColors::lerp(const ThemeExtension& other, double t) const {
  return lerpSame(*this, other, [&](const MessageColors& o) {
    // A colour added to this set must be mixed here too, in the constructor's place for it.
    return MessageColors(lerpColor(otherBubble, o.otherBubble, t), lerpColor(ownBubble, o.ownBubble, t),
                         lerpColor(meta, o.meta, t), lerpColor(callBubble, o.callBubble, t),
                         lerpColor(selection, o.selection, t));
  });
}

std::shared_ptr<const ThemeExtension> NoticeColors::lerp(const ThemeExtension& other, double t) const {
  return lerpSame(*this, other, [&](const NoticeColors& o) {
    // The badge text stands between the two badge backgrounds, as in the constructor.
    return NoticeColors(lerpColor(primary, o.primary, t), lerpColor(mutedBadge, o.mutedBadge, t),
                        lerpColor(badgeText, o.badgeText, t), lerpColor(unmutedBadge, o.unmutedBadge, t));
  });
}
