#pragma once

// The standard type scale: fifteen styles, display to label, each large, medium and small.

#include <QColor>
#include <QLatin1StringView>
#include <QString>

#include <array>

struct TextStyle {
  double size = 14;
  int weight = 400;
  double height = 20;  // line height in pixels
  double letterSpacing = 0;
  QColor color;
  QString family;
  bool operator==(const TextStyle&) const = default;
};

struct TextTheme {
  enum Style {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
    styleCount
  };
  std::array<TextStyle, styleCount> styles;

  const TextStyle& operator[](Style s) const { return styles[s]; }
  TextStyle& operator[](Style s) { return styles[s]; }
  static QLatin1StringView styleName(Style s);

  // The toolkit's default scale, every style in `color`.
  static TextTheme standard(const QColor& color);
  bool operator==(const TextTheme&) const = default;
};

// A copy with letter spacing 0 in every style.
TextTheme withLetterSpacing(const TextTheme& theme);
