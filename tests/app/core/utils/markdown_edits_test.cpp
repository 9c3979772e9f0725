/*
 * Runs text edits and compares the new text and caret with the expected ones, with no editor
 * widget involved. The rows for formats, blocks and list markers carry a closure that performs the
 * edit; the rows for list continuation carry plain arguments for one call in the loop. The last
 * test goes a level below, to the helpers that put a selection in order and clamp a caret. The
 * tests share only constants, so their order does not matter.
 */
#include "core/utils/markdown_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The expected carets count its three characters: a code block in an empty text puts the caret at
// 4, past this fence and its newline, on the blank line inside the block.
const QString F = QStringLiteral("```");
// An invalid selection makes an edit act at the end of the text: on "abc" the italic markers give
// "abc**" with the caret at 4, between them.
constexpr TextSelection kNone{-1, -1};

struct EditCase {
  const char* name;
  // Called only in the loop, after the whole table is built. The closures that capture by
  // reference therefore need the test's local texts to be declared before the table.
  std::function<MarkdownEditResult()> edit;
  QString text;
  // Compared as a collapsed selection, so a row also fails when an edit leaves a range selected.
  int caret;
};

TextSelection at(int offset) { return TextSelection::collapsed(offset); }

}  // namespace

TEST(MarkdownEdits, FormatsAndBlocks) {
  const QString abc = QStringLiteral("abc");
  const QString abcd = QStringLiteral("abcd");
  const QList<EditCase> cases = {
      {"bold at a caret", [&] { return applyInlineFormatEdit("**", at(1), "**", abc); }, "a****bc", 3},
      {"bold around a selection", [&] { return applyInlineFormatEdit("**", {1, 2}, "**", abc); }, "a**b**c", 6},
      {"reversed selection", [&] { return applyInlineFormatEdit("~~", {2, 1}, "~~", abc); }, "a~~b~~c", 6},
      {"italic, invalid selection", [&] { return applyInlineFormatEdit("*", kNone, "*", abc); }, "abc**", 4},
      {"code block, empty text", [&] { return insertCodeBlockEdit(at(0), {}); }, F + "\n\n" + F, 4},
      {"code block around a selection", [&] { return insertCodeBlockEdit({0, 3}, abc); }, F + "\nabc\n" + F, 11},
      {"code block, invalid selection", [&] { return insertCodeBlockEdit(kNone, abc); }, "abc" + F + "\n\n" + F, 7},
      {"spoiler, empty text", [&] { return insertSpoilerEdit(at(0), {}); }, F + "spoiler Header\n\n" + F, 18},
      {"spoiler around a selection", [&] { return insertSpoilerEdit({1, 2}, abc); },
       "a\n" + F + "spoiler Header\nb\n" + F + "\nc", 26},
      {"quote mid-text", [&] { return insertQuoteEdit(at(2), abcd); }, "ab\n" + F + "quote\n\n\n" + F + "\ncd", 12},
      {"quote after a newline at the end", [&] { return insertQuoteEdit(at(3), "ab\n"); },
       "ab\n" + F + "quote\n\n\n" + F, 12},
      {"quote around a selection", [&] { return insertQuoteEdit({1, 3}, abcd); },
       "a\n" + F + "quote\nbc\n" + F + "\nd", 18},
      {"quote, invalid selection", [&] { return insertQuoteEdit(kNone, abcd); }, "abcd\n" + F + "quote\n\n\n" + F, 14},
      {"selection past the end is clamped", [&] { return applyInlineFormatEdit("**", {1, 40}, "**", abc); },
       "a**bc**", 7},
  };
  for (const EditCase& c : cases) {
    const MarkdownEditResult result = c.edit();
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.selection, at(c.caret)) << c.name;
  }
}

TEST(MarkdownEdits, ListMarkersGoOnTheFirstLine) {
  // The caret moves by the change in marker length, even when it stands on a later line. Turning
  // "12. " into "- " takes two characters away, so 7 becomes 5 and still precedes "c". With "100.
  // x" and caret 0 the same sum is -3, which is raised to 0.
  const QList<EditCase> cases = {
      {"numbered keeps the caret on its character", [] { return insertListEdit(true, at(8), "hello\nworld"); },
       "1. hello\nworld", 11},
      {"bulleted item becomes numbered, indentation kept", [] { return insertListEdit(true, at(6), "  - ab"); },
       "  1. ab", 7},
      {"number 7 becomes 1", [] { return insertListEdit(true, at(5), "7. ab"); }, "1. ab", 5},
      {"numbered item becomes bulleted", [] { return insertListEdit(false, at(7), "12. ab\nc"); }, "- ab\nc", 5},
      {"empty text, bulleted", [] { return insertListEdit(false, at(0), {}); }, "- ", 2},
      {"invalid selection acts at the end", [] { return insertListEdit(false, kNone, "ab"); }, "- ab", 4},
      {"caret inside a replaced marker is clamped", [] { return insertListEdit(false, at(0), "100. x"); },
       "- x", 0},
  };
  for (const EditCase& c : cases) {
    const MarkdownEditResult result = c.edit();
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.selection, at(c.caret)) << c.name;
  }
}

