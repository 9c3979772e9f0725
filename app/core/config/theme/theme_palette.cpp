/*
 * Supplies the light and dark colour values of the two palettes and finds a palette entry from a
 * stored id. extensionsFor picks the groups of one brightness through the virtual accessors and
 * wraps them as theme extensions, while colour schemes and input fills are read from the accessors
 * directly. The entries are statics built on first use, and supportedThemePalettes holds copies of
 * them that share the same palette objects. A look-up normalizes the id, scans the given list and
 * falls back when nothing matches.
 */
#include "core/config/theme/theme_palette.h"

namespace {

// The top byte is alpha, and fromRgba keeps it, whereas the QColor(QRgb) constructor would drop it
// and make every colour opaque. For example 0x335051F5 has alpha 0x33, 51 of 255, so it is 20%
// opaque.
QColor c(quint32 argb) { return QColor::fromRgba(argb); }

}  // namespace

// Each call allocates new extension objects, so two results for the same brightness hold equal
// colours but different pointers. Whatever is not Brightness::dark gets the light set.
QList<std::shared_ptr<const ThemeExtension>> ThemePalette::extensionsFor(Brightness brightness) const {
  const bool dark = brightness == Brightness::dark;
  return {
      std::make_shared<TextColors>(dark ? darkTextColors() : lightTextColors()),
      std::make_shared<CardColors>(dark ? darkCardColors() : lightCardColors()),
      std::make_shared<MessageColors>(dark ? darkMessageColors() : lightMessageColors()),
      std::make_shared<IconColors>(dark ? darkIconColors() : lightIconColors()),
      std::make_shared<NoticeColors>(dark ? darkNoticeColors() : lightNoticeColors()),
  };
}

// Text and icon tones stay readable on the surfaces they sit on: body, secondary
// text and message times at 4.5:1, faint labels, icons and badge numbers at 3:1.

// Blue cold.

ColorScheme BlueColdPalette::lightColorScheme() const {
  // The fourteen colours are matched by position, not by name, so their order must follow the
  // declaration that fromSeed takes; swapping two still compiles and only shows on screen.
  return ColorScheme::fromSeed(Brightness::light,
                               {c(0xFF7087FF), c(0xFF1B1B1D), c(0xFFDEE0FF), c(0xFF121458), c(0xFF03DAC6),
                                c(0xFF000000), c(0xFFBA1A1A), c(0xFFFFFFFF), c(0xFFE3EFFA), c(0xFF151825),
                                c(0xFFF0F2FF), c(0xFFE2E6F6), c(0xFFFFFFFF), c(0xFF000000)});
}
ColorScheme BlueColdPalette::darkColorScheme() const {
  // The first colour is the same 0xFF7087FF as in the light scheme; the surfaces and the tones on
  // them change with brightness.
  return ColorScheme::fromSeed(Brightness::dark,
                               {c(0xFF7087FF), c(0xFF141517), c(0xFF2B2D9A), c(0xFFDDE1FF), c(0xFF03DAC6),
                                c(0xFF000000), c(0xFFFFB4AB), c(0xFF690005), c(0xFF222328), c(0xFFF1F3FF),
                                c(0xFF1A1E31), c(0xFF33384D), c(0xFF141517), c(0xFFFFFFFF)});
}
TextColors BlueColdPalette::lightTextColors() const {
  return {c(0xFF1B1B1D), c(0xFF43539E), c(0xFF6A7BD6)};
}
TextColors BlueColdPalette::darkTextColors() const {
  return {c(0xFFFFFFFF), c(0xFFBCBCBC), c(0xFF9A9A9A)};
}
MessageColors BlueColdPalette::lightMessageColors() const {
  // The first colour repeats the ninth of the light scheme, 0xFFE3EFFA, so a change to one leaves
  // the other behind. The last is translucent and the same in both brightnesses.
  return {c(0xFFE3EFFA), c(0xFFC4CEFF), c(0xFF3A4DBF), c(0xFFC8FFD5), c(0x335051F5)};
}
MessageColors BlueColdPalette::darkMessageColors() const {
  return {c(0xFF333333), c(0xFF252942), c(0xFFA0A0A0), c(0xFF1B3027), c(0x335051F5)};
}
CardColors BlueColdPalette::lightCardColors() const { return {c(0xFFEAF5FF), c(0xFFCDE6FF)}; }
CardColors BlueColdPalette::darkCardColors() const { return {c(0xFF282A32), c(0xFF2C3747)}; }
IconColors BlueColdPalette::lightIconColors() const {
  // The third and fifth colours equal the second light card colour, 0xFFCDE6FF.
  return {c(0xFF3F7FE0), c(0xFF474747), c(0xFFCDE6FF), c(0xFF1B1B1D), c(0xFFCDE6FF)};
}
IconColors BlueColdPalette::darkIconColors() const {
  return {c(0xFF818181), c(0xFF848484), c(0xFF999999), c(0xFFFFFFFF), c(0xFF141517)};
}
NoticeColors BlueColdPalette::lightNoticeColors() const {
  return {c(0xFF7087FF), c(0xFF939393), c(0xFFFFFFFF), c(0xFF7087FF)};
}
NoticeColors BlueColdPalette::darkNoticeColors() const {
  return {c(0xFF3D5EFF), c(0xFF5C5855), c(0xFFFFFFFF), c(0xFF3D5EFF)};
}
// Same value as the first dark card colour, written out again here, so the two must be edited
// together to stay equal.
QColor BlueColdPalette::darkInputFill() const { return c(0xFF282A32); }
QColor BlueColdPalette::lightInputFill() const { return c(0xFFFFFFFF); }

// Orange warm.

