/*
 * Publishes the current theme to QML and fades from one theme to the next. A change of mode or
 * palette goes through rebuild, which builds a new target and starts the animation; each animation
 * step mixes the start and target themes and hands the result to show. show stores the mix, has
 * ThemeValues copy it into the property maps the views are bound to, and then emits valuesChanged.
 * The maps are created once and stay the same objects, so only their entries change.
 */
#include "core/config/theme/theme.h"

#include "core/config/theme/app_fonts.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>

// The groups views read; QML cannot write into them.
class ReadOnlyMap : public QQmlPropertyMap {
  Q_OBJECT

 public:
  // Passing this to the protected base constructor makes the map work with the subclass's own
  // meta-object, which a derived property map with Q_OBJECT needs.
  explicit ReadOnlyMap(QObject* parent) : QQmlPropertyMap(this, parent) {}

 protected:
  // QQmlPropertyMap calls this for a write from QML and stores what it returns, so returning the
  // current value drops the write. insert() from C++ does not pass through here, which is how
  // ThemeValues can still change entries.
  QVariant updateValue(const QString& key, const QVariant&) override { return value(key); }
};

// Copies a ThemeData into the maps, one map per group. The key strings are what views bind to, so
// renaming one here breaks the bindings that use it.
class ThemeValues {
 public:
  // The maps are children of owner, which deletes them; this class only keeps pointers to them.
  explicit ThemeValues(QObject* owner)
      : scheme(new ReadOnlyMap(owner)), textColors(new ReadOnlyMap(owner)),
        iconColors(new ReadOnlyMap(owner)), cardColors(new ReadOnlyMap(owner)),
        messageColors(new ReadOnlyMap(owner)), noticeColors(new ReadOnlyMap(owner)),
        type(new ReadOnlyMap(owner)), lineHeight(new ReadOnlyMap(owner)), style(new ReadOnlyMap(owner)) {}

