/*
 * Turns the bundled emoji JSON into the categories a picker offers. builtInEmojiSet reads the
 * resource, has readEmojiSet parse it, removes what emojiFontCanDraw rejects and keeps the result
 * for the rest of the process; limitEmojiSet copies the allowed part out of a given set. Both
 * leave out categories that end up with no emoji.
 */
#include "features/emoji/emoji_set.h"

#include "core/json/format_exception.h"
#include "core/utils/conversions.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>

QString ownEmojiName(const QString& unicodeName) {
  QString name = unicodeName.trimmed().toLower();
  // Each blank inside the name becomes one "_": " Grinning Face" gives "grinning_face".
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  return name;
}

EmojiSet readEmojiSet(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // Covers both a parse error and valid JSON whose root is not an object.
  if (!doc.isObject()) throw FormatException(QStringLiteral("emoji"), error.errorString());
  const QJsonValue categories = doc.object().value(QStringLiteral("categories"));
  if (!categories.isArray()) throw FormatException(QStringLiteral("emoji.categories"), QStringLiteral("not a list"));
  EmojiSet set;
  for (const QJsonValue& c : categories.toArray()) {
    const QJsonObject category = c.toObject();
    EmojiCategory out;
    out.id = category.value(QStringLiteral("id")).toString();
    if (out.id.isEmpty()) throw FormatException(QStringLiteral("emoji.categories.id"), QStringLiteral("missing"));
    // A missing or non-list "emoji" or "t" reads as empty and is accepted, whereas one missing id
    // or emoji string rejects the whole data.
    for (const QJsonValue& e : category.value(QStringLiteral("emoji")).toArray()) {
      const QJsonObject item = e.toObject();
      EmojiEntry entry;
      entry.emoji = item.value(QStringLiteral("e")).toString();
      if (entry.emoji.isEmpty()) throw FormatException(QStringLiteral("emoji.e"), QStringLiteral("missing"));
      entry.code = emojiToCode(entry.emoji);
      entry.name = ownEmojiName(item.value(QStringLiteral("n")).toString());
      for (const QJsonValue& t : item.value(QStringLiteral("t")).toArray()) {
        const QString tone = t.toObject().value(QStringLiteral("e")).toString();
        if (tone.isEmpty()) throw FormatException(QStringLiteral("emoji.t.e"), QStringLiteral("missing"));
        entry.tones.append(EmojiTone{tone, emojiToCode(tone), ownEmojiName(t.toObject().value(QStringLiteral("n")).toString())});
      }
      out.emoji.append(std::move(entry));
    }
    set.append(std::move(out));
  }
  return set;
}

bool emojiFontCanDraw(const QString& emoji) {
  static const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Noto Color Emoji")));
  // Font matching may substitute another family when this one is not installed, so the name found
  // is compared too.
  static const bool isEmojiFont = font.isValid() && font.familyName() == u"Noto Color Emoji";
  if (!isEmojiFont) return true;  // without the font, leave the choice to the system's fallback
  for (const char32_t point : emoji.toUcs4()) {
    // The zero-width joiner and the variation selectors only steer how their neighbours are drawn.
    if (point == 0x200D || point == 0xFE0F || point == 0xFE0E) continue;
    // Points are checked singly, so a joined sequence passes when its parts do, even if the font
    // has no single glyph for it.
    if (!font.supportsCharacter(point)) return false;
  }
  return true;
}

const EmojiSet& builtInEmojiSet() {
  // Initialised on the first call only; a failed read is kept as well, as an empty set.
  static const EmojiSet set = [] {
    QFile file(QStringLiteral(":/tavrel/assets/emoji/emoji.json"));
    EmojiSet read;
    try {
      if (!file.open(QIODevice::ReadOnly)) throw FormatException(QStringLiteral("emoji"), file.errorString());
      read = readEmojiSet(file.readAll());
    } catch (const std::exception& e) {
      qWarning().noquote() << "Emoji data unreadable:" << e.what();
      return EmojiSet{};
    }
    EmojiSet drawable;
    for (EmojiCategory& category : read) {
      category.emoji.removeIf([](const EmojiEntry& e) { return !emojiFontCanDraw(e.emoji); });
      // Tones are dropped one by one, so an emoji can stay with fewer variants, and tone indexes
      // count those left.
      for (EmojiEntry& e : category.emoji) e.tones.removeIf([](const EmojiTone& t) { return !emojiFontCanDraw(t.emoji); });
      if (!category.emoji.isEmpty()) drawable.append(std::move(category));
    }
    return drawable;
  }();
  return set;
}

EmojiSet limitEmojiSet(const EmojiSet& set, const QSet<QString>& allowedCodes) {
  EmojiSet limited;
  for (const EmojiCategory& category : set) {
    EmojiCategory kept{category.id, {}};
    for (const EmojiEntry& e : category.emoji) {
      // Only the emoji's own code decides, compared as written, so allowed codes must have the
      // form emojiToCode gives. A kept emoji brings all its tones, and a tone's code alone does
      // not keep its emoji.
      if (allowedCodes.contains(e.code)) kept.emoji.append(e);
    }
    if (!kept.emoji.isEmpty()) limited.append(std::move(kept));
  }
  return limited;
}

EmojiSet buildLimitedEmojiSet(const QString& locale, const QSet<QString>& allowedCodes) {
  Q_UNUSED(locale);
  return limitEmojiSet(builtInEmojiSet(), allowedCodes);
}
