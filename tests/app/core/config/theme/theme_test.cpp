/*
 * Checks the palettes as plain data, then the ThemeData built from them, then the Theme singleton
 * as QML views see it. The contrast tests turn pairs of text and surface colours into a ratio and
 * hold it against a minimum for the role. The singleton is shared by the tests in the process and
 * fades from one theme to the next. A test that switches mode or palette therefore calls settle
 * before it reads the new colours, and sets a mode and palette again before it ends.
 */
#include "navigation/navigation_qml.h"
#include "core/config/theme/theme.h"
#include "core/config/theme/theme_data.h"
#include "core/config/theme/theme_palette.h"
#include "core/qml/tavrel_qml.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

namespace {

// fromRgba keeps the top byte as alpha, which the QColor constructor taking a QRgb ignores;
// 0x00FFFFFF is therefore fully transparent here.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// Waits until the fade is over: shown() is what views draw now, target() is where the fade is
// heading. The macro keeps running the event loop, which lets the fade advance, and gives up after
// 10 seconds. Only the colour schemes are compared.
void settle(Theme* theme) {
  QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
}

}  // namespace

TEST(ThemePalettes, ResolveByIdOverSupportedList) {
  struct Row {
    std::optional<QString> id;
    QString expected;
  };
  // Two different fallbacks meet here: no id or an empty one gives blue_cold, while an unknown id
  // such as purple gives orange_warm, the first entry of the supported list. The id
  // dark_orange_warm is an alias of orange_warm.
  const Row rows[] = {
      {std::nullopt, "blue_cold"},          {QString(""), "blue_cold"},
      {QString("dark_orange_warm"), "orange_warm"}, {QString("orange_warm"), "orange_warm"},
      {QString("blue_cold"), "blue_cold"},  {QString("purple"), "orange_warm"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resolveThemePaletteById(row.id, supportedThemePalettes()).id, row.expected)
        << row.id.value_or("<none>").toStdString();
  }
  // With an empty list even a known id ends at blue_cold, the default palette.
  EXPECT_EQ(resolveThemePaletteById(QString("orange_warm"), {}).id, "blue_cold");
  // Normalizing leaves an unknown id as it is; falling back to a supported palette is the
  // resolver's part.
  EXPECT_EQ(normalizePaletteId(QString("something")), "something");
  ASSERT_EQ(supportedThemePalettes().size(), 2);
  EXPECT_EQ(supportedThemePalettes()[0].title, "Orange Warm");
  EXPECT_EQ(supportedThemePalettes()[1].title, "Blue Cold");
  EXPECT_EQ(defaultThemePaletteEntity().id, "blue_cold");
}

TEST(ThemePalettes, DarkTextColorsAreSharedByBothPalettes) {
  for (const auto& entry : supportedThemePalettes()) {
    const TextColors dark = entry.palette->darkTextColors();
    EXPECT_EQ(dark, TextColors(argb(0xFFFFFFFF), argb(0xFFBCBCBC), argb(0xFF9A9A9A))) << entry.id.toStdString();
  }
  // Alpha survives: the select-mode highlight is translucent.
  EXPECT_EQ(OrangeWarmPalette().lightMessageColors().selection.alpha(), 0x80);
}

