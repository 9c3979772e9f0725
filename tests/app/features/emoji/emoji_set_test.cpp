/*
 * Checks the emoji data from its source to the picker's settings. One test feeds a short sample to
 * the Python generator and reads the JSON back through readEmojiSet(), so script and reader are
 * tested as a pair. The others look at the set built into the program, at cutting it down to
 * allowed codes, and at the configuration that carries either the full or the limited set.
 */
#include "features/emoji/emoji_picker_config.h"
#include "features/emoji/emoji_set.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "support/test_paths.h"

namespace {

// Runs the build's generator over a piece of emoji-test.txt.
EmojiSet generate(const QByteArray& lines) {
  // Input and output live only as long as this call; the set is parsed before the directory is
  // removed.
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("emoji-test.txt"));
  const QString out = dir.filePath(QStringLiteral("emoji.json"));
  QFile file(in);
  file.open(QIODevice::WriteOnly);
  file.write(lines);
  // The script is a separate process, so the sample must be flushed to disk before it starts.
  file.close();
  QProcess python;
  python.start(QStringLiteral("python3"),
               {testing_support::sourceDir() + QStringLiteral("/assets/emoji/gen_emoji_data.py"), in, out});
  // Needs python3 on the path. The checks here don't stop the function, so after a failed run the
  // caller's size assertion is what ends the test.
  EXPECT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  QFile result(out);
  result.open(QIODevice::ReadOnly);
  return readEmojiSet(result.readAll());
}

// Builds an expected entry with no tones, so it suits only emoji that have none.
EmojiEntry entry(const char* emoji, const char* code, const char* name) {
  return EmojiEntry{QString::fromUtf8(emoji), QString::fromLatin1(code), QString::fromLatin1(name), {}};
}

}  // namespace

TEST(EmojiData, GeneratorKeepsFullyQualifiedEmojiInPickerCategoriesWithTones) {
  const EmojiSet set = generate(R"(# group: Smileys & Emotion
# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face
# group: People & Body
1F44D                                                  ; fully-qualified     # 👍 E0.6 thumbs up
1F44D 1F3FB                                            ; fully-qualified     # 👍🏻 E1.0 thumbs up: light skin tone
1F44D 1F3FF                                            ; fully-qualified     # 👍🏿 E1.0 thumbs up: dark skin tone
261D FE0F                                              ; fully-qualified     # ☝️ E0.6 index pointing up
261D 1F3FB                                             ; fully-qualified     # ☝🏻 E1.0 index pointing up: light skin tone
1F9D1 200D 1F91D 200D 1F9D1                            ; fully-qualified     # 🧑‍🤝‍🧑 E12.0 people holding hands
1F9D1 1F3FB 200D 1F91D 200D 1F9D1 1F3FC                ; fully-qualified     # 🧑🏻‍🤝‍🧑🏼 E12.1 people holding hands: light skin tone, medium-light skin tone
# group: Component
1F3FB                                                  ; fully-qualified     # 🏻 E1.0 light skin tone
# group: Flags
1F1FA 1F1F8                                            ; fully-qualified     # 🇺🇸 E0.6 flag: United States
# group: Food & Drink
1F34F                                                  ; fully-qualified     # 🍏 E0.6 green apple
)");
  // Five groups give three categories: people join the smileys, and components are dropped. Food
  // comes before flags although the sample lists them the other way round, so the order is the
  // picker's own.
  ASSERT_EQ(set.size(), 3);
  EXPECT_EQ(set[0].id, QStringLiteral("smileys"));
  EXPECT_EQ(set[1].id, QStringLiteral("food"));
  EXPECT_EQ(set[2].id, QStringLiteral("flags"));
  // The five are the grinning face, smiling face, thumbs up, index finger and people holding
  // hands. The unqualified line is dropped and single-tone lines go under their base.
  ASSERT_EQ(set[0].emoji.size(), 5);
  EXPECT_EQ(set[0].emoji[0], entry("😀", "1f600", "grinning_face"));
  // The sample has 263A FE0F; the variation selector is left out of the code.
  EXPECT_EQ(set[0].emoji[1].code, QStringLiteral("263a"));
  const EmojiEntry& thumbs = set[0].emoji[2];
  EXPECT_EQ(thumbs.name, QStringLiteral("thumbs_up"));
  ASSERT_EQ(thumbs.tones.size(), 2);
  EXPECT_EQ(thumbs.tones[0].code, QStringLiteral("1f44d-1f3fb"));
  EXPECT_EQ(thumbs.tones[1].name, QStringLiteral("thumbs_up:_dark_skin_tone"));
  EXPECT_EQ(set[0].emoji[3].tones.size(), 1);  // the base carries a variation selector
  EXPECT_TRUE(set[0].emoji[4].tones.isEmpty());  // mixed tones are left out
  // Names are lower-cased and spaces become underscores, while the colon stays.
  EXPECT_EQ(set[2].emoji[0].name, QStringLiteral("flag:_united_states"));
}

