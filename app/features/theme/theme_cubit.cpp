/*
 * Keeps the brightness and the palette in step between the preferences, the state and the theme.
 * The constructor restores both values. A change then goes through write() and only afterwards
 * through emitState, and the state change makes the function connected in drive() update the
 * theme. The choose methods start the same coroutines for callers that do not wait.
 */
#include "features/theme/theme_cubit.h"

#include "core/async/spawn.h"
#include "core/config/theme/theme.h"
#include "core/preferences/preference_store.h"

#include <QVariantMap>

#include <stdexcept>

namespace {

// Only the exact text "light" gives the light mode; a missing or unknown value gives dark.
ThemeState restore(const PreferenceStore& preferences) {
  ThemeState state;
  state.palettes = supportedThemePalettes();
  state.themeMode = preferences.optString(ThemeCubit::themeModeKey) == QStringLiteral("light") ? ThemeMode::light
                                                                                                : ThemeMode::dark;
  state.selectedPaletteId =
      ThemeCubit::restorePaletteId(preferences.optString(ThemeCubit::themePaletteKey), state.palettes);
  return state;
}

void write(PreferenceStore& preferences, const QString& key, const QString& value) {
  preferences.setString(key, value);
  // Throwing here keeps the callers from reaching emitState, so the state does not show a choice
  // whose saving failed.
  if (!preferences.sync()) throw std::runtime_error("could not save the preference " + key.toStdString());
}

}  // namespace

// The base is initialized before the member, so restore() reads the preferences before the pointer
// is moved away. The pointer must not be null.
ThemeCubit::ThemeCubit(std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : Cubit<ThemeState>(restore(*preferences), parent), preferences_(std::move(preferences)) {}

QString ThemeCubit::restorePaletteId(const std::optional<QString>& stored, const QList<ThemePaletteEntity>& palettes) {
  const QString id = normalizePaletteId(stored);
  for (const auto& palette : palettes) {
    if (palette.id == id) return id;
  }
  // With an empty list there is no first entry to take, so the built-in default palette supplies
  // the id.
  return palettes.isEmpty() ? defaultThemePaletteEntity().id : palettes.first().id;
}

QCoro::Task<> ThemeCubit::setThemeMode(ThemeMode mode) {
  if (mode == state().themeMode) co_return;
  write(*preferences_, themeModeKey, mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
  emitState(state().copyWith({.themeMode = mode}));
}

// The id is taken by value, so the coroutine owns its copy whatever the caller does with the
// original.
QCoro::Task<> ThemeCubit::setPalette(QString id) {
  const QString normalized = normalizePaletteId(id);
  const auto& palettes = state().palettes;
  const bool offered = std::any_of(palettes.cbegin(), palettes.cend(),
                                   [&](const ThemePaletteEntity& palette) { return palette.id == normalized; });
  if (!offered || normalized == state().selectedPaletteId) co_return;
  write(*preferences_, themePaletteKey, normalized);
  emitState(state().copyWith({.selectedPaletteId = normalized}));
}

QVariantList ThemeCubit::paletteList() const {
  QVariantList list;
  for (const auto& palette : state().palettes) list.append(QVariantMap{{"id", palette.id}, {"title", palette.title}});
  return list;
}

QVariantList ThemeCubit::previewColors(const QString& paletteId, bool dark) const {
  for (const auto& entry : state().palettes) {
    if (entry.id != paletteId) continue;
    const ColorScheme scheme = dark ? entry.palette->darkColorScheme() : entry.palette->lightColorScheme();
    return {scheme[ColorScheme::primary], scheme[ColorScheme::surface], scheme[ColorScheme::onSurface]};
  }
  // An id outside the list gives an empty list, so a caller must check before indexing the three
  // colours.
  return {};
}

void ThemeCubit::drive(Theme* theme) {
  if (!theme) return;
  const auto apply = [this, theme] {
    theme->setPaletteId(state().selectedPaletteId);
    theme->setDark(isDark());
  };
  apply();
  // The theme is the context object: the connection ends when it is destroyed, so the captured
  // pointer is not used after that.
  connect(this, &CubitBase::stateChanged, theme, apply);
}

void ThemeCubit::chooseDark(bool dark) {
  spawn(setThemeMode(dark ? ThemeMode::dark : ThemeMode::light), "theme: mode");
}

void ThemeCubit::choosePalette(const QString& id) { spawn(setPalette(id), "theme: palette"); }