ColorScheme OrangeWarmPalette::lightColorScheme() const {
  return ColorScheme::fromSeed(Brightness::light,
                               {c(0xFFFF8438), c(0xFF1B1B1D), c(0xFFFFDCC7), c(0xFF2E1505), c(0xFF03DAC6),
                                c(0xFF000000), c(0xFFBA1A1A), c(0xFFFFFFFF), c(0xFFFFFFFF), c(0xFF1E1B18),
                                c(0xFFF6EEE8), c(0xFFE9DED5), c(0xFFE6E6E6), c(0xFF000000)});
}
ColorScheme OrangeWarmPalette::darkColorScheme() const {
  return ColorScheme::fromSeed(Brightness::dark,
                               {c(0xFFFF8438), c(0xFF1B1B1D), c(0xFF5A2F0F), c(0xFFFFDCC7), c(0xFF03DAC6),
                                c(0xFF000000), c(0xFFFFB4AB), c(0xFF690005), c(0xFF333333), c(0xFFFFFFFF),
                                c(0xFF1C1B1F), c(0xFF323232), c(0xFF1B1B1D), c(0xFFFFFFFF)});
}
TextColors OrangeWarmPalette::lightTextColors() const {
  return {c(0xFF1B1B1D), c(0xFF666666), c(0xFF828282)};
}
TextColors OrangeWarmPalette::darkTextColors() const {
  return {c(0xFFFFFFFF), c(0xFFBCBCBC), c(0xFF9A9A9A)};
}
MessageColors OrangeWarmPalette::lightMessageColors() const {
  // The last colour has alpha 0x80, 128 of 255, so about half of what lies beneath shows through;
  // the blue cold counterpart lets through about 80%.
  return {c(0xFFFFFFFF), c(0xFFFFF1E2), c(0xFF6E6E6E), c(0xFFE2FFE9), c(0x80F3721E)};
}
MessageColors OrangeWarmPalette::darkMessageColors() const {
  return {c(0xFF333333), c(0xFF47382B), c(0xFFA6A6A6), c(0xFF1C2B20), c(0x80FF8438)};
}
CardColors OrangeWarmPalette::lightCardColors() const { return {c(0xFFF5F5F5), c(0xFFFFE7CC)}; }
CardColors OrangeWarmPalette::darkCardColors() const { return {c(0xFF373737), c(0xFF4B4B4B)}; }
IconColors OrangeWarmPalette::lightIconColors() const {
  return {c(0xFF828282), c(0xFF474747), c(0xFFFFE7CC), c(0xFF1B1B1D), c(0xFFFFE7CC)};
}
IconColors OrangeWarmPalette::darkIconColors() const {
  return {c(0xFF999999), c(0xFF9A9A9A), c(0xFF999999), c(0xFFFFFFFF), c(0xFF484848)};
}
NoticeColors OrangeWarmPalette::lightNoticeColors() const {
  // The first and last colours differ here, while in the other three notice sets they are equal.
  return {c(0xFFFF8438), c(0xFF939393), c(0xFFFFFFFF), c(0xFFE36A1C)};
}
NoticeColors OrangeWarmPalette::darkNoticeColors() const {
  return {c(0xFFFF0000), c(0xFF5C5855), c(0xFFFFFFFF), c(0xFFFF0000)};
}
QColor OrangeWarmPalette::darkInputFill() const { return c(0xFF3D3D3D); }
QColor OrangeWarmPalette::lightInputFill() const { return c(0xFFE6E6E6); }

// Entries.

const ThemePaletteEntity& orangeWarmPaletteEntity() {
  // A function-local static is built once, on the first call, even when threads race for it, and
  // does not depend on the initialization order of other source files. The returned reference
  // stays valid until static destruction.
  static const ThemePaletteEntity entry{QStringLiteral("orange_warm"), QStringLiteral("Orange Warm"),
                                        std::make_shared<OrangeWarmPalette>()};
  return entry;
}

const ThemePaletteEntity& blueColdPaletteEntity() {
  static const ThemePaletteEntity entry{QStringLiteral("blue_cold"), QStringLiteral("Blue Cold"),
                                        std::make_shared<BlueColdPalette>()};
  return entry;
}

const ThemePaletteEntity& defaultThemePaletteEntity() { return blueColdPaletteEntity(); }

const QList<ThemePaletteEntity>& supportedThemePalettes() {
  // The order matters: resolveThemePaletteById falls back to the first element, so putting another
  // palette first changes what an unknown id resolves to.
  static const QList<ThemePaletteEntity> list{orangeWarmPaletteEntity(), blueColdPaletteEntity()};
  return list;
}

// An unknown id passes through unchanged, since this function does not check it against a list.
// Comparison is case-sensitive.
QString normalizePaletteId(const std::optional<QString>& id) {
  if (!id || id->isEmpty()) return defaultThemePaletteEntity().id;
  if (*id == QLatin1StringView("dark_orange_warm")) return orangeWarmPaletteEntity().id;
  return *id;
}

const ThemePaletteEntity& resolveThemePaletteById(const std::optional<QString>& id,
                                                  const QList<ThemePaletteEntity>& entries) {
  // The result refers either to a static entry or into `entries`, so a caller's own list must
  // outlive the reference; do not pass a temporary and keep the result.
  if (entries.isEmpty()) return defaultThemePaletteEntity();
  const QString normalized = normalizePaletteId(id);
  for (const auto& entry : entries)
    if (entry.id == normalized) return entry;
  // An unknown id does not give the default. With the supported list, "green" gives orange warm,
  // while a missing id is first normalized to "blue_cold" and gives blue cold.
  return entries.first();
}
