/*
 * Separates what a palette must provide from how one is chosen. A palette class answers with
 * colour values for each brightness, an entry ties a palette object to its id and title, and the
 * free functions hand out the entries and turn an optional id into one of them. Code that applies
 * a theme resolves an entry first, then asks its palette for a scheme, extensions and input fill.
 */
#pragma once

// The two palettes, their entries and the look-up by stored id.

#include "core/config/theme/color_extensions.h"
#include "core/config/theme/color_scheme.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A new palette overrides all the pure virtual accessors and inherits extensionsFor, which is not
// virtual and chooses between the light and dark accessors. The accessors are const, so one object
// can serve several holders.
class ThemePalette {
 public:
  virtual ~ThemePalette() = default;
  virtual ColorScheme lightColorScheme() const = 0;
  virtual ColorScheme darkColorScheme() const = 0;
  virtual TextColors lightTextColors() const = 0;
  virtual TextColors darkTextColors() const = 0;
  virtual MessageColors lightMessageColors() const = 0;
  virtual MessageColors darkMessageColors() const = 0;
  virtual CardColors lightCardColors() const = 0;
  virtual CardColors darkCardColors() const = 0;
  virtual IconColors lightIconColors() const = 0;
  virtual IconColors darkIconColors() const = 0;
  virtual NoticeColors lightNoticeColors() const = 0;
  virtual NoticeColors darkNoticeColors() const = 0;
  // The input fills are not among the extensions, so a caller picks the one for its brightness
  // itself. Dark comes before light here, unlike in the pairs above.
  virtual QColor darkInputFill() const = 0;
  virtual QColor lightInputFill() const = 0;

  // TextColors, CardColors, MessageColors, IconColors, NoticeColors of that brightness.
  QList<std::shared_ptr<const ThemeExtension>> extensionsFor(Brightness brightness) const;
};

class BlueColdPalette final : public ThemePalette {
 public:
  ColorScheme lightColorScheme() const override;
  ColorScheme darkColorScheme() const override;
  TextColors lightTextColors() const override;
  TextColors darkTextColors() const override;
  MessageColors lightMessageColors() const override;
  MessageColors darkMessageColors() const override;
  CardColors lightCardColors() const override;
  CardColors darkCardColors() const override;
  IconColors lightIconColors() const override;
  IconColors darkIconColors() const override;
  NoticeColors lightNoticeColors() const override;
  NoticeColors darkNoticeColors() const override;
  QColor darkInputFill() const override;
  QColor lightInputFill() const override;
};

class OrangeWarmPalette final : public ThemePalette {
 public:
  ColorScheme lightColorScheme() const override;
  ColorScheme darkColorScheme() const override;
  TextColors lightTextColors() const override;
  TextColors darkTextColors() const override;
  MessageColors lightMessageColors() const override;
  MessageColors darkMessageColors() const override;
  CardColors lightCardColors() const override;
  CardColors darkCardColors() const override;
  IconColors lightIconColors() const override;
  IconColors darkIconColors() const override;
  NoticeColors lightNoticeColors() const override;
  NoticeColors darkNoticeColors() const override;
  QColor darkInputFill() const override;
  QColor lightInputFill() const override;
};

// Entries are brace-initialized in this field order. Copying one copies the shared_ptr, so the
// copies share a single palette, which the const keeps them from changing.
struct ThemePaletteEntity {
  // Must be a value that normalizePaletteId can return, or the look-up never matches this entry.
  QString id;     // stored in the preferences
  QString title;  // shown in the settings
  std::shared_ptr<const ThemePalette> palette;
};

// These refer to the static entries themselves, while the supported list holds copies; compare
// entries by id, not by address.
const ThemePaletteEntity& orangeWarmPaletteEntity();
const ThemePaletteEntity& blueColdPaletteEntity();
const ThemePaletteEntity& defaultThemePaletteEntity();
// Orange warm, then blue cold.
const QList<ThemePaletteEntity>& supportedThemePalettes();

// None or "" give the default id; the old "dark_orange_warm" gives "orange_warm".
QString normalizePaletteId(const std::optional<QString>& id);
// The entry with the normalized id; else the list's first; the default for an empty list.
const ThemePaletteEntity& resolveThemePaletteById(const std::optional<QString>& id,
                                                  const QList<ThemePaletteEntity>& entries);
