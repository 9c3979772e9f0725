#include "navigation/navigation_qml.h"
#include "core/config/theme/theme.h"
#include "core/config/theme/theme_data.h"
#include "core/config/theme/theme_palette.h"
#include "core/qml/tavrel_qml.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

void settle(Theme* theme) {
  QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 2000);
}

}  // namespace

TEST(ThemePalettes, ResolveByIdOverSupportedList) {
  struct Row {
    std::optional<QString> id;
    QString expected;
  };
  const Row rows[] = {
      {std::nullopt, "blue_cold"},          {QString(""), "blue_cold"},
      {QString("dark_orange_warm"), "orange_warm"}, {QString("orange_warm"), "orange_warm"},
      {QString("blue_cold"), "blue_cold"},  {QString("purple"), "orange_warm"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resolveThemePaletteById(row.id, supportedThemePalettes()).id, row.expected)
        << row.id.value_or("<none>").toStdString();
  }
  EXPECT_EQ(resolveThemePaletteById(QString("orange_warm"), {}).id, "blue_cold");
  EXPECT_EQ(normalizePaletteId(QString("something")), "something");
  ASSERT_EQ(supportedThemePalettes().size(), 2);
  EXPECT_EQ(supportedThemePalettes()[0].title, "Orange Warm");
  EXPECT_EQ(supportedThemePalettes()[1].title, "Blue Cold");
  EXPECT_EQ(defaultThemePaletteEntity().id, "blue_cold");
}

TEST(ThemePalettes, DarkTextColorsAreSharedByBothPalettes) {
  for (const auto& entry : supportedThemePalettes()) {
    const TextColors dark = entry.palette->darkTextColors();
    EXPECT_EQ(dark, TextColors(argb(0xFFFFFFFF), argb(0xFF999999), argb(0xFF707070))) << entry.id.toStdString();
  }
  // Alpha survives: the select-mode highlight is translucent.
  EXPECT_EQ(OrangeWarmPalette().lightMessageColors().selection.alpha(), 0x80);
}

TEST(ThemeExtensions, LerpEndsAndOtherKinds) {
  const TextColors a(argb(0xFF000000), argb(0xFF102030), argb(0x00FFFFFF));
  const TextColors b(argb(0xFFFFFFFF), argb(0xFF302010), argb(0xFFFFFFFF));
  auto at0 = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 0));
  auto at1 = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 1));
  ASSERT_TRUE(at0 && at1);
  EXPECT_EQ(*at0, a);
  EXPECT_EQ(*at1, b);
  auto half = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 0.5));
  EXPECT_EQ(half->primary, argb(0xFF808080));
  EXPECT_EQ(half->tertiary.alpha(), 128);

  const CardColors other(argb(0xFF111111), argb(0xFF222222));
  auto unchanged = std::dynamic_pointer_cast<const TextColors>(a.lerp(other, 0.7));
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, a);
}

TEST(ThemeBuild, EveryThemeCarriesAllExtensionsAndTheControlLook) {
  for (const auto& entry : supportedThemePalettes()) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const ThemeData t = buildThemeForPalette(b, entry.id, supportedThemePalettes());
      EXPECT_TRUE(t.extension<TextColors>() && t.extension<IconColors>() && t.extension<CardColors>() &&
                  t.extension<MessageColors>() && t.extension<NoticeColors>());
      const ColorScheme& s = t.colorScheme;
      EXPECT_EQ(t.scaffoldBackground, s[ColorScheme::background]);
      EXPECT_EQ(t.input.focusedBorder.rgb(), s[ColorScheme::primary].rgb());
      EXPECT_NEAR(t.input.focusedBorder.alphaF(), 0.45, 0.01);
      EXPECT_EQ(t.progress.linearTrack,
                b == Brightness::dark ? argb(0xFF333333) : s[ColorScheme::surfaceContainerHighest]);
      for (const auto& style : t.textTheme.styles) {
        EXPECT_EQ(style.letterSpacing, 0);
        EXPECT_EQ(style.family, "Montserrat");
        EXPECT_EQ(style.color, s[ColorScheme::onSurface]);
      }
    }
  }
  // Members a palette leaves out follow the derivation table.
  const ColorScheme light = BlueColdPalette().lightColorScheme();
  EXPECT_EQ(light[ColorScheme::outline], argb(0xFF000000));
  EXPECT_EQ(light[ColorScheme::onInverseSurface], argb(0xFFE3EFFA));
  EXPECT_EQ(light[ColorScheme::tertiary], argb(0xFF03DAC6));
  const auto ext = OrangeWarmPalette().extensionsFor(Brightness::dark);
  ASSERT_EQ(ext.size(), 5);
  EXPECT_TRUE(dynamic_cast<const TextColors*>(ext[0].get()));
  EXPECT_TRUE(dynamic_cast<const CardColors*>(ext[1].get()));
  EXPECT_TRUE(dynamic_cast<const MessageColors*>(ext[2].get()));
  EXPECT_TRUE(dynamic_cast<const IconColors*>(ext[3].get()));
  EXPECT_TRUE(dynamic_cast<const NoticeColors*>(ext[4].get()));
}

TEST(ThemeSingleton, ViewsFollowModeAndPalette) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import Tavrel
    Rectangle {
      color: Theme.scheme.surface
      property color badge: Theme.noticeColors.unmutedBadge
      property font body: Theme.type.bodyMedium
      property real bodyHeight: Theme.lineHeight.bodyMedium
    })", QUrl(QStringLiteral("qrc:/theme_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();

  Theme* theme = Theme::instance();
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  settle(theme);
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFF222328));
  EXPECT_EQ(root->property("badge").value<QColor>(), argb(0xFF3D5EFF));
  const QFont body = root->property("body").value<QFont>();
  EXPECT_EQ(body.family(), "Montserrat");
  EXPECT_EQ(body.pixelSize(), 14);
  EXPECT_EQ(root->property("bodyHeight").toDouble(), 20);

  theme->setPaletteId("dark_orange_warm");
  EXPECT_EQ(theme->paletteId(), "orange_warm");
  theme->setDark(false);
  // The change fades: right after it the view still shows the old colour.
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFF222328));
  settle(theme);
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFFFFFFFF));
  EXPECT_EQ(root->property("badge").value<QColor>(), argb(0xFFFF8438));

  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  settle(theme);
}

TEST(ThemeSingleton, RootViewLoadsFromTheModule) {
  registerNavigationQmlTypes();
  testing_support::QmlView view(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  EXPECT_EQ(view.root()->property("color").value<QColor>(), Theme::instance()->shown().scaffoldBackground);
}
