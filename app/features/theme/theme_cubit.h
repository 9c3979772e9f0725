#pragma once

#include "core/state/cubit.h"
#include "features/theme/theme_state.h"

#include <QCoro/QCoroTask>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class PreferenceStore;
class Theme;

// The user's brightness mode and palette: restored from the preferences at
// creation, each change stored before it is emitted.
class ThemeCubit : public Cubit<ThemeState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isDark READ isDark NOTIFY stateChanged)
  Q_PROPERTY(QString selectedPaletteId READ selectedPaletteId NOTIFY stateChanged)
  // Each entry: {id, title}.
  Q_PROPERTY(QVariantList palettes READ paletteList CONSTANT)

 public:
  static inline const QString themeModeKey = QStringLiteral("themeMode");
  static inline const QString themePaletteKey = QStringLiteral("themePalette");

  explicit ThemeCubit(std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);

  // Stores and emits a different mode; the same mode does nothing. A failed write throws.
  QCoro::Task<> setThemeMode(ThemeMode mode);
  // Stores and emits a different supported palette; anything else does nothing. A failed write throws.
  QCoro::Task<> setPalette(QString id);

  bool isDark() const { return state().themeMode == ThemeMode::dark; }
  QString selectedPaletteId() const { return state().selectedPaletteId; }
  QVariantList paletteList() const;

  // The preview of a palette: its primary, surface and on-surface colours in that brightness.
  Q_INVOKABLE QVariantList previewColors(const QString& paletteId, bool dark) const;
  // Makes the theme follow this holder: now and after every state.
  void drive(Theme* theme);

  // For the settings screen, which does not wait for the write.
  Q_INVOKABLE void chooseDark(bool dark);
  Q_INVOKABLE void choosePalette(const QString& id);

  // The stored id when it names a palette of the list, else the list's first.
  static QString restorePaletteId(const std::optional<QString>& stored, const QList<ThemePaletteEntity>& palettes);

 private:
  std::shared_ptr<PreferenceStore> preferences_;
};
