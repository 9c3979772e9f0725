#pragma once

// The one configuration every emoji picker of the app takes.

#include "features/emoji/emoji_set.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct EmojiPickerConfig {
  double height = 0;
  bool checkPlatformCompatibility = true;  // emoji the font cannot draw are hidden
  std::optional<QSet<QString>> allowedCodes;  // absent: the whole built-in set
  QString locale = QStringLiteral("en");
  int columns = 10;
  double emojiSize = 28;
  double verticalSpacing = 0;
  double horizontalSpacing = 0;
  int recentsLimit = 28;
  QString noRecentsText;
  bool skinTones = true;
  double categoryBarHeight = 46;
  int indicatorAnimationMs = 300;
  QString initialCategory = QStringLiteral("recent");
  // Category id → icon name, in tab order (recent first).
  QList<std::pair<QString, QString>> categoryIcons;
  bool bottomActionBar = false;
  QString searchHint = QStringLiteral("Search");

  // The emoji the picker offers: the limited set when codes are given, else the built-in set.
  EmojiSet emojiSet() const;
  QVariantMap toVariantMap() const;
};

// The configuration at `keyboardHeight` (EmojiKeyboardState), optionally limited to codes.
EmojiPickerConfig emojiPickerConfig(double keyboardHeight,
                                    std::optional<QSet<QString>> allowedCodes = std::nullopt);
