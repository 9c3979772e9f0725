// What a message shows at first: the cost of each block and the blocks that fit a
// budget.

#include "core/widgets/message/html/message_html_blocks.h"

namespace message_html {

namespace {

constexpr int kCharsPerCost = 200;

int textCost(const QString& text) { return int(text.size() / kCharsPerCost); }

int cellsCost(const QList<TableCell>& cells) {
  int cost = 0;
  for (const TableCell& cell : cells) cost += 1 + textCost(cell.text);
  return cost;
}

// Appends what of `block` fits `budget` to `out`; answers the cost taken.
int limitInto(const Block& block, int budget, Blocks& out, bool& truncated) {
  const int whole = blockCost(block);
  if (whole <= budget) {
    out.append(block);
    return whole;
  }
  truncated = true;
  if (budget <= 0) return 0;
  Block cut = block;
  cut.more = true;
  int spent = 1;
  switch (block.kind) {
    case BlockKind::table: {
      cut.rows.clear();
      cut.headerRows.clear();
      // A row wider than the budget: only the columns that fit.
      int columns = 0;
      for (int spentOnRow = 0; columns < block.columns; ++columns) {
        spentOnRow += 1 + textCost(block.rows.value(0).value(columns).text);
        if (spent + spentOnRow > budget && columns > 0) break;
      }
      cut.columns = columns;
      for (qsizetype r = 0; r < block.rows.size(); ++r) {
        const QList<TableCell> cells = block.rows[r].mid(0, columns);
        const int cost = cellsCost(cells);
        if (spent + cost > budget && !cut.rows.isEmpty()) break;
        cut.rows.append(cells);
        cut.headerRows.append(block.headerRows.value(r));
        spent += cost;
      }
      break;
    }
    case BlockKind::quote:
    case BlockKind::spoiler: {
      cut.children.clear();
      for (const Block& child : block.children) {
        if (spent >= budget) break;
        spent += limitInto(child, budget - spent, cut.children, truncated);
      }
      if (cut.children.isEmpty()) return 0;
      break;
    }
    case BlockKind::code: {
      cut.label.clear();
      // Plain text: cut after the last whole line that fits.
      const qsizetype room = qsizetype(budget - 1) * kCharsPerCost;
      const qsizetype line = block.text.lastIndexOf(QLatin1Char('\n'), room);
      cut.text = block.text.left(line > 0 ? line : room);
      spent = budget;
      break;
    }
    default:
      // Our paragraphs are short; the first block of a message is always shown.
      if (!out.isEmpty()) return 0;
      out.append(block);
      return whole;
  }
  out.append(std::move(cut));
  return spent;
}

}  // namespace

int blockCost(const Block& block) {
  switch (block.kind) {
    case BlockKind::table: {
      int cost = 1;
      for (const auto& cells : block.rows) cost += cellsCost(cells);
      return cost;
    }
    case BlockKind::quote:
    case BlockKind::spoiler: {
      int cost = 1;
      for (const Block& child : block.children) cost += blockCost(child);
      return cost;
    }
    case BlockKind::image:
    case BlockKind::video:
      return 2;
    default:
      return 1 + textCost(block.text);
  }
}

Blocks limitBlocks(const Blocks& blocks, int budget, bool* truncated) {
  Blocks out;
  bool cut = false;
  int spent = 0;
  for (const Block& block : blocks) {
    if (spent >= budget) {
      cut = true;
      break;
    }
    spent += limitInto(block, budget - spent, out, cut);
    if (cut) break;
  }
  if (truncated) *truncated = cut;
  return out;
}

}  // namespace message_html
