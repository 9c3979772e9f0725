// The theme choice: what a start restores from the preferences, and what a
// change writes and emits.

#include "core/config/theme/theme.h"
#include "core/preferences/preference_store.h"
#include "features/theme/theme_cubit.h"

#include "support/await.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using testing_support::await;

namespace {

// One start and one change of a ThemeCubit. An empty stored value leaves its key out of the file,
// which is a different case from a stored value that is not recognised.
struct ThemeRow {
  const char* name;
  std::optional<QString> storedMode;
  std::optional<QString> storedPalette;
  ThemeMode restoredMode;
  QString restoredPalette;
  // Takes the cubit as an argument because each row's cubit is created only inside the loop; the
  // returned task is awaited there.
  std::function<QCoro::Task<>(ThemeCubit&)> change;
  // What the change wrote to the preferences; none when it wrote nothing.
  std::optional<std::pair<QString, QString>> written;
  ThemeMode modeAfter;
  QString paletteAfter;
};

TEST(ThemeCubitTest, RestoresThenStoresBeforeEmitting) {
  // The inner lambdas capture by value, since they are kept in the rows and run long after these
  // helpers have returned.
  const auto mode = [](ThemeMode m) { return [m](ThemeCubit& c) { return c.setThemeMode(m); }; };
  const auto palette = [](QString id) { return [id](ThemeCubit& c) { return c.setPalette(id); }; };
  // A missing palette restores as blue_cold, but the unknown "violet" as orange_warm. The old id
  // "dark_orange_warm" maps to orange_warm both when read and when set, and is written back under
  // the new id. Modes match by case: "Light" restores as dark.
  const ThemeRow rows[] = {
      {"first start", {}, {}, ThemeMode::dark, "blue_cold", mode(ThemeMode::light), {{"themeMode", "light"}},
       ThemeMode::light, "blue_cold"},
      {"legacy palette id", {}, "dark_orange_warm", ThemeMode::dark, "orange_warm", palette("blue_cold"),
       {{"themePalette", "blue_cold"}}, ThemeMode::dark, "blue_cold"},
      {"unknown palette id", "light", "violet", ThemeMode::light, "orange_warm", mode(ThemeMode::dark),
       {{"themeMode", "dark"}}, ThemeMode::dark, "orange_warm"},
      {"capitalised mode", "Light", "blue_cold", ThemeMode::dark, "blue_cold", palette("dark_orange_warm"),
       {{"themePalette", "orange_warm"}}, ThemeMode::dark, "orange_warm"},
      {"same mode", "light", "orange_warm", ThemeMode::light, "orange_warm", mode(ThemeMode::light), {},
       ThemeMode::light, "orange_warm"},
      {"same palette", {}, "orange_warm", ThemeMode::dark, "orange_warm", palette("orange_warm"), {}, ThemeMode::dark,
       "orange_warm"},
      {"palette nobody offers", {}, {}, ThemeMode::dark, "blue_cold", palette("violet"), {}, ThemeMode::dark,
       "blue_cold"},
  };
  for (const ThemeRow& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    {
      PreferenceStore seed(path);
      if (row.storedMode) seed.setString("themeMode", *row.storedMode);
      if (row.storedPalette) seed.setString("themePalette", *row.storedPalette);
      // The seed must be on disk before the cubit's own store opens the same path.
      ASSERT_TRUE(seed.sync());
    }
    ThemeCubit cubit(std::make_shared<PreferenceStore>(path));
    EXPECT_EQ(cubit.state().themeMode, row.restoredMode);
    EXPECT_EQ(cubit.state().selectedPaletteId, row.restoredPalette);
    // Stops the test here on a wrong size, because the next check indexes the list.
    ASSERT_EQ(cubit.state().palettes.size(), 2);
    EXPECT_EQ(cubit.state().palettes[0].id, "orange_warm");

    // From here the file records writes only: it comes back only when the holder writes.
    QFile::remove(path);
    int states = 0;
    bool storedWhenEmitted = false;
    // Connected after construction, so the count covers the change alone and not the restore.
    QObject::connect(&cubit, &CubitBase::stateChanged, [&] {
      ++states;
      // Sampled inside the signal, because a check after the await could not tell a write before
      // the emit from one after it.
      storedWhenEmitted = QFile::exists(path);
    });
    await(row.change(cubit));
    EXPECT_EQ(cubit.state().themeMode, row.modeAfter);
    EXPECT_EQ(cubit.state().selectedPaletteId, row.paletteAfter);
    if (row.written) {
      EXPECT_EQ(states, 1);
      EXPECT_TRUE(storedWhenEmitted);
      // A separate store on the same path shows what was persisted, independently of the cubit's
      // state.
      PreferenceStore reread(path);
      EXPECT_EQ(reread.optString(row.written->first), row.written->second);
    } else {
      // Choosing the current value, or a palette that is not offered, must neither emit nor bring
      // the removed file back.
      EXPECT_EQ(states, 0);
      EXPECT_FALSE(QFile::exists(path));
    }
  }
}

TEST(ThemeCubitTest, AFailedWriteKeepsTheState) {
  QTemporaryDir dir;
  // A plain file takes the name the preferences path needs as a directory, so preferences.ini
  // cannot be created beneath it.
  QFile blocker(dir.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ThemeCubit cubit(std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("blocked/preferences.ini"))));
  EXPECT_ANY_THROW(await(cubit.setThemeMode(ThemeMode::light)));
  EXPECT_ANY_THROW(await(cubit.setPalette("orange_warm")));
  // Both attempted values differ from the defaults, so a state changed ahead of the failed write
  // would show up here.
  EXPECT_EQ(cubit.state().themeMode, ThemeMode::dark);
  EXPECT_EQ(cubit.state().selectedPaletteId, "blue_cold");
}

TEST(ThemeCubitTest, DrivesTheThemeAndPreviewsFollowTheMode) {
  QTemporaryDir dir;
  ThemeCubit cubit(std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.ini"))));
  Theme* theme = Theme::instance();
  // The Theme instance is shared across the process, so its values are kept here and put back at
  // the end.
  const bool wasDark = theme->dark();
  const QString wasPalette = theme->paletteId();
  cubit.drive(theme);
  // Driving applies the current state at once, before any change is made.
  EXPECT_TRUE(theme->dark());
  EXPECT_EQ(theme->paletteId(), "blue_cold");
  await(cubit.setThemeMode(ThemeMode::light));
  await(cubit.setPalette("orange_warm"));
  EXPECT_FALSE(theme->dark());
  EXPECT_EQ(theme->paletteId(), "orange_warm");

  // Primary, surface and on-surface of the palette in the asked brightness.
  EXPECT_EQ(cubit.previewColors("orange_warm", true),
            (QVariantList{QColor(0xFFFF8438), QColor(0xFF333333), QColor(0xFFFFFFFF)}));
  // Previews go by their arguments: the cubit now holds light and orange_warm, yet the check above
  // asks for dark and this one for blue_cold.
  EXPECT_EQ(cubit.previewColors("blue_cold", false),
            (QVariantList{QColor(0xFF7087FF), QColor(0xFFE3EFFA), QColor(0xFF151825)}));
  cubit.close();
  theme->setDark(wasDark);
  theme->setPaletteId(wasPalette);
}

}  // namespace