TEST(MarkdownEdits, ListContinuation) {
  struct Case {
    const char* name;
    QString text;
    int caret;
    // Empty when there is nothing to continue; otherwise the new caret comes first and the whole
    // new text second.
    std::optional<ListContinuationResult> expected;
  };
  // It has 19 digits, so "<max>. a\n" ends at caret 23. The row one below the largest adds another
  // 19 digits and ". ", which gives 44, or twice 19 plus 6.
  const QString max = QString::number(std::numeric_limits<qlonglong>::max());
  // The caret stands just behind a newline already in the text, and the line before it decides. An
  // item with text gets a new marker: "9. a\n" at 5 gains the four characters of "10. " and ends
  // at 9. An item without text loses its marker instead: "- a\n- \n" at 7 drops "- " and ends at
  // 5.
  const QList<Case> cases = {
      {"bullet with text", "- a\n", 4, ListContinuationResult{6, "- a\n- "}},
      {"star bullet, indented, continues with a dash", "x\n  * a\n", 8, ListContinuationResult{12, "x\n  * a\n  - "}},
      {"numbered 9", "9. a\n", 5, ListContinuationResult{9, "9. a\n10. "}},
      {"mid-text keeps what follows", "- a\nrest", 4, ListContinuationResult{6, "- a\n- rest"}},
      {"empty bullet after items ends the list", "- a\n- \n", 7, ListContinuationResult{5, "- a\n\n"}},
      {"empty bullet with text after it", "- a\n- \nb", 7, ListContinuationResult{5, "- a\n\nb"}},
      {"only \"2.\"", "2.\n", 3, ListContinuationResult{1, "\n"}},
      {"newline as the first character", "\n- a", 1, std::nullopt},
      {"caret 0", "- a", 0, std::nullopt},
      {"caret beyond the text", "- a\n", 9, std::nullopt},
      {"no newline before the caret", "- a\nb", 5, std::nullopt},
      {"plain line", "hello\n", 6, std::nullopt},
      {"dash without space", "-a\n", 3, std::nullopt},
      {"number too large to read", "99999999999999999999. a\n", 24, std::nullopt},
      {"largest 64-bit number has no successor", max + ". a\n", int(max.size()) + 4, std::nullopt},
      {"one below the largest", QString::number(std::numeric_limits<qlonglong>::max() - 1) + ". a\n",
       int(max.size()) + 4,
       ListContinuationResult{int(max.size()) * 2 + 6,
                              QString::number(std::numeric_limits<qlonglong>::max() - 1) + ". a\n" + max + ". "}},
  };
  for (const Case& c : cases) EXPECT_EQ(buildListContinuationEdit(c.caret, c.text), c.expected) << c.name;
}

TEST(MarkdownEdits, ResolvedRange) {
  using markdown_edits::_resolveRange;
  // One negative end is enough to make the whole selection invalid; the valid 2 is ignored and
  // both ends go to the text's length.
  const auto invalid = _resolveRange({-1, 2}, "abc");
  EXPECT_EQ(invalid.start, 3);
  EXPECT_EQ(invalid.end, 3);
  EXPECT_FALSE(invalid.hasSelection);
  // Reversed ends are swapped, and the end is exclusive: 1 to 3 of "abcd" is "bc".
  const auto selected = _resolveRange({3, 1}, "abcd");
  EXPECT_EQ(selected.start, 1);
  EXPECT_EQ(selected.end, 3);
  EXPECT_TRUE(selected.hasSelection);
  EXPECT_EQ(selected.selectedText, "bc");
  // A caret outside the text is clamped to the range from 0 to its length, both included.
  EXPECT_EQ(markdown_edits::_collapsedSelection("ab", 9), at(2));
  EXPECT_EQ(markdown_edits::_collapsedSelection("ab", -3), at(0));
}