  // Runs on every step of a fade as well as for the first theme. A field added to ThemeData
  // reaches the views only once it is also set here.
  void apply(const ThemeData& t) {
    for (int i = 0; i < ColorScheme::roleCount; ++i) {
      const auto role = static_cast<ColorScheme::Role>(i);
      set(scheme, ColorScheme::roleName(role), t.colorScheme[role]);
    }
    // If the theme lacks an extension, its map keeps the entries it had. The same holds for the
    // four blocks below.
    if (const auto* x = t.extension<TextColors>()) {
      set(textColors, "primary", x->primary);
      set(textColors, "secondary", x->secondary);
      set(textColors, "tertiary", x->tertiary);
    }
    if (const auto* x = t.extension<IconColors>()) {
      set(iconColors, "primary", x->primary);
      set(iconColors, "secondary", x->secondary);
      set(iconColors, "tertiary", x->tertiary);
      set(iconColors, "active", x->active);
      set(iconColors, "activeBackground", x->activeBackground);
    }
    if (const auto* x = t.extension<CardColors>()) {
      set(cardColors, "background", x->background);
      set(cardColors, "selectedBackground", x->selectedBackground);
    }
    if (const auto* x = t.extension<MessageColors>()) {
      set(messageColors, "otherBubble", x->otherBubble);
      set(messageColors, "ownBubble", x->ownBubble);
      set(messageColors, "meta", x->meta);
      set(messageColors, "callBubble", x->callBubble);
      set(messageColors, "selection", x->selection);
    }
    if (const auto* x = t.extension<NoticeColors>()) {
      set(noticeColors, "primary", x->primary);
      set(noticeColors, "mutedBadge", x->mutedBadge);
      set(noticeColors, "badgeText", x->badgeText);
      set(noticeColors, "unmutedBadge", x->unmutedBadge);
    }
    for (int i = 0; i < TextTheme::styleCount; ++i) {
      const auto s = static_cast<TextTheme::Style>(i);
      const TextStyle& ts = t.textTheme[s];
      QFont font(ts.family);
      // Pixel sizes are whole numbers in QFont, hence the rounding; the line height is published
      // separately because QFont has no field for it.
      font.setPixelSize(qRound(ts.size));
      // The table's weights, such as 400 and 500, are on the same scale as QFont::Weight, so a
      // cast is enough.
      font.setWeight(static_cast<QFont::Weight>(ts.weight));
      font.setLetterSpacing(QFont::AbsoluteSpacing, ts.letterSpacing);
      set(type, TextTheme::styleName(s), font);
      set(lineHeight, TextTheme::styleName(s), ts.height);
    }

    // Taken from the theme being applied, so during a fade the overlays and disabled tones derived
    // from it move along with the other colours.
    const QColor onSurface = t.colorScheme[ColorScheme::onSurface];
    // Takes the colour by value, so onSurface itself keeps its alpha for the next call.
    auto alpha = [](QColor c, double a) {
      c.setAlphaF(static_cast<float>(a));
      return c;
    };
    set(style, "scaffoldBackground", t.scaffoldBackground);
    set(style, "inputFill", t.input.fill);
    set(style, "inputRadius", t.input.radius);
    set(style, "inputFocusedBorder", t.input.focusedBorder);
    set(style, "inputFocusedBorderWidth", t.input.focusedBorderWidth);
    set(style, "inputLabel", t.input.label);
    set(style, "inputHint", t.input.hint);
    set(style, "inputPaddingHorizontal", t.input.paddingHorizontal);
    set(style, "inputPaddingVertical", t.input.paddingVertical);
    set(style, "elevatedBackground", t.elevatedButton.background);
    set(style, "elevatedForeground", t.elevatedButton.foreground);
    set(style, "buttonRadius", t.elevatedButton.radius);
    set(style, "outlinedForeground", t.outlinedButton.foreground);
    set(style, "outlinedBackground", t.outlinedButton.background);
    set(style, "outlinedBorder", t.outlinedButton.border);
    set(style, "outlinedPaddingHorizontal", t.outlinedButton.paddingHorizontal);
    set(style, "outlinedPaddingVertical", t.outlinedButton.paddingVertical);
    set(style, "segmentedBackground", t.segmentedButton.background);
    set(style, "segmentedForeground", t.segmentedButton.foreground);
    set(style, "segmentedSelectedBackground", t.segmentedButton.selectedBackground);
    set(style, "segmentedSelectedForeground", t.segmentedButton.selectedForeground);
    set(style, "textButtonRadius", t.textButtonRadius);
    set(style, "divider", t.dividerColor);
    set(style, "appBarRadius", t.appBarRadius);
    set(style, "dialogRadius", t.dialogRadius);
    set(style, "listTileRadius", t.listTileRadius);
    set(style, "dropDownMenuRadius", t.dropDownMenuRadius);
    set(style, "dropDownBorder", t.dropDownBorder);
    set(style, "progress", t.progress.color);
    set(style, "progressTrack", t.progress.linearTrack);
    set(style, "progressStopIndicatorRadius", t.progress.stopIndicatorRadius);
    set(style, "badgeBackground", t.badge.background);
    set(style, "badgeText", t.badge.text);
    set(style, "primaryText", t.primaryText);
    set(style, "logErrorText", t.logTitles.error);
    set(style, "logResponseText", t.logTitles.response);
    set(style, "logRouteText", t.logTitles.route);
    set(style, "logOtherText", t.logTitles.other);
    set(style, "badgeTextSize", t.badge.textSize);
    // Disabled controls and pointer feedback, as the standard controls draw them.
    set(style, "disabledContainer", alpha(onSurface, 0.12));
    set(style, "disabledContent", alpha(onSurface, 0.38));
    set(style, "hoverOverlay", alpha(onSurface, 0.08));
    set(style, "pressedOverlay", alpha(onSurface, 0.12));
    // The marks of the activity sections, the same in both modes.
    set(style, "starredMark", QColor(0xF0, 0x4C, 0x4C));
    set(style, "mentionsMark", QColor(0xF0, 0xCA, 0x4C));
    set(style, "reactionsMark", QColor(0x58, 0xA3, 0x33));
    set(style, "draftsMark", QColor(0xB8, 0x6B, 0xEF));
    // Fixed colours, the same in every theme.
    set(style, "onlineGreen", QColor(0x26, 0xC0, 0x38));
    set(style, "onlineText", t.onlineText);
    // The sign-out red reads at 4.5:1 as text.
    set(style, "logoutRed", t.logoutText);
  }

