// Tables: their rows and cells, and how wide each column is drawn.

#include "core/widgets/message/html/message_html_builder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

// Each cell is read by a builder of its own, so its text never mixes with this builder's run_ or
// out_. Each td or th counts as one column.
void Builder::table(const GumboNode* node, int depth) {
  // Text gathered before the table becomes a block of its own first; otherwise it would come out
  // after the table.
  flush();
  Block block;
  block.kind = BlockKind::table;
  // Rows in document order, each with its cells and whether it sits in the thead.
  std::vector<std::pair<const GumboNode*, int>> stack{{node, 0}};
  std::vector<const GumboNode*> ordered;
  while (!stack.empty()) {
    auto [current, level] = stack.back();
    stack.pop_back();
    if (current->type != GUMBO_NODE_ELEMENT || level > kMaxDepth) continue;
    if (current != node && current->v.element.tag == GUMBO_TAG_TABLE) continue;  // a nested table's rows are its own
    if (current->v.element.tag == GUMBO_TAG_TR) {
      ordered.push_back(current);
      continue;
    }
    const GumboVector& children = current->v.element.children;
    // Pushed last to first because the stack hands back the newest: for rows A and B the pushes
    // are B, A, so A is popped first and document order holds.
    for (unsigned i = children.length; i > 0; --i) {
      stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), level + 1});
    }
  }
  for (const GumboNode* row : ordered) {
    QList<TableCell> cells;
    const GumboVector& children = row->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* cell = static_cast<const GumboNode*>(children.data[i]);
      if (cell->type != GUMBO_NODE_ELEMENT) continue;
      if (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH) continue;
      Builder inner(baseUrl_, false, locale_);
      QString rich = inner.inlineOf(cell, depth + 2);
      if (rich.size() > kCellChars) {
        // Cut at the last whole piece that fits.
        const qsizetype cut = rich.lastIndexOf(QStringLiteral("<br>"), kCellChars);
        if (cut > 0) rich = rich.left(cut) + QStringLiteral("<br>…");
      }
      cells.append(TableCell{rich});
    }
    // A row without cells is skipped before anything is appended, so rows and headerRows keep the
    // same length and share an index.
    if (cells.isEmpty()) continue;
    const GumboNode* parent = row->parent;
    // Only a direct thead parent makes a header row; th cells in a tbody do not.
    const bool header = parent && parent->type == GUMBO_NODE_ELEMENT && parent->v.element.tag == GUMBO_TAG_THEAD;
    block.columns = std::max(block.columns, int(cells.size()));
    block.rows.append(cells);
    block.headerRows.append(header);
  }
  if (block.rows.isEmpty()) return;
  for (auto& cells : block.rows) {
    while (cells.size() < block.columns) cells.append(TableCell{});
  }
  out_.append(std::move(block));
}

}  // namespace message_html::detail

namespace message_html {

namespace {

// The plain text of our rich text, by lines, each a list of runs with whether it
// is set as code.
struct Run {
  QString text;
  bool code = false;
};
// A run ends at a br and where code starts or stops; other tags are dropped without ending it. The
// list starts with one empty line, so lines.last() is valid from the outset and empty input yields
// that single line.
QList<QList<Run>> plainLines(const QString& rich) {
  QList<QList<Run>> lines(1);
  QString current;
  bool code = false;
  auto close = [&] {
    if (!current.isEmpty()) lines.last().append(Run{current, code});
    current.clear();
  };
  for (qsizetype i = 0; i < rich.size(); ++i) {
    const QChar c = rich[i];
    if (c == QLatin1Char('<')) {
      const qsizetype end = rich.indexOf(QLatin1Char('>'), i);
      if (end < 0) break;
      const QStringView tag = QStringView(rich).mid(i + 1, end - i - 1);
      if (tag.startsWith(u"br")) {
        close();
        lines.append(QList<Run>());
      } else if (tag.startsWith(u"code") || tag.startsWith(u"/code")) {
        // The run is closed before the flag changes, so the text gathered so far keeps the setting
        // it was read under.
        close();
        code = !tag.startsWith(u'/');
      }
      i = end;
    } else if (c == QLatin1Char('&')) {
      const qsizetype end = rich.indexOf(QLatin1Char(';'), i);
      // An ampersand with no semicolon within the next ten characters is taken as plain text.
      if (end < 0 || end - i > 10) {
        current += c;
        continue;
      }
      const QStringView name = QStringView(rich).mid(i + 1, end - i - 1);
      if (name == u"amp") current += QLatin1Char('&');
      else if (name == u"lt") current += QLatin1Char('<');
      else if (name == u"gt") current += QLatin1Char('>');
      else if (name == u"quot") current += QLatin1Char('"');
      else if (name.startsWith(u'#')) {
        bool ok = false;
        const uint point = name.mid(1).toUInt(&ok);
        if (ok && point <= 0x10FFFF) {
          const char32_t value = point;
          current += QString::fromUcs4(&value, 1);
        }
      }
      i = end;
    } else {
      current += c;
    }
  }
  close();
  return lines;
}

}  // namespace

// For each column, least holds its widest single word and most its widest line, both rounded up
// and then padded. With padding 16, a cell whose longest word measures 41 and whose line measures
// 75.5 gives 57 and 92. The minimum is compared after padding is added, so it stands for the whole
// column width.
ColumnWidths measureColumns(const Block& table, const TextMeasure& measure, double padding, double minimum) {
  ColumnWidths widths;
  widths.least.fill(minimum, table.columns);
  widths.most.fill(minimum, table.columns);
  for (qsizetype r = 0; r < table.rows.size(); ++r) {
    const bool header = table.headerRows.value(r);
    const auto& cells = table.rows[r];
    for (qsizetype c = 0; c < cells.size() && c < table.columns; ++c) {
      double least = 0;
      double most = 0;
      for (const QList<Run>& line : plainLines(cells[c].text)) {
        double width = 0;
        for (const Run& run : line) {
          width += measure(run.text, header, run.code);
          for (const QStringView word : QStringView(run.text).split(u' ', Qt::SkipEmptyParts)) {
            least = std::max(least, measure(word.toString(), header, run.code));
          }
        }
        most = std::max(most, width);
      }
      widths.least[c] = std::max(widths.least[c], std::ceil(least) + padding);
      widths.most[c] = std::max(widths.most[c], std::ceil(most) + padding);
    }
  }
  return widths;
}

// Full widths are used when they all fit. When even the least widths do not, those are used and
// the total may exceed available. In between, every column gets the same share of its own spare
// width: least 50 and 100, most 100 and 300, available 250 give (250 - 150) / (400 - 150) = 0.4,
// so 70 and 180.
QList<double> fitColumns(const ColumnWidths& widths, double available) {
  double least = 0;
  double most = 0;
  for (qsizetype c = 0; c < widths.most.size(); ++c) {
    least += widths.least[c];
    most += std::max(widths.most[c], widths.least[c]);
  }
  QList<double> out;
  out.reserve(widths.most.size());
  for (qsizetype c = 0; c < widths.most.size(); ++c) {
    const double low = widths.least[c];
    const double high = std::max(widths.most[c], low);
    if (most <= available) out.append(high);
    else if (least >= available || most <= least) out.append(low);
    else out.append(std::floor(low + (high - low) * (available - least) / (most - least)));
  }
  return out;
}

}  // namespace message_html