namespace {

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& c) {
  // Undoes the sRGB transfer curve for one channel, linear near black and a power curve above,
  // because luminance is a weighted sum of linear light. The three weights add up to 1, so white
  // has luminance 1.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The lighter colour always goes on top, so the order of the arguments does not matter. Black on
// white gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1. The readability test
// below uses this arithmetic instead of contrastRatio, so it does not lean on the function the
// later tests call.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Body and secondary text reach 4.5:1 on every surface they are drawn on; faint
// labels, icons and badge numbers 3:1. Both palettes, both brightnesses.
TEST(ThemePalettes, TextAndIconsAreReadableOnTheirSurfaces) {
  for (const auto& entry : supportedThemePalettes()) {
    for (const bool dark : {false, true}) {
      const ThemePalette& p = *entry.palette;
      const ColorScheme scheme = dark ? p.darkColorScheme() : p.lightColorScheme();
      const TextColors text = dark ? p.darkTextColors() : p.lightTextColors();
      const IconColors icons = dark ? p.darkIconColors() : p.lightIconColors();
      const CardColors cards = dark ? p.darkCardColors() : p.lightCardColors();
      const MessageColors messages = dark ? p.darkMessageColors() : p.lightMessageColors();
      const NoticeColors notices = dark ? p.darkNoticeColors() : p.lightNoticeColors();
      const QColor input = dark ? p.darkInputFill() : p.lightInputFill();
      // The primary as text is read from the built theme, not from the palette, so this goes
      // through the same build step that views depend on.
      const QColor primaryText = buildThemeFromPalette(dark ? Brightness::dark : Brightness::light, p).primaryText;
      const QList<std::pair<const char*, QColor>> surfaces{
          {"background", scheme[ColorScheme::background]},     {"surface", scheme[ColorScheme::surface]},
          {"surface container", scheme[ColorScheme::surfaceContainer]}, {"card", cards.background},
          {"selected card", cards.selectedBackground},         {"input", input}};
      const QList<std::pair<const char*, QColor>> bubbles{{"other bubble", messages.otherBubble},
                                                          {"own bubble", messages.ownBubble}};
      // Each row holds one text or icon colour, the surfaces it is checked on and the least ratio
      // allowed. Adding two QLists joins them, so body text is checked on six surfaces and two
      // bubbles. Badge digits are checked on the two badge fills only.
      const struct {
        const char* name;
        QColor colour;
        QList<std::pair<const char*, QColor>> on;
        double least;
      } rows[] = {
          {"primary text", text.primary, surfaces + bubbles, 4.5},
          {"secondary text", text.secondary, surfaces + bubbles, 4.5},
          {"text in the primary colour", primaryText, surfaces + bubbles, 4.5},
          {"message time", messages.meta, bubbles, 4.5},
          {"tertiary text", text.tertiary, surfaces, 3.0},
          {"icon", icons.primary, surfaces, 3.0},
          {"secondary icon", icons.secondary, surfaces, 3.0},
          {"badge number", notices.badgeText, {{"muted badge", notices.mutedBadge}, {"badge", notices.unmutedBadge}}, 3.0},
      };
      for (const auto& row : rows) {
        for (const auto& [surface, colour] : row.on) {
          // A failure does not end the loops, so one run lists every pair that falls short, with
          // palette, brightness, role and surface.
          EXPECT_GE(contrast(row.colour, colour), row.least)
              << entry.id.toStdString() << (dark ? " dark: " : " light: ") << row.name << " on " << surface;
        }
      }
    }
  }
}

// The primary as text is a tone of the primary: the primary itself where it
// reads, else the nearest darker (light) or lighter (dark) tone that does.
TEST(ThemePalettes, PrimaryTextIsTheNearestReadableToneOfThePrimary) {
  const QColor navy = argb(0xFF000080);
  // Navy already reads on white, so it has to come back unchanged and not merely as some darker
  // tone that passes too.
  EXPECT_EQ(readableTone(navy, {argb(0xFFFFFFFF)}, 4.5, false), navy);
  const QColor blue = argb(0xFF7087FF);
  const QColor darker = readableTone(blue, {argb(0xFFE3EFFA)}, 4.5, false);
  EXPECT_GE(contrastRatio(darker, argb(0xFFE3EFFA)), 4.5);
  // Without an upper limit a result close to black would pass the check above; staying below 4.7
  // shows that the search stops near the 4.5 it was asked for.
  EXPECT_LT(contrastRatio(darker, argb(0xFFE3EFFA)), 4.7) << "darker than it needs to be";
  // Hue runs from 0 to 1 round the colour circle, so 0.01 allows a drift of 3.6 degrees.
  EXPECT_NEAR(darker.hsvHueF(), blue.hsvHueF(), 0.01);
  // The last argument picks the direction: true goes lighter, as a dark surface needs, and false
  // goes darker.
  const QColor lighter = readableTone(blue, {argb(0xFF333333)}, 4.5, true);
  EXPECT_GT(lighter.lightnessF(), blue.lightnessF());
  EXPECT_GE(contrastRatio(lighter, argb(0xFF333333)), 4.5);
  // Fills keep the primary.
  for (const auto& entry : supportedThemePalettes()) {
    // The two uses of the primary part here: the button's background is the exact colour of the
    // scheme, while the text tone differs from it in both light palettes.
    const ThemeData light = buildThemeFromPalette(Brightness::light, *entry.palette);
    EXPECT_EQ(light.elevatedButton.background, light.colorScheme[ColorScheme::primary]);
    EXPECT_NE(light.primaryText, light.colorScheme[ColorScheme::primary]) << entry.id.toStdString();
  }
}

TEST(ThemeExtensions, LerpEndsAndOtherKinds) {
  const TextColors a(argb(0xFF000000), argb(0xFF102030), argb(0x00FFFFFF));
  const TextColors b(argb(0xFFFFFFFF), argb(0xFF302010), argb(0xFFFFFFFF));
  // lerp hands back a pointer to a general extension type, so the cast also checks that the result
  // is still a TextColors.
  auto at0 = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 0));
  auto at1 = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 1));
  ASSERT_TRUE(at0 && at1);
  EXPECT_EQ(*at0, a);
  EXPECT_EQ(*at1, b);
  auto half = std::dynamic_pointer_cast<const TextColors>(a.lerp(b, 0.5));
  // Halfway from 0x00 to 0xFF is 127.5, which rounds up to 0x80. Alpha is blended like the colour
  // channels, so the tertiary colour goes from 0 to 128.
  EXPECT_EQ(half->primary, argb(0xFF808080));
  EXPECT_EQ(half->tertiary.alpha(), 128);

  // Colours of another kind have no matching members to blend with, so the left side comes back
  // unchanged, even at 0.7.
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
      // rgb() leaves alpha out, so the colour is compared here and the opacity of 0.45 on its own
      // below, with room for rounding.
      EXPECT_EQ(t.input.focusedBorder.rgb(), s[ColorScheme::primary].rgb());
      EXPECT_NEAR(t.input.focusedBorder.alphaF(), 0.45, 0.01);
      // The track is a fixed grey in dark themes and follows the colour scheme in light ones, in
      // both palettes.
      EXPECT_EQ(t.progress.linearTrack,
                b == Brightness::dark ? argb(0xFF333333) : s[ColorScheme::surfaceContainerHighest]);
      // The loop covers every text style of the theme, so a new style with its own spacing, family
      // or colour fails here.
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
  // Has to be an ASSERT, since the lines below index up to 4. They fix the order of the extensions
  // as well as their kinds.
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
  // The object only binds to Theme and sets nothing itself, so a change in its properties shows
  // that the bindings were notified.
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

  // The C++ instance and the Theme that QML imports have to be the same object, or the setters
  // called here would not reach the bindings above.
  Theme* theme = Theme::instance();
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  // The theme in force at this point depends on the tests that ran before, so the exact colours
  // below may only be compared once the fade to dark blue_cold has ended.
  settle(theme);
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFF222328));
  EXPECT_EQ(root->property("badge").value<QColor>(), argb(0xFF3D5EFF));
  const QFont body = root->property("body").value<QFont>();
  EXPECT_EQ(body.family(), "Montserrat");
  EXPECT_EQ(body.pixelSize(), 14);
  EXPECT_EQ(root->property("bodyHeight").toDouble(), 20);

  theme->setPaletteId("dark_orange_warm");
  // The setter stores the normalized id, so reading it back gives orange_warm and not the alias
  // that was passed in.
  EXPECT_EQ(theme->paletteId(), "orange_warm");
  // Nothing runs the event loop between this call and the next read, so the fade has had no chance
  // to advance.
  theme->setDark(false);
  // The change fades: right after it the view still shows the old colour.
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFF222328));
  settle(theme);
  EXPECT_EQ(root->property("color").value<QColor>(), argb(0xFFFFFFFF));
  // The badge's fill is the tone of the palette's that its white digits read on.
  EXPECT_EQ(root->property("badge").value<QColor>(), readableTone(argb(0xFFE36A1C), {argb(0xFFFFFFFF)}, 4.5, false));

  // The singleton outlives this test, so it is left settled in dark blue_cold and not halfway
  // through a fade.
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  settle(theme);
}

