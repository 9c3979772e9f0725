/*
 * Computes each edit as a new text with a caret and leaves its inputs untouched. The wrapping
 * edits resolve the selection to a clamped range, build the piece that goes there and hand both to
 * replaceRange. The list edits look at lines instead: one rewrites the marker of the first line,
 * the other reads the line that a fresh line break has just ended.
 */
#include "core/utils/markdown_edits.h"

#include <QRegularExpression>

#include <limits>

namespace {

const QString kFence = QStringLiteral("```");

const QRegularExpression& numberedItem() {
  // Group 1 is the indentation, group 2 the number. A blank must follow the dot, so "1.5" is no
  // item.
  static const QRegularExpression re(QStringLiteral("^(\\s*)(\\d+)\\.\\s+"));
  return re;
}
const QRegularExpression& bulletedItem() {
  static const QRegularExpression re(QStringLiteral("^(\\s*)[-*]\\s+"));
  return re;
}
const QRegularExpression& emptyBulletedItem() {
  // Has to be tried before bulletedItem, which matches "- " as well.
  static const QRegularExpression re(QStringLiteral("^(\\s*)[-*]\\s*$"));
  return re;
}
const QRegularExpression& emptyNumberedItem() {
  static const QRegularExpression re(QStringLiteral("^(\\s*)(\\d+)\\.\\s*$"));
  return re;
}

// The piece in place of the range, the caret at `caret` of the new text.
MarkdownEditResult replaceRange(const QString& text, const markdown_edits::ResolvedRange& range, const QString& piece,
                                int caret) {
  QString next = text;
  next.replace(range.start, range.end - range.start, piece);
  return {markdown_edits::_collapsedSelection(next, caret), next};
}

}  // namespace

namespace markdown_edits {

ResolvedRange _resolveRange(const TextSelection& selection, const QString& text) {
  const int length = int(text.size());
  if (!selection.isValid()) return {length, length, false, QString()};
  // Both ends are clamped to the text: with 5 characters, 3..9 becomes 3..5, while 7..9 becomes
  // 5..5 and counts as no selection.
  const int start = qMin(selection.start(), length);
  const int end = qMin(selection.end(), length);
  const bool hasSelection = start != end;
  return {start, end, hasSelection, hasSelection ? text.mid(start, end - start) : QString()};
}

TextSelection _collapsedSelection(const QString& text, int offset) {
  return TextSelection::collapsed(qBound(0, offset, int(text.size())));
}

}  // namespace markdown_edits

using markdown_edits::_resolveRange;

MarkdownEditResult applyInlineFormatEdit(const QString& prefix, const TextSelection& selection, const QString& suffix,
                                         const QString& text) {
  const auto range = _resolveRange(selection, text);
  if (range.hasSelection) {
    const QString piece = prefix + range.selectedText + suffix;
    // The caret goes behind the suffix: "**" around "ab" at 0 makes a piece of 6, so the caret is
    // 6.
    return replaceRange(text, range, piece, range.start + int(piece.size()));
  }
  return replaceRange(text, range, prefix + suffix, range.start + int(prefix.size()));
}

MarkdownEditResult insertCodeBlockEdit(const TextSelection& selection, const QString& text) {
  const auto range = _resolveRange(selection, text);
  if (range.hasSelection) {
    const QString piece = kFence + u'\n' + range.selectedText + u'\n' + kFence;
    return replaceRange(text, range, piece, range.start + int(piece.size()));
  }
  // 4 is the fence's three backticks and the line break, which puts the caret on the empty line.
  return replaceRange(text, range, kFence + QStringLiteral("\n\n") + kFence, range.start + 4);
}

MarkdownEditResult insertSpoilerEdit(const TextSelection& selection, const QString& text) {
  const auto range = _resolveRange(selection, text);
  const QString header = QStringLiteral("spoiler Header");
  if (range.hasSelection) {
    const QString piece = u'\n' + kFence + header + u'\n' + range.selectedText + u'\n' + kFence + u'\n';
    return replaceRange(text, range, piece, range.start + int(piece.size()));
  }
  // 18 is the fence (3), the header (14) and the line break (1); a change of the header text must
  // change it too.
  return replaceRange(text, range, kFence + header + QStringLiteral("\n\n") + kFence, range.start + 18);
}

