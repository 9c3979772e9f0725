#pragma once

// A complete colour scheme: the members a palette sets, and the others
// derived from them by one fixed table.

#include "core/config/theme/color_extensions.h"

#include <QColor>
#include <QLatin1StringView>

#include <array>

// The members a palette gives for one brightness.
struct SchemeSeed {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary;
  QColor error, onError;
  QColor surface, onSurface, surfaceContainer, surfaceContainerHighest;
  QColor background, onBackground;
};

struct ColorScheme {
  enum Role {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, surfaceVariant, onSurfaceVariant,
    surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow,
    surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
    outline, outlineVariant, shadow, scrim,
    inverseSurface, onInverseSurface, inversePrimary, surfaceTint,
    background, onBackground,
    roleCount
  };

  Brightness brightness = Brightness::light;
  std::array<QColor, roleCount> colors;

  QColor operator[](Role role) const { return colors[role]; }
  // The name views read a member by ("primary", "onSurface", ...).
  static QLatin1StringView roleName(Role role);

  // The seed's members as given; every other member from its fallback in the table.
  static ColorScheme fromSeed(Brightness brightness, const SchemeSeed& seed);
  static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);
  bool operator==(const ColorScheme&) const = default;
};
