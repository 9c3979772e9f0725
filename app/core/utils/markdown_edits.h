#pragma once

// The composer's markdown edits: pure functions of a selection and a text.
// Offsets count UTF-16 units, as QString and the QML text fields do. Every edit
// returns the new text and a collapsed selection.

#include <QString>

#include <optional>

// A text selection; start and end are the smaller and the larger offset. A
// selection with a negative end is invalid: the field has none yet.
struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  int start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
  int end() const { return baseOffset < extentOffset ? extentOffset : baseOffset; }
  bool isValid() const { return start() >= 0 && end() >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }

  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct MarkdownEditResult {
  TextSelection selection;  // always collapsed
  QString text;

  friend bool operator==(const MarkdownEditResult&, const MarkdownEditResult&) = default;
};

struct ListContinuationResult {
  int caretOffset = 0;
  QString text;

  friend bool operator==(const ListContinuationResult&, const ListContinuationResult&) = default;
};

namespace markdown_edits {

// The range an edit replaces: the selection's, or the end of the text for an
// invalid selection.
struct ResolvedRange {
  int start = 0;
  int end = 0;
  bool hasSelection = false;
  QString selectedText;
};

ResolvedRange _resolveRange(const TextSelection& selection, const QString& text);
// Collapsed at the offset clamped to 0..text length.
TextSelection _collapsedSelection(const QString& text, int offset);

}  // namespace markdown_edits

// prefix + selection + suffix; without a selection the caret lands between the markers.
MarkdownEditResult applyInlineFormatEdit(const QString& prefix, const TextSelection& selection, const QString& suffix,
                                         const QString& text);
MarkdownEditResult insertCodeBlockEdit(const TextSelection& selection, const QString& text);
MarkdownEditResult insertSpoilerEdit(const TextSelection& selection, const QString& text);
// Adds a line break before or after the block where it would touch other text.
MarkdownEditResult insertQuoteEdit(const TextSelection& selection, const QString& text);
// Puts "1. " or "- " on the first line of the text, replacing a marker already there.
MarkdownEditResult insertListEdit(bool numbered, const TextSelection& selection, const QString& text);

// Right after a line break went in before `caretOffset`: continues the list item
// of the line above, or ends the list after an empty item. Nothing for other
// lines, and for a numbered item whose successor does not fit 64 bits.
std::optional<ListContinuationResult> buildListContinuationEdit(int caretOffset, const QString& text);
