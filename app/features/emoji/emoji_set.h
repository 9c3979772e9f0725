#pragma once

// The picker's built-in emoji: categories in picker order, each emoji with its
// code (emojiToCode), its own name and its skin-tone variants.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct EmojiTone {
  QString emoji;
  QString code;
  QString name;

  friend bool operator==(const EmojiTone&, const EmojiTone&) = default;
};

struct EmojiEntry {
  QString emoji;
  QString code;  // emojiToCode of the emoji
  QString name;  // the Unicode name in lower case, "_" for blanks
  QList<EmojiTone> tones;  // light to dark; empty when the emoji has none

  friend bool operator==(const EmojiEntry&, const EmojiEntry&) = default;
};

struct EmojiCategory {
  QString id;  // smileys, animals, food, activities, travel, objects, symbols, flags
  QList<EmojiEntry> emoji;

  friend bool operator==(const EmojiCategory&, const EmojiCategory&) = default;
};

using EmojiSet = QList<EmojiCategory>;

// The emoji's own name: lower case, blanks as "_".
QString ownEmojiName(const QString& unicodeName);

// Reads the generated emoji data; throws FormatException when it is malformed.
EmojiSet readEmojiSet(const QByteArray& json);

// Whether the colour emoji font draws every code point of the emoji.
bool emojiFontCanDraw(const QString& emoji);

// The built-in set, read once from the resources; emoji the font cannot draw are
// left out (decided at that first read). Needs the GUI application.
const EmojiSet& builtInEmojiSet();

// The built-in set (for `locale`; one set serves every locale) limited to the
// emoji whose code is allowed, built-in order kept, empty categories dropped.
EmojiSet buildLimitedEmojiSet(const QString& locale, const QSet<QString>& allowedCodes);
// The same over a given set.
EmojiSet limitEmojiSet(const EmojiSet& set, const QSet<QString>& allowedCodes);