// What views draw in the light themes: faint text on every surface it sits on
// and the digits of the unread and organization badges on their fills, read at
// 4.5:1 from the colours the views are given; each keeps its colour's hue.
TEST(ThemeSingleton, LightThemesDrawFaintTextAndBadgeDigitsReadably) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import Tavrel
    QtObject {
      property color tertiary: Theme.textColors.tertiary
      property var surfaces: [Theme.scheme.background, Theme.scheme.surface, Theme.scheme.surfaceContainer,
                              Theme.style.inputFill, Theme.cardColors.background, Theme.cardColors.selectedBackground,
                              Theme.messageColors.otherBubble, Theme.messageColors.ownBubble]
      property color digits: Theme.noticeColors.badgeText
      property color unread: Theme.noticeColors.unmutedBadge
      property color mutedUnread: Theme.noticeColors.mutedBadge
      property color badgeDigits: Theme.style.badgeText
      property color badge: Theme.style.badgeBackground
    })", QUrl(QStringLiteral("qrc:/theme_contrast_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  // Reads the property at the moment of the call, so the same helper gives the new palette's
  // colours after each settle.
  auto colour = [&](const char* name) { return root->property(name).value<QColor>(); };

  Theme* theme = Theme::instance();
  theme->setDark(false);
  for (const auto& entry : supportedThemePalettes()) {
    theme->setPaletteId(entry.id);
    settle(theme);
    const ThemePalette& p = *entry.palette;
    const QString where = entry.id + " light: ";
    const QColor tertiary = colour("tertiary");
    // The array is a binding on Theme and is evaluated again when the theme changes, so it is
    // fetched anew for each palette.
    for (const QVariant& surface : root->property("surfaces").toList()) {
      EXPECT_GE(contrastRatio(tertiary, surface.value<QColor>()), 4.5)
          << (where + "faint text " + tertiary.name() + " on " + surface.value<QColor>().name()).toStdString();
    }
    // The colour shown may be another tone than the palette's own tertiary, but its hue has to
    // stay within 0.02 of the circle, about 7 degrees.
    EXPECT_NEAR(tertiary.hsvHueF(), p.lightTextColors().tertiary.hsvHueF(), 0.02) << where.toStdString();
    // digits and fill are what the view was given; designed is the colour the fill started from,
    // kept for comparing hues. Both unread badges share one digit colour, and the organization
    // badge starts from pure red in both palettes.
    const struct {
      const char* name;
      QColor digits, fill, designed;
    } badges[] = {
        {"unread badge", colour("digits"), colour("unread"), p.lightNoticeColors().unmutedBadge},
        {"muted unread badge", colour("digits"), colour("mutedUnread"), p.lightNoticeColors().mutedBadge},
        {"organization badge", colour("badgeDigits"), colour("badge"), argb(0xFFFF0000)},
    };
    for (const auto& b : badges) {
      EXPECT_GE(contrastRatio(b.digits, b.fill), 4.5)
          << (where + b.name + ": " + b.digits.name() + " on " + b.fill.name()).toStdString();
      // A grey has no hue, and QColor reports -1 for it, so hues are compared only where the
      // designed fill has a saturation above 0.1.
      if (b.designed.hsvSaturationF() > 0.1) {
        EXPECT_NEAR(b.fill.hsvHueF(), b.designed.hsvHueF(), 0.02) << (where + b.name).toStdString();
      }
    }
  }
  theme->setDark(true);
  theme->setPaletteId("blue_cold");
  settle(theme);
}

