#pragma once

#include "features/theme/theme_palette_choice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ThemeModeNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(ThemeMode)

// The brightness the user chose; following the system is never chosen here.
enum class ThemeMode { light, dark };
Q_ENUM_NS(ThemeMode)
}  // namespace ThemeModeNs

using ThemeMode = ThemeModeNs::ThemeMode;

struct ThemeState {
  ThemeMode themeMode = ThemeMode::dark;
  QString selectedPaletteId;
  // Always the supported palettes, in their order.
  QList<ThemePaletteChoice> palettes;

  struct Changes {
    std::optional<ThemeMode> themeMode{};
    std::optional<QString> selectedPaletteId{};
  };
  ThemeState copyWith(const Changes& changes) const {
    ThemeState next = *this;
    if (changes.themeMode) next.themeMode = *changes.themeMode;
    if (changes.selectedPaletteId) next.selectedPaletteId = *changes.selectedPaletteId;
    return next;
  }

  friend bool operator==(const ThemeState&, const ThemeState&) = default;
};