MarkdownEditResult insertQuoteEdit(const TextSelection& selection, const QString& text) {
  const auto range = _resolveRange(selection, text);
  // The start of the text or a line break just before the range needs no extra break.
  const QString lead = range.start > 0 && text.at(range.start - 1) != u'\n' ? QStringLiteral("\n") : QString();
  const QString trail =
      range.end < text.size() && text.at(range.end) != u'\n' ? QStringLiteral("\n") : QString();
  if (range.hasSelection) {
    const QString piece = lead + kFence + QStringLiteral("quote\n") + range.selectedText + u'\n' + kFence + trail;
    return replaceRange(text, range, piece, range.start + int(piece.size()));
  }
  const QString piece = lead + kFence + QStringLiteral("quote\n\n\n") + kFence + trail;
  // 9 is the fence (3) and "quote" with its line break (6); the caret lands on the first of the
  // two empty lines, one further when a leading break was added.
  return replaceRange(text, range, piece, range.start + int(lead.size()) + 9);
}

MarkdownEditResult insertListEdit(bool numbered, const TextSelection& selection, const QString& text) {
  const int caretBase = selection.isValid() ? selection.baseOffset : int(text.size());
  const qsizetype newline = text.indexOf(u'\n');
  const QString firstLine = newline < 0 ? text : text.left(newline);
  QRegularExpressionMatch match = numberedItem().match(firstLine);
  if (!match.hasMatch()) match = bulletedItem().match(firstLine);
  const QString indentation = match.hasMatch() ? match.captured(1) : QString();
  // Counts the old indentation and marker together, since the new marker brings the indentation
  // along.
  const int replaced = match.hasMatch() ? int(match.capturedEnd(0)) : 0;
  const QString marker = indentation + (numbered ? QStringLiteral("1. ") : QStringLiteral("- "));
  const QString next = marker + text.mid(replaced);
  // The caret shifts by the difference in marker length: "12. x" with the caret at 5 becomes "- x"
  // with 5 + 2 - 4 = 3. A caret inside the old marker can come out negative and is clamped to 0.
  return {markdown_edits::_collapsedSelection(next, caretBase + int(marker.size()) - replaced), next};
}

std::optional<ListContinuationResult> buildListContinuationEdit(int caretOffset, const QString& text) {
  if (caretOffset <= 0 || caretOffset > text.size() || text.at(caretOffset - 1) != u'\n') return std::nullopt;
  // A break at index 0 is handled apart below, because lastIndexOf takes a start of -1 as the last
  // character.
  const int newline = caretOffset - 1;
  // The line before the new line break.
  const int lineStart = newline == 0 ? 0 : int(text.lastIndexOf(u'\n', newline - 1)) + 1;
  const QString line = text.mid(lineStart, newline - lineStart);

  if (emptyBulletedItem().match(line).hasMatch() || emptyNumberedItem().match(line).hasMatch()) {
    // An empty item ends the list: its marker goes, its line break stays.
    QString next = text;
    next.remove(lineStart, newline - lineStart);
    // The caret goes behind the kept line break: "- a\n- \n" with the caret at 7 becomes "- a\n\n"
    // with the caret at 5.
    return ListContinuationResult{lineStart + 1, next};
  }

  QString marker;
  if (const auto bullet = bulletedItem().match(line); bullet.hasMatch()) {
    // The indentation is kept, but a "*" item is continued with "-".
    marker = bullet.captured(1) + QStringLiteral("- ");
  } else if (const auto number = numberedItem().match(line); number.hasMatch()) {
    bool ok = false;
    const qlonglong value = number.captured(2).toLongLong(&ok);
    // Checked before the addition below, which would overflow at the largest value.
    if (!ok || value == std::numeric_limits<qlonglong>::max()) return std::nullopt;
    marker = number.captured(1) + QString::number(value + 1) + QStringLiteral(". ");
  } else {
    return std::nullopt;
  }
  QString next = text;
  next.insert(caretOffset, marker);
  return ListContinuationResult{caretOffset + int(marker.size()), next};
}
