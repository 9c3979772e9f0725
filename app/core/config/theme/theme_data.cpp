/*
 * Derives a full ThemeData from a palette and mixes two of them for a fade. The builder takes
 * colours straight from the scheme where it can, then collects the surfaces that text is drawn on
 * and moves the text colours until they contrast enough with all of them. Those steps depend on
 * each other: the extensions and the input fill must be set before the surfaces are collected, and
 * the surfaces before any text tone is computed. lerpTheme works on finished themes and only mixes
 * their colours.
 */
#include "core/config/theme/theme_data.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before weighting, and alpha is not read.
double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// The lighter colour always goes on top, so the order of the arguments does not matter. White on
// black gives (1 + 0.05) / (0 + 0.05) = 21, the largest possible result; equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Walks from tone to the end colour in steps of 1 % and returns the first candidate that passes on
// every surface, which keeps the result as close to tone as possible. An empty list passes at step
// 0. lighten should be true for dark surfaces and false for light ones.
QColor readableTone(const QColor& tone, const QList<QColor>& surfaces, double least, bool lighten) {
  const QColor end = lighten ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 0; step <= 100; ++step) {
    const QColor candidate = lerpColor(tone, end, step / 100.0);
    const bool reads = std::all_of(surfaces.cbegin(), surfaces.cend(),
                                   [&](const QColor& s) { return contrastRatio(candidate, s) >= least; });
    if (reads) return candidate;
  }
  // Reached when not even pure white or black passes on every surface; the end colour is then
  // returned whatever its ratio.
  return end;
}

ThemeData buildThemeFromPalette(Brightness brightness, const ThemePalette& palette) {
  const bool dark = brightness == Brightness::dark;
  const ColorScheme s = dark ? palette.darkColorScheme() : palette.lightColorScheme();
  using R = ColorScheme::Role;

  ThemeData t;
  t.brightness = brightness;
  t.colorScheme = s;
  t.scaffoldBackground = s[R::background];

  // Letter spacing is cleared for every style, and the family has to be set afterwards because the
  // standard scale leaves it empty.
  t.textTheme = withLetterSpacing(TextTheme::standard(s[R::onSurface]));
  for (auto& style : t.textTheme.styles) style.family = QStringLiteral("Montserrat");

  // Must come before the extension lookups below, which search this list.
  t.extensions = palette.extensionsFor(brightness);

  t.input.fill = dark ? palette.darkInputFill() : palette.lightInputFill();
  t.input.focusedBorder = withAlpha(s[R::primary], 0.45);

  t.elevatedButton = {s[R::primary], s[R::onPrimary]};
  // The order is foreground, background, border: one primary colour at full strength, at 10 % and
  // at 30 %. The members not listed keep their defaults.
  t.outlinedButton = {s[R::primary], withAlpha(s[R::primary], 0.1), withAlpha(s[R::primary], 0.3)};
  t.segmentedButton = {s[R::surface], s[R::onSurface], s[R::primary], s[R::onPrimary]};

  t.dividerColor = withAlpha(s[R::onSurface], 0.1);
  t.dropDownBorder = s[R::outline];

  t.progress.color = s[R::primary];
  t.progress.linearTrack = dark ? QColor::fromRgba(0xFF333333u) : s[R::surfaceContainerHighest];

  // A starting value only; the background is adjusted against the text at the end.
  t.badge = {QColor::fromRgba(0xFFFF0000u), QColor::fromRgba(0xFFFFFFFFu)};

  // Every surface text in the primary colour is drawn on: sender names on bubbles,
  // folder and role labels on the bars and cards, links in fields.
  const auto* cards = t.extension<CardColors>();
  const auto* messages = t.extension<MessageColors>();
  // Text tones are tested against this whole list, so a new surface that carries such text belongs
  // here too.
  QList<QColor> surfaces{s[R::background], s[R::surface], s[R::surfaceContainer], t.input.fill};
  if (cards) surfaces << cards->background << cards->selectedBackground;
  if (messages) surfaces << messages->otherBubble << messages->ownBubble;
  t.primaryText = readableTone(s[R::primary], surfaces, 4.5, dark);

  // Field labels and hints: the faint tone of the on-surface colour over the field, made
  // opaque and taken to 4.5:1 on every surface a field or a dialog's hint sits on.
  QList<QColor> fieldSurfaces = surfaces;
  // Added only for labels and hints, so the other text tones are not held to it. In a scheme made
  // by fromSeed this role equals surface.
  fieldSurfaces << s[R::surfaceContainerHigh];
  // Mixed into the fill instead of given an alpha, because contrastRatio ignores alpha and would
  // judge a translucent colour as if it were solid. The label starts at 80 % of the on-surface
  // colour and the hint at 60 %, so the hint starts out fainter.
  t.input.label = readableTone(lerpColor(t.input.fill, s[R::onSurface], 0.8), fieldSurfaces, 4.5, dark);
  t.input.hint = readableTone(lerpColor(t.input.fill, s[R::onSurface], 0.6), fieldSurfaces, 4.5, dark);

  // The log console's entry titles keep their kind's colour in a tone that reads on the console.
  const QList<QColor> console{s[R::surface]};
  // The last title reuses primaryText, which must already be set. It was tested against surface as
  // part of the longer list, so it needs no second pass.
  t.logTitles = {readableTone(s[R::error], console, 4.5, dark), readableTone(s[R::tertiary], console, 4.5, dark),
                 readableTone(s[R::secondary], console, 4.5, dark), t.primaryText};
  t.logoutText = readableTone(QColor(0xFF, 0x00, 0x00), surfaces, 4.5, dark);
  t.onlineText = readableTone(QColor(0x26, 0xC0, 0x38), surfaces, 4.5, dark);

  // Faint text (member counts, topics, field labels, hints) and the badges' digits
  // read at 4.5:1 too: faint text takes a tone of its colour that does, a badge a
  // darker tone of its fill under its light digits.
  for (auto& e : t.extensions) {
    // Extensions are held as const, so a changed one is replaced by a new object with its other
    // colours copied. The new object is complete before e lets go of the old one, so reading
    // through text here is fine.
    if (const auto* text = dynamic_cast<const TextColors*>(e.get())) {
      e = std::make_shared<TextColors>(text->primary, text->secondary,
                                       readableTone(text->tertiary, surfaces, 4.5, dark));
    } else if (const auto* notice = dynamic_cast<const NoticeColors*>(e.get())) {
      const QList<QColor> digits{notice->badgeText};
      // The direction depends on the digits, not on the theme's brightness: light digits darken
      // the badge, dark digits lighten it.
      const bool lightDigits = notice->badgeText.lightnessF() >= 0.5;
      e = std::make_shared<NoticeColors>(notice->primary,
                                         readableTone(notice->mutedBadge, digits, 4.5, !lightDigits),
                                         notice->badgeText,
                                         readableTone(notice->unmutedBadge, digits, 4.5, !lightDigits));
    }
  }
  // Red under white has a ratio of 1.05 / 0.2626, about 4.0, so the red is darkened until it
  // reaches 4.5.
  t.badge.background = readableTone(t.badge.background, {t.badge.text}, 4.5, false);
  return t;
}