// Every colour the views draw text in, on every surface that text sits on, as the
// views are given them: 4.5:1 or more in both palettes and both brightnesses. Hints,
// field labels and the log console's entry titles included.
TEST(ThemeSingleton, EveryTextRoleReadsAtFourAndAHalfInEveryTheme) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  // Each role is a label, a colour and the names of the surface groups it is drawn on. The groups
  // are properties of the same object, so the loops below look them up by name; a new group needs
  // a property of exactly that name.
  component.setData(R"(
    import QtQuick
    import Tavrel
    QtObject {
      property var surfaces: [Theme.scheme.background, Theme.scheme.surface, Theme.scheme.surfaceContainer,
                              Theme.style.inputFill, Theme.cardColors.background, Theme.cardColors.selectedBackground]
      property var dialogs: [Theme.scheme.surfaceContainerHigh]
      property var bubbles: [Theme.messageColors.otherBubble, Theme.messageColors.ownBubble]
      property var consoleSurface: [Theme.scheme.surface]
      property var roles: [
        ["body text", Theme.textColors.primary, ["surfaces", "bubbles"]],
        ["secondary text", Theme.textColors.secondary, ["surfaces", "bubbles"]],
        ["faint text", Theme.textColors.tertiary, ["surfaces", "bubbles"]],
        ["on surface", Theme.scheme.onSurface, ["surfaces", "dialogs"]],
        ["on surface variant", Theme.scheme.onSurfaceVariant, ["surfaces", "dialogs"]],
        ["primary as text", Theme.style.primaryText, ["surfaces", "bubbles"]],
        ["field label", Theme.style.inputLabel, ["surfaces", "dialogs"]],
        ["hint and placeholder", Theme.style.inputHint, ["surfaces", "dialogs"]],
        ["error", Theme.scheme.error, ["surfaces", "dialogs"]],
        ["message time", Theme.messageColors.meta, ["bubbles"]],
        ["sign-out", Theme.style.logoutRed, ["surfaces"]],
        ["presence", Theme.style.onlineText, ["surfaces"]],
        ["log title: error", Theme.style.logErrorText, ["consoleSurface"]],
        ["log title: response", Theme.style.logResponseText, ["consoleSurface"]],
        ["log title: route", Theme.style.logRouteText, ["consoleSurface"]],
        ["log title: other", Theme.style.logOtherText, ["consoleSurface"]]
      ]
    })", QUrl(QStringLiteral("qrc:/theme_text_roles_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();

  Theme* theme = Theme::instance();
  // Mode and palette are remembered here and put back at the end, so the tests that follow find
  // the theme they would have found without this one.
  const bool wasDark = theme->dark();
  const QString wasPalette = theme->paletteId();
  for (const bool dark : {false, true}) {
    theme->setDark(dark);
    for (const auto& entry : supportedThemePalettes()) {
      theme->setPaletteId(entry.id);
      // Waiting once is enough for both changes: setDark in the outer loop and setPaletteId here
      // only move the target, and the colours are read after this line.
      settle(theme);
      const std::string where = entry.id.toStdString() + (dark ? " dark: " : " light: ");
      for (const QVariant& row : root->property("roles").toList()) {
        const QVariantList r = row.toList();
        const QColor text = r[1].value<QColor>();
        // On screen a translucent colour mixes with the surface below it, so a ratio taken from
        // the colour alone would not describe what is seen.
        EXPECT_EQ(text.alpha(), 255) << where << r[0].toString().toStdString() << " is translucent";
        for (const QVariant& group : r[2].toList()) {
          // For the message time the only group is bubbles, which yields two surfaces and so two
          // checks for each theme.
          for (const QVariant& surface : root->property(group.toString().toUtf8()).toList()) {
            const QColor under = surface.value<QColor>();
            EXPECT_GE(contrastRatio(text, under), 4.5)
                << where << r[0].toString().toStdString() << " " << text.name().toStdString() << " on "
                << group.toString().toStdString() << " " << under.name().toStdString();
          }
        }
      }
    }
  }
  theme->setDark(wasDark);
  theme->setPaletteId(wasPalette);
  settle(theme);
}

TEST(ThemeSingleton, RootViewLoadsFromTheModule) {
  // Goes before the load, because QML types have to be registered by the time a document that uses
  // them is compiled.
  registerNavigationQmlTypes();
  testing_support::QmlView view(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  // Compared with shown(), the colours drawn at this moment, so the result does not depend on
  // which theme earlier tests left behind.
  EXPECT_EQ(view.root()->property("color").value<QColor>(), Theme::instance()->shown().scaffoldBackground);
}