  ReadOnlyMap* scheme;
  ReadOnlyMap* textColors;
  ReadOnlyMap* iconColors;
  ReadOnlyMap* cardColors;
  ReadOnlyMap* messageColors;
  ReadOnlyMap* noticeColors;
  ReadOnlyMap* type;
  ReadOnlyMap* lineHeight;
  ReadOnlyMap* style;

 private:
  static void set(ReadOnlyMap* map, QLatin1StringView key, const QVariant& value) {
    set(map, QString(key), value);
  }
  static void set(ReadOnlyMap* map, const char* key, const QVariant& value) {
    set(map, QString::fromLatin1(key), value);
  }
  static void set(ReadOnlyMap* map, const QString& key, const QVariant& value) {
    // A missing key yields an invalid QVariant, which differs from any real value, so the first
    // apply creates every entry. Later, entries that a fade leaves alone, such as the radii, are
    // not written again.
    if (map->value(key) != value) map->insert(key, value);
  }
};

// Built on the first call. The static is a plain pointer, so the object is not destroyed at
// program exit.
Theme* Theme::instance() {
  static Theme* theme = new Theme(nullptr);
  return theme;
}

// QML calls this once per engine to get the singleton, and each engine receives the same object.
Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  loadAppFonts();
  Theme* theme = instance();
  // Without this an engine would take ownership and delete the theme on its own teardown, while
  // other engines still use it.
  QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
  return theme;
}

Theme::Theme(QObject* parent) : QObject(parent), values_(new ThemeValues(this)) {
  paletteId_ = defaultThemePaletteEntity().id;
  // The brightness here must agree with the initial value of dark_, which is true; otherwise
  // setDark(true) would return early with a light theme on show.
  target_ = buildThemeForPalette(Brightness::dark, paletteId_, supportedThemePalettes());
  from_ = target_;
  fade_.setDuration(200);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setEasingCurve(QEasingCurve::Linear);
  // Reads from_ and target_ at each step, so both must stay fixed while the animation runs. With
  // linear easing over 200 ms, t is 0.5 after 100 ms.
  connect(&fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& t) { show(lerpTheme(from_, target_, t.toDouble())); });
  // The first theme appears at once, without a fade, and fills the maps before any view can read
  // them.
  show(target_);
}

void Theme::setDark(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  rebuild();
  Q_EMIT darkChanged();
}

void Theme::setPaletteId(const QString& id) {
  // The resolved id is compared, not the one passed in. With orange_warm active, setting
  // dark_orange_warm changes nothing and emits nothing.
  const QString resolved = resolveThemePaletteById(id, supportedThemePalettes()).id;
  if (paletteId_ == resolved) return;
  paletteId_ = resolved;
  rebuild();
  Q_EMIT paletteIdChanged();
}

void Theme::rebuild() {
  // The order matters: the old fade stops before its endpoints are replaced. Starting from shown_
  // rather than the old target means a change in the middle of a fade continues from the colours
  // on screen, without a jump.
  fade_.stop();
  from_ = shown_;
  target_ = buildThemeForPalette(dark_ ? Brightness::dark : Brightness::light, paletteId_,
                                 supportedThemePalettes());
  fade_.start();
}

// shown_ and the maps are both updated before the signal, so a slot that reads either one sees the
// new theme.
void Theme::show(const ThemeData& data) {
  shown_ = data;
  values_->apply(shown_);
  Q_EMIT valuesChanged();
}

// The pointers returned by these getters do not change after construction, which is why the
// properties can be declared CONSTANT; updates arrive through the maps' entries.
QObject* Theme::scheme() const { return values_->scheme; }
QObject* Theme::textColors() const { return values_->textColors; }
QObject* Theme::iconColors() const { return values_->iconColors; }
QObject* Theme::cardColors() const { return values_->cardColors; }
QObject* Theme::messageColors() const { return values_->messageColors; }
QObject* Theme::noticeColors() const { return values_->noticeColors; }
QObject* Theme::type() const { return values_->type; }
QObject* Theme::lineHeight() const { return values_->lineHeight; }
QObject* Theme::style() const { return values_->style; }

#include "theme.moc"

