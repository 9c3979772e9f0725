#pragma once

#include <QList>
#include <QString>

#include <optional>

// A palette the user can choose: its stored id and its shown title.
struct ThemePaletteChoice {
  QString id;
  QString title;
  friend bool operator==(const ThemePaletteChoice&, const ThemePaletteChoice&) = default;
};

// The palettes offered, in order: orange warm, blue cold.
inline QList<ThemePaletteChoice> supportedThemePaletteChoices() {
  return {{QStringLiteral("orange_warm"), QStringLiteral("Orange Warm")},
          {QStringLiteral("blue_cold"), QStringLiteral("Blue Cold")}};
}

inline const QString defaultThemePaletteId = QStringLiteral("blue_cold");

// None or empty gives the default id; the legacy "dark_orange_warm" is "orange_warm".
inline QString normalizePaletteChoiceId(const std::optional<QString>& id) {
  if (!id || id->isEmpty()) return defaultThemePaletteId;
  if (*id == QStringLiteral("dark_orange_warm")) return QStringLiteral("orange_warm");
  return *id;
}
