/*
 * Drives the picker's model with no QML. Two helpers read the grid's rows through item model
 * roles, and the tests steer the model by search text, category and row number. The first test is
 * one long sequence in which each step relies on the recents left by the one before, so its steps
 * can't be reordered. Signal spies tell a single moved row from a whole reset, and a second model
 * over the same store shows that recents outlive the first.
 */
#include "features/emoji/emoji_picker_model.h"

#include "core/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Gives the first row whose EmojiRole equals the text, or -1 when none does, so check the result
// before passing it to choose().
int rowOf(EmojiPickerModel& model, const QString& emoji) {
  auto* grid = model.emojiModel();
  for (int row = 0; row < grid->rowCount(); ++row) {
    if (grid->index(row, 0).data(EmojiGridModel::EmojiRole).toString() == emoji) return row;
  }
  return -1;
}

// Reads the default display role, not EmojiRole as rowOf() does, so both roles have to yield the
// emoji text.
QStringList gridEmoji(EmojiPickerModel& model) {
  QStringList out;
  auto* grid = model.emojiModel();
  for (int row = 0; row < grid->rowCount(); ++row) out.append(grid->index(row, 0).data().toString());
  return out;
}

}  // namespace

TEST(EmojiPickerModel, SearchChooseAndRecents) {
  QTemporaryDir dir;
  auto store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  EmojiPickerModel model;
  model.setPreferenceStore(store);
  EXPECT_EQ(model.currentCategory(), QStringLiteral("recent"));
  EXPECT_TRUE(model.showsEmptyRecents());
  EXPECT_EQ(model.categories().first(), QStringLiteral("recent"));
  EXPECT_EQ(model.categories().size(), 9);

  model.setSearchText(QStringLiteral("thumbs"));
  const QString thumbs = QString::fromUtf8("👍");
  const int row = rowOf(model, thumbs);
  ASSERT_GE(row, 0);
  EXPECT_EQ(model.emojiModel()->index(row, 0).data(EmojiGridModel::TonesRole).toStringList().size(), 5);

  QSignalSpy chosen(&model, &EmojiPickerModel::chosen);
  model.choose(row);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0], (QVariantList{thumbs, QStringLiteral("1f44d"), QStringLiteral("thumbs_up")}));
  model.choose(row, 4);  // the darkest tone
  EXPECT_EQ(chosen[1], (QVariantList{QString::fromUtf8("👍🏿"), QStringLiteral("1f44d-1f3ff"),
                                     QStringLiteral("thumbs_up:_dark_skin_tone")}));

  // With the search cleared the grid shows recents again, newest first. A toned emoji is an entry
  // of its own beside its base.
  model.setSearchText({});
  EXPECT_EQ(gridEmoji(model), (QStringList{QString::fromUtf8("👍🏿"), thumbs}));
  EXPECT_FALSE(model.showsEmptyRecents());

  // A reused emoji moves to the front, row by row; a 29th distinct emoji drops the oldest.
  QSignalSpy moved(model.emojiModel(), &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(model.emojiModel(), &QAbstractItemModel::modelReset);
  // Row 1 is the plain thumbs up, so this swaps the two entries with one row move.
  model.choose(1);
  EXPECT_EQ(moved.size(), 1);
  EXPECT_EQ(gridEmoji(model).first(), thumbs);
  model.setCurrentCategory(QStringLiteral("animals"));
  // Two recents plus 28 new ones make 30, which the limit of 28 cuts by the two thumbs.
  for (int i = 0; i < 28; ++i) model.choose(i);
  model.setCurrentCategory(QStringLiteral("recent"));
  EXPECT_EQ(model.recents().size(), 28);
  EXPECT_FALSE(gridEmoji(model).contains(thumbs));
  EXPECT_EQ(reset.size(), 2);  // only the two tab switches

  // Kept in the preferences.
  EmojiPickerModel again;
  again.setPreferenceStore(store);
  EXPECT_EQ(gridEmoji(again), gridEmoji(model));
}

TEST(EmojiPickerModel, ALimitedSetShowsOnlyItsCategories) {
  EmojiPickerModel model;
  model.setAllowedCodes({QStringLiteral("1f680"), QStringLiteral("1f34f")});
  // The codes alone hide nothing; the nine tabs shrink only once limited is on.
  EXPECT_EQ(model.categories().size(), 9);
  model.setLimited(true);
  EXPECT_EQ(model.categories(), (QStringList{"recent", "food", "travel"}));
  EXPECT_TRUE(model.config().value(QStringLiteral("limited")).toBool());
  model.setCurrentCategory(QStringLiteral("travel"));
  EXPECT_EQ(gridEmoji(model), QStringList{QString::fromUtf8("🚀")});
  model.setSearchText(QStringLiteral("face"));
  EXPECT_TRUE(gridEmoji(model).isEmpty());
  model.setAllowedCodes({});
  // With no code allowed only the recents tab is left, and the current "travel" tab is gone, so
  // the model falls back to "recent".
  EXPECT_EQ(model.categories(), QStringList{"recent"});
  EXPECT_EQ(model.currentCategory(), QStringLiteral("recent"));
}
