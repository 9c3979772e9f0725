/*
 * Holds the theme choice as a value that is replaced rather than edited: copyWith builds the next
 * state, and the comparison tells whether two states differ.
 */
#pragma once

#include "core/config/theme/theme_palette.h"

#include <QList>

#include <optional>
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
  QList<ThemePaletteEntity> palettes;

  struct Changes {
    // An unset field means "keep the current value", so a change names only what it replaces.
    std::optional<ThemeMode> themeMode{};
    std::optional<QString> selectedPaletteId{};
  };
  ThemeState copyWith(const Changes& changes) const {
    ThemeState next = *this;
    if (changes.themeMode) next.themeMode = *changes.themeMode;
    if (changes.selectedPaletteId) next.selectedPaletteId = *changes.selectedPaletteId;
    return next;
  }

  // Palettes are compared by id and position only: the same ids in another order differ, while a
  // changed title alone leaves the states equal.
  friend bool operator==(const ThemeState& a, const ThemeState& b) {
    if (a.themeMode != b.themeMode || a.selectedPaletteId != b.selectedPaletteId) return false;
    if (a.palettes.size() != b.palettes.size()) return false;
    for (qsizetype i = 0; i < a.palettes.size(); ++i) {
      if (a.palettes[i].id != b.palettes[i].id) return false;
    }
    return true;
  }
};
