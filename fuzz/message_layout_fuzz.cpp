// The table and block layout model: any HTML read into blocks, cut to budgets of
// views, nested quotes capped and large ones cut into pieces, and table columns
// measured and fitted; the invariants hold. The first two
// bytes pick the budget and the width given; "*N" on a line of its own repeats the rest.

#include "core/widgets/message/html/message_html_blocks.h"
#include "fuzz_support.h"

#include <cstdlib>

namespace {

QString plain(const message_html::Blocks& blocks) {
  QString out;
  for (const auto& block : blocks) {
    out += block.text;
    for (const auto& cells : block.rows)
      for (const auto& cell : cells) out += cell.text;
    out += plain(block.children);
  }
  return out;
}

int depth(const message_html::Blocks& blocks) {
  int deepest = 0;
  for (const auto& block : blocks) deepest = std::max(deepest, block.children.isEmpty() ? 0 : 1 + depth(block.children));
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int budget = 1 + data[0] * 4;
  const double available = data[1] * 8.0;
  const QString html = fuzzRepeated(fuzzText(data + 2, size - 2));
  const message_html::Blocks blocks = message_html::buildBlocks(html, QStringLiteral("https://chat.example.test"));
  bool truncated = false;
  const message_html::Blocks shown = message_html::limitBlocks(blocks, budget, &truncated);
  if (shown.size() > blocks.size()) std::abort();
  if (!truncated && shown.size() != blocks.size()) std::abort();
  message_html::Blocks capped = shown;
  message_html::capNesting(capped, message_html::kMaxNesting);
  if (plain(capped) != plain(shown) || depth(capped) > message_html::kMaxNesting + 1) std::abort();
  const message_html::Blocks pieces = message_html::splitQuotes(capped, 16);
  if (plain(pieces) != plain(capped)) std::abort();
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (pieces[i].joinsAbove != (i > 0 && pieces[i - 1].joinsBelow)) std::abort();
  }
  for (const auto& block : shown) {
    if (block.kind != message_html::BlockKind::table) continue;
    for (const auto& cells : block.rows) {
      if (cells.size() != block.columns) std::abort();
    }
    const auto widths = message_html::measureColumns(
        block, [](const QString& text, bool header, bool code) { return text.size() * (code ? 9.0 : header ? 8.0 : 7.0); },
        24, 80);
    if (widths.least.size() != block.columns || widths.most.size() != block.columns) std::abort();
    const auto fitted = message_html::fitColumns(widths, available);
    for (qsizetype c = 0; c < fitted.size(); ++c) {
      if (fitted[c] < widths.least[c] || fitted[c] > std::max(widths.most[c], widths.least[c])) std::abort();
    }
  }
  return 0;
}
