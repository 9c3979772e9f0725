/*
 * Builds colour schemes from a palette's short seed and blends two schemes into one. fromSeed
 * writes the seed's colours first, adds two fixed blacks, then fills the other roles by copying
 * along the fallback table. The table is indexed by the Role value, so its rows and the enum must
 * keep the same order. roleName reads the same rows and supplies the keys under which theme.cpp
 * publishes the colours.
 */
#include "core/config/theme/color_scheme.h"

namespace {

using R = ColorScheme::Role;

// Row i belongs to the role with enum value i. A fallback must be a row that names itself, as
// onBackground does for outline.
struct RoleRow {
  const char* name;
  R fallback;  // the member it is derived from; itself for a seed member
};

// Members a palette leaves out take the value of their fallback member.
constexpr std::array<RoleRow, ColorScheme::roleCount> kRoles = {{
    {"primary", R::primary},
    {"onPrimary", R::onPrimary},
    {"primaryContainer", R::primaryContainer},
    {"onPrimaryContainer", R::onPrimaryContainer},
    {"primaryFixed", R::primary},
    {"primaryFixedDim", R::primary},
    {"onPrimaryFixed", R::onPrimary},
    {"onPrimaryFixedVariant", R::onPrimary},
    {"secondary", R::secondary},
    {"onSecondary", R::onSecondary},
    {"secondaryContainer", R::secondary},
    {"onSecondaryContainer", R::onSecondary},
    {"tertiary", R::secondary},
    {"onTertiary", R::onSecondary},
    {"tertiaryContainer", R::secondary},
    {"onTertiaryContainer", R::onSecondary},
    {"error", R::error},
    {"onError", R::onError},
    {"errorContainer", R::error},
    {"onErrorContainer", R::onError},
    {"surface", R::surface},
    {"onSurface", R::onSurface},
    {"surfaceVariant", R::surface},
    {"onSurfaceVariant", R::onSurface},
    {"surfaceDim", R::surface},
    {"surfaceBright", R::surface},
    {"surfaceContainerLowest", R::surface},
    {"surfaceContainerLow", R::surface},
    {"surfaceContainer", R::surfaceContainer},
    {"surfaceContainerHigh", R::surface},
    {"surfaceContainerHighest", R::surfaceContainerHighest},
    {"outline", R::onBackground},
    {"outlineVariant", R::onBackground},
    {"shadow", R::shadow},
    {"scrim", R::scrim},
    {"inverseSurface", R::onSurface},
    {"onInverseSurface", R::surface},
    {"inversePrimary", R::onPrimary},
    {"surfaceTint", R::primary},
    {"background", R::background},
    {"onBackground", R::onBackground},
}};

}  // namespace

// The index is not checked, so role must be below roleCount. The view points at a string literal
// and stays valid for the whole run.
QLatin1StringView ColorScheme::roleName(Role role) { return QLatin1StringView(kRoles[role].name); }

ColorScheme ColorScheme::fromSeed(Brightness brightness, const SchemeSeed& seed) {
  ColorScheme s;
  s.brightness = brightness;
  s.colors[primary] = seed.primary;
  s.colors[onPrimary] = seed.onPrimary;
  s.colors[primaryContainer] = seed.primaryContainer;
  s.colors[onPrimaryContainer] = seed.onPrimaryContainer;
  s.colors[secondary] = seed.secondary;
  s.colors[onSecondary] = seed.onSecondary;
  s.colors[error] = seed.error;
  s.colors[onError] = seed.onError;
  s.colors[surface] = seed.surface;
  s.colors[onSurface] = seed.onSurface;
  s.colors[surfaceContainer] = seed.surfaceContainer;
  s.colors[surfaceContainerHighest] = seed.surfaceContainerHighest;
  s.colors[background] = seed.background;
  s.colors[onBackground] = seed.onBackground;
  s.colors[shadow] = QColor::fromRgba(0xFF000000u);
  s.colors[scrim] = QColor::fromRgba(0xFF000000u);
  // One pass is enough because each fallback is a self-naming row, already set above. outline can
  // therefore copy onBackground although that role comes last; a fallback to another derived role
  // would make the result depend on row order.
  for (int i = 0; i < roleCount; ++i) {
    if (kRoles[i].fallback != i) s.colors[i] = s.colors[kRoles[i].fallback];
  }
  return s;
}

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t) {
  ColorScheme s;
  // Brightness cannot be mixed, so it switches halfway: t = 0.49 still gives a's, t = 0.5 gives
  // b's.
  s.brightness = t < 0.5 ? a.brightness : b.brightness;
  for (int i = 0; i < roleCount; ++i) s.colors[i] = lerpColor(a.colors[i], b.colors[i], t);
  return s;
}
