/*
 * Turns a fixed table of text sizes into a TextTheme in one colour, and can strip the letter
 * spacing from such a theme. Both the names and the values are looked up by the Style value, so
 * the rows must stay in the enum's order.
 */
#include "core/config/theme/text_theme.h"

namespace {

struct StyleRow {
  const char* name;
  double size;
  int weight;
  double height;
  double letterSpacing;
};

constexpr std::array<StyleRow, TextTheme::styleCount> kScale = {{
    {"displayLarge", 57, 400, 64, -0.25},
    {"displayMedium", 45, 400, 52, 0},
    {"displaySmall", 36, 400, 44, 0},
    {"headlineLarge", 32, 400, 40, 0},
    {"headlineMedium", 28, 400, 36, 0},
    {"headlineSmall", 24, 400, 32, 0},
    {"titleLarge", 22, 400, 28, 0},
    {"titleMedium", 16, 500, 24, 0.15},
    {"titleSmall", 14, 500, 20, 0.1},
    {"bodyLarge", 16, 400, 24, 0.5},
    {"bodyMedium", 14, 400, 20, 0.25},
    {"bodySmall", 12, 400, 16, 0.4},
    {"labelLarge", 14, 500, 20, 0.1},
    {"labelMedium", 12, 500, 16, 0.5},
    {"labelSmall", 11, 500, 16, 0.5},
}};

}  // namespace

QLatin1StringView TextTheme::styleName(Style s) { return QLatin1StringView(kScale[s].name); }

TextTheme TextTheme::standard(const QColor& color) {
  TextTheme theme;
  for (int i = 0; i < styleCount; ++i) {
    const StyleRow& row = kScale[i];
    // The values follow TextStyle's member order. The family stays empty here;
    // buildThemeFromPalette fills it in afterwards.
    theme.styles[i] = TextStyle{row.size, row.weight, row.height, row.letterSpacing, color, QString()};
  }
  return theme;
}

// Sets the spacing to 0 and adds none: bodyLarge goes from 0.5 to 0. The theme passed in is
// unchanged.
TextTheme withLetterSpacing(const TextTheme& theme) {
  TextTheme copy = theme;
  for (auto& style : copy.styles) style.letterSpacing = 0;
  return copy;
}