TEST(EmojiData, BuiltInSetIsReadAndDrawable) {
  const EmojiSet& set = builtInEmojiSet();
  QStringList ids;
  for (const auto& c : set) ids.append(c.id);
  EXPECT_EQ(ids, (QStringList{"smileys", "animals", "food", "activities", "travel", "objects", "symbols", "flags"}));
  // A loose lower bound, so new emoji in the data don't break the test.
  EXPECT_GT(set[0].emoji.size(), 400);
}

TEST(EmojiData, BuildLimitedEmojiSet) {
  const EmojiSet& full = builtInEmojiSet();
  struct Case {
    const char* label;
    QSet<QString> codes;
    QStringList categories;
    QList<qsizetype> sizes;
  };
  // The codes sit in an unordered set, so the expected order comes from the full set. In the first
  // case the unknown code is ignored, which leaves one emoji in each of two categories. A category
  // left with no emoji is not listed at all.
  const Case cases[] = {
      {"two codes in two categories, one unknown", {"1f44d", "1f34f", "ffff0"}, {"smileys", "food"}, {1, 1}},
      {"tone variants are not listed on their own", {"1f44d-1f3fb"}, {}, {}},
      {"empty set", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const EmojiSet limited = buildLimitedEmojiSet(QStringLiteral("en"), c.codes);
    QStringList ids;
    QList<qsizetype> sizes;
    for (const auto& category : limited) {
      ids.append(category.id);
      sizes.append(category.emoji.size());
    }
    EXPECT_EQ(ids, c.categories) << c.label;
    EXPECT_EQ(sizes, c.sizes) << c.label;
  }
  // Without a code set the configuration holds the full set; with one code it shrinks to that
  // emoji's single category.
  EXPECT_EQ(emojiPickerConfig(300).emojiSet(), full);
  EXPECT_EQ(emojiPickerConfig(300, QSet<QString>{"1f600"}).emojiSet().size(), 1);
}

TEST(EmojiData, PickerConfiguration) {
  const EmojiPickerConfig config = emojiPickerConfig(300);
  EXPECT_EQ(config.height, 300);
  EXPECT_EQ(config.columns, 10);
  EXPECT_EQ(config.emojiSize, 28);
  // The model test relies on this limit when it fills the recents with 28 emoji.
  EXPECT_EQ(config.recentsLimit, 28);
  EXPECT_EQ(config.categoryBarHeight, 46);
  EXPECT_EQ(config.initialCategory, QStringLiteral("recent"));
  EXPECT_EQ(config.noRecentsText, QStringLiteral("No recent emoji"));
  EXPECT_EQ(config.searchHint, QStringLiteral("Search"));
  EXPECT_EQ(config.locale, QStringLiteral("en"));
  EXPECT_FALSE(config.bottomActionBar);
  EXPECT_EQ(config.categoryIcons.first().first, QStringLiteral("recent"));
  // One icon for recents, which is no category of the set, and one for each of the eight that are.
  EXPECT_EQ(config.categoryIcons.size(), 9);
}
