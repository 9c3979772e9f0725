// The theme settings screen over a real holder: the switch and the palette rows
// change the stored choice and the theme; pictures in every theme, width and
// language go to <build>/shots/.

#include "core/config/theme/app_fonts.h"
#include "core/config/theme/theme.h"
#include "core/preferences/preference_store.h"
#include "core/qml/tavrel_qml.h"
#include "features/theme/theme_cubit.h"
#include "i18n/translation_provider.h"

#include "support/await.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Loads the theme settings screen from a small QML host into a real window and drives it with
// mouse clicks, then checks that a choice reaches the cubit, the shared Theme and the preference
// store together. SetUp builds the chain in order: the store, the cubit over it, the cubit driving
// Theme, and last the view that shows the cubit. Each test has its own temporary folder, so stored
// choices do not carry over, but Theme::instance() belongs to the whole process and TearDown has
// to put it back.
class ThemeSettingsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loadAppFonts();
    ASSERT_TRUE(dir.isValid());
    preferences = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.ini")));
    cubit = std::make_unique<ThemeCubit>(preferences);
    cubit->drive(Theme::instance());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(
import QtQuick
import Tavrel
ThemeSettingsView {
    themeCubit: holder
    narrow: ScreenSize.isNarrow(width)
    canGoBack: true
}
)");
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1024, 640));
    translations.install(view->context());
    // Must come before load(): the host's binding "themeCubit: holder" looks this name up while
    // the component is created.
    view->context()->setContextProperty(QStringLiteral("holder"), cubit.get());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  // The view goes first because its bindings hold a plain pointer to the cubit. Theme is reset
  // after the cubit is closed, to the dark blue-cold state the tests start from.
  void TearDown() override {
    view.reset();
    cubit->close();
    Theme::instance()->setDark(true);
    Theme::instance()->setPaletteId(QStringLiteral("blue_cold"));
  }

  // Depth first, the item itself before its children, and the first match wins. Starting from a
  // row keeps the search inside that row. A null start gives null, so a missing row can be passed
  // straight in.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems()) {
      if (auto* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const QString& name) { return findItem(view->window()->contentItem(), name); }

  void click(const QString& name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    // Mouse events take window coordinates, so the item's own centre is mapped to the scene: an
    // unscaled 40x20 item at (100, 50) is clicked at (120, 60).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Declared first so that it is destroyed last, after the store and the view that use files in
  // it.
  QTemporaryDir dir;
  std::shared_ptr<PreferenceStore> preferences;
  std::unique_ptr<ThemeCubit> cubit;
  TranslationProvider translations;
  std::unique_ptr<QmlView> view;
};

}  // namespace

TEST_F(ThemeSettingsViewTest, SwitchAndPaletteRowsChangeTheStoredChoice) {
  // First start: dark blue-cold, the switch on, the check on blue-cold.
  QQuickItem* sw = item(QStringLiteral("darkModeSwitch"));
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->property("checked").toBool());
  // The rows share the name "paletteSelected" for their check marks, so each search begins at its
  // own row.
  EXPECT_TRUE(findItem(item(QStringLiteral("paletteRow_blue_cold")), QStringLiteral("paletteSelected"))->isVisible());
  EXPECT_FALSE(findItem(item(QStringLiteral("paletteRow_orange_warm")), QStringLiteral("paletteSelected"))->isVisible());

  click(QStringLiteral("darkModeSwitch"));
  ASSERT_TRUE(waitUntil([&] { return !cubit->isDark(); }));
  EXPECT_FALSE(Theme::instance()->dark());
  // value_or turns a missing key into an empty string, which fails the comparison instead of
  // reading an empty optional.
  EXPECT_EQ(preferences->optString(ThemeCubit::themeModeKey).value_or(QString()), QStringLiteral("light"));
  EXPECT_FALSE(sw->property("checked").toBool());

  // The whole row toggles too, and the icon follows the mode.
  click(QStringLiteral("darkModeRow"));
  ASSERT_TRUE(waitUntil([&] { return cubit->isDark(); }));
  EXPECT_TRUE(sw->property("checked").toBool());
  EXPECT_EQ(item(QStringLiteral("darkModeIcon"))->property("name").toString(), QStringLiteral("dark_mode"));

  click(QStringLiteral("paletteRow_orange_warm"));
  ASSERT_TRUE(waitUntil([&] { return cubit->selectedPaletteId() == QStringLiteral("orange_warm"); }));
  EXPECT_EQ(Theme::instance()->paletteId(), QStringLiteral("orange_warm"));
  EXPECT_EQ(preferences->optString(ThemeCubit::themePaletteKey).value_or(QString()), QStringLiteral("orange_warm"));
  EXPECT_TRUE(findItem(item(QStringLiteral("paletteRow_orange_warm")), QStringLiteral("paletteSelected"))->isVisible());
}

TEST_F(ThemeSettingsViewTest, Shots) {
  // Waits until the cubit reports both values, so that a picture is not taken halfway through a
  // change.
  const auto apply = [this](bool dark, const QString& palette) {
    cubit->chooseDark(dark);
    cubit->choosePalette(palette);
    waitUntil([&] { return cubit->isDark() == dark && cubit->selectedPaletteId() == palette; });
  };
  // The expected count grows with the widths: two widths give 16 pictures here and the single
  // width of the focus run gives 8.
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("theme_settings"),
                                       {{1024, "wide"}, {390, "narrow"}}, 640, {}, apply),
            16);
  // A palette row with the keys: its ring.
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("theme_settings_focus"),
                                       {{390, "narrow"}}, 640,
                                       [this] { item(QStringLiteral("paletteRow_blue_cold"))->forceActiveFocus(Qt::TabFocusReason); },
                                       apply),
            8);
}
