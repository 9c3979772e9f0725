#pragma once

// The application's own colour roles, carried by every theme next to its
// colour scheme. Each kind interpolates with a value of the same kind only.

#include <QColor>

#include <memory>

enum class Brightness { light, dark };

QColor lerpColor(const QColor& a, const QColor& b, double t);

class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
  // A value between this one (t = 0) and `other` (t = 1); this value unchanged
  // when `other` is of another kind.
  virtual std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const = 0;
  bool operator==(const ThemeExtension&) const = default;
};

// Text: main, secondary and faint (role labels).
struct TextColors final : ThemeExtension {
  QColor primary, secondary, tertiary;

  TextColors(QColor primary, QColor secondary, QColor tertiary)
      : primary(primary), secondary(secondary), tertiary(tertiary) {}
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const override;
  bool operator==(const TextColors&) const = default;
};

// Icons: default tint, secondary, tertiary, the selected tab's icon and its background.
struct IconColors final : ThemeExtension {
  QColor primary, secondary, tertiary, active, activeBackground;

  IconColors(QColor primary, QColor secondary, QColor tertiary, QColor active, QColor activeBackground)
      : primary(primary), secondary(secondary), tertiary(tertiary), active(active),
        activeBackground(activeBackground) {}
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const override;
  bool operator==(const IconColors&) const = default;
};

// Cards and list items, plain and selected.
struct CardColors final : ThemeExtension {
  QColor background, selectedBackground;

  CardColors(QColor background, QColor selectedBackground)
      : background(background), selectedBackground(selectedBackground) {}
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const override;
  bool operator==(const CardColors&) const = default;
};

// Message bubbles, their time text, call bubbles and the select-mode highlight.
struct MessageColors final : ThemeExtension {
  QColor otherBubble, ownBubble, meta, callBubble, selection;

  MessageColors(QColor otherBubble, QColor ownBubble, QColor meta, QColor callBubble, QColor selection)
      : otherBubble(otherBubble), ownBubble(ownBubble), meta(meta), callBubble(callBubble),
        selection(selection) {}
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const override;
  bool operator==(const MessageColors&) const = default;
};

// Notices and unread badges.
struct NoticeColors final : ThemeExtension {
  QColor primary, mutedBadge, badgeText, unmutedBadge;

  NoticeColors(QColor primary, QColor mutedBadge, QColor badgeText, QColor unmutedBadge)
      : primary(primary), mutedBadge(mutedBadge), badgeText(badgeText), unmutedBadge(unmutedBadge) {}
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const override;
  bool operator==(const NoticeColors&) const = default;
};
