#pragma once

// A complete theme built from a palette and a brightness: scheme, type scale,
// the five colour extensions and the look of the controls.

#include "core/config/theme/color_extensions.h"
#include "core/config/theme/color_scheme.h"
#include "core/config/theme/text_theme.h"
#include "core/config/theme/theme_palette.h"

#include <QColor>
#include <QList>

#include <memory>
#include <optional>

struct InputDecorationStyle {
  QColor fill;
  double radius = 8;
  QColor focusedBorder;  // the only visible border
  double focusedBorderWidth = 1.2;
  QColor label;
  QColor hint;
  double paddingHorizontal = 16;
  double paddingVertical = 12;
};

struct ElevatedButtonStyle {
  QColor background, foreground;
  double radius = 8;
};

struct OutlinedButtonStyle {
  QColor foreground, background, border;
  double radius = 8;
  double paddingHorizontal = 8;
  double paddingVertical = 4;
};

struct SegmentedButtonStyle {
  QColor background, foreground, selectedBackground, selectedForeground;
  double radius = 8;
};

struct ProgressStyle {
  QColor color;
  QColor linearTrack;
  double stopIndicatorRadius = 12;
};

struct BadgeStyle {
  QColor background, text;
  double textSize = 12;
};

// The titles of the log console's entries, by kind, as text on the console's surface.
struct LogTitleColors {
  QColor error, response, route, other;
};

struct ThemeData {
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  QColor scaffoldBackground;
  TextTheme textTheme;
  QList<std::shared_ptr<const ThemeExtension>> extensions;
  InputDecorationStyle input;
  ElevatedButtonStyle elevatedButton;
  OutlinedButtonStyle outlinedButton;
  SegmentedButtonStyle segmentedButton;
  double textButtonRadius = 8;
  QColor dividerColor;
  double appBarRadius = 12;
  bool appBarCenterTitle = false;
  double dialogRadius = 12;
  double listTileRadius = 8;
  double dropDownMenuRadius = 8;
  QColor dropDownBorder;  // the plain outline of drop-down fields
  ProgressStyle progress;
  BadgeStyle badge;
  // The primary colour as text: the primary itself where it reads at 4.5:1 on
  // every surface text sits on, else a darker (light theme) or lighter (dark
  // theme) tone of it. Fills and icons keep the primary.
  QColor primaryText;
  LogTitleColors logTitles;
  // The sign-out entry's red and the presence green, as text.
  QColor logoutText;
  QColor onlineText;

  // The extension of that kind; every theme built here has all five.
  template <typename T>
  const T* extension() const {
    for (const auto& e : extensions)
      if (const auto* found = dynamic_cast<const T*>(e.get())) return found;
    return nullptr;
  }
};

// `tone` moved towards black (or white, `lighten`) in small steps until it reaches
// `least`:1 on every colour of `surfaces`; `tone` itself when it already does.
QColor readableTone(const QColor& tone, const QList<QColor>& surfaces, double least, bool lighten);
// WCAG contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b);

ThemeData buildThemeFromPalette(Brightness brightness, const ThemePalette& palette);
ThemeData buildThemeForPalette(Brightness brightness, const std::optional<QString>& paletteId,
                               const QList<ThemePaletteEntity>& entries);
// Every colour between a (t = 0) and b (t = 1); sizes and flags from b.
ThemeData lerpTheme(const ThemeData& a, const ThemeData& b, double t);