ThemeData buildThemeForPalette(Brightness brightness, const std::optional<QString>& paletteId,
                               const QList<ThemePaletteEntity>& entries) {
  // The resolved entry must hold a palette, since the pointer is dereferenced unchecked. The entry
  // lives until the end of this expression, which covers the whole build.
  return buildThemeFromPalette(brightness, *resolveThemePaletteById(paletteId, entries).palette);
}

ThemeData lerpTheme(const ThemeData& a, const ThemeData& b, double t) {
  auto mix = [t](const QColor& x, const QColor& y) { return lerpColor(x, y, t); };
  // Starting from b means sizes, radii and the brightness field take b's values from the first
  // step on. A new colour member needs its own mix line below, or it will jump to b's value
  // instead of fading.
  ThemeData r = b;
  r.colorScheme = ColorScheme::lerp(a.colorScheme, b.colorScheme, t);
  r.scaffoldBackground = mix(a.scaffoldBackground, b.scaffoldBackground);
  for (int i = 0; i < TextTheme::styleCount; ++i)
    r.textTheme.styles[i].color = mix(a.textTheme.styles[i].color, b.textTheme.styles[i].color);
  // The copy of b's list is dropped first, otherwise the result would hold each kind twice.
  r.extensions.clear();
  // Pairs the extensions by exact type, not by position. The result follows a's list: a kind that
  // only a has is kept unmixed, and one that only b has is left out, so both themes should carry
  // the same kinds.
  for (const auto& e : a.extensions) {
    std::shared_ptr<const ThemeExtension> mixed = e;
    for (const auto& other : b.extensions)
      if (typeid(*other) == typeid(*e)) mixed = e->lerp(*other, t);
    r.extensions.append(mixed);
  }
  r.input.fill = mix(a.input.fill, b.input.fill);
  r.input.focusedBorder = mix(a.input.focusedBorder, b.input.focusedBorder);
  r.input.label = mix(a.input.label, b.input.label);
  r.input.hint = mix(a.input.hint, b.input.hint);
  r.elevatedButton.background = mix(a.elevatedButton.background, b.elevatedButton.background);
  r.elevatedButton.foreground = mix(a.elevatedButton.foreground, b.elevatedButton.foreground);
  r.outlinedButton.foreground = mix(a.outlinedButton.foreground, b.outlinedButton.foreground);
  r.outlinedButton.background = mix(a.outlinedButton.background, b.outlinedButton.background);
  r.outlinedButton.border = mix(a.outlinedButton.border, b.outlinedButton.border);
  r.segmentedButton.background = mix(a.segmentedButton.background, b.segmentedButton.background);
  r.segmentedButton.foreground = mix(a.segmentedButton.foreground, b.segmentedButton.foreground);
  r.segmentedButton.selectedBackground =
      mix(a.segmentedButton.selectedBackground, b.segmentedButton.selectedBackground);
  r.segmentedButton.selectedForeground =
      mix(a.segmentedButton.selectedForeground, b.segmentedButton.selectedForeground);
  r.dividerColor = mix(a.dividerColor, b.dividerColor);
  r.dropDownBorder = mix(a.dropDownBorder, b.dropDownBorder);
  r.progress.color = mix(a.progress.color, b.progress.color);
  r.progress.linearTrack = mix(a.progress.linearTrack, b.progress.linearTrack);
  r.badge.background = mix(a.badge.background, b.badge.background);
  r.badge.text = mix(a.badge.text, b.badge.text);
  r.primaryText = mix(a.primaryText, b.primaryText);
  r.logTitles = {mix(a.logTitles.error, b.logTitles.error), mix(a.logTitles.response, b.logTitles.response),
                 mix(a.logTitles.route, b.logTitles.route), mix(a.logTitles.other, b.logTitles.other)};
  r.logoutText = mix(a.logoutText, b.logoutText);
  r.onlineText = mix(a.onlineText, b.onlineText);
  return r;
}
