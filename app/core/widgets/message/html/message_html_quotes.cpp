// Quotes and spoilers, and how deep and how long a quote is drawn.

#include "core/widgets/message/html/message_html_builder.h"

#include <algorithm>

#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

// Builds quote and spoiler blocks from parsed nodes, and reshapes finished blocks so that quotes
// are neither too deep nor too long. The Builder methods call flush() first, then run a fresh
// Builder over the content and append the result to out_, so the content's state stays apart from
// the outer builder's. capNesting changes a block tree in place, while splitQuotes returns a new
// list in which a quote costing more than the step is replaced by pieces from quotePieces, marked
// as joining each other.
void Builder::quote(const GumboNode* node, int depth) {
  flush();
  Builder inner(baseUrl_, allowTable_, locale_);
  inner.listDepth_ = 0;
  if (node->v.element.tag == GUMBO_TAG_PRE) {
    QString quoted = wholeText(node);
    // One line end is dropped, no more: "a\n\n" keeps "a\n".
    if (quoted.endsWith(QLatin1Char('\n'))) quoted.chop(1);
    // Set by hand because the inner builder is given the text and never enters the PRE element
    // itself.
    inner.preDepth_ = 1;
    inner.appendText(quoted);
  } else {
    inner.walkChildren(node, depth);
  }
  Block block;
  block.kind = BlockKind::quote;
  block.children = inner.take();
  // A quote without blocks leaves nothing behind, unlike a spoiler, which is appended even when
  // empty.
  if (!block.children.isEmpty()) out_.append(std::move(block));
}

void Builder::spoilerHeader(const GumboNode* node, int depth) {
  flush();
  Block block;
  block.kind = BlockKind::spoilerHeader;
  Builder inner(baseUrl_, false, locale_);
  // The header is kept to one line, so line breaks in it become spaces.
  block.text = inner.inlineOf(node, depth).replace(QStringLiteral("<br>"), QStringLiteral(" "));
  out_.append(block);
}

void Builder::spoiler(const GumboNode* node, int depth) {
  flush();
  Block block;
  block.kind = BlockKind::spoiler;
  Builder inner(baseUrl_, allowTable_, locale_);
  inner.walkChildren(node, depth);
  block.children = inner.take();
  out_.append(std::move(block));
}

}  // namespace message_html::detail

namespace message_html {

// Quotes and spoilers count alike as levels. With depth 2, a quote in a quote in a quote loses its
// innermost frame, and its blocks move into the second. The recursion goes no deeper than `depth`.
void capNesting(Blocks& blocks, int depth) {
  for (Block& block : blocks) {
    if (block.kind != BlockKind::quote && block.kind != BlockKind::spoiler) continue;
    if (depth > 1) {
      capNesting(block.children, depth - 1);
      continue;
    }
    // The deepest level drawn: quotes in it give up their blocks, in order.
    Blocks flat;
    QList<std::pair<const Blocks*, qsizetype>> stack{{&block.children, 0}};
    while (!stack.isEmpty()) {
      auto& [list, at] = stack.last();
      if (at == list->size()) {
        stack.removeLast();
        continue;
      }
      // The index moves on before anything is appended, since an append may move the entries that
      // `list` and `at` refer to. After a nested quote ends, its parent resumes at the block
      // behind it.
      const Block& child = (*list)[at++];
      if (child.kind == BlockKind::quote) {
        stack.append({&child.children, 0});
      } else if (child.kind == BlockKind::spoiler) {
        // A spoiler keeps its place and hides what it holds, nested no deeper.
        Block spoiler = child;
        spoiler.children.clear();
        QList<std::pair<const Blocks*, qsizetype>> inner{{&child.children, 0}};
        while (!inner.isEmpty()) {
          auto& [innerList, innerAt] = inner.last();
          if (innerAt == innerList->size()) {
            inner.removeLast();
            continue;
          }
          const Block& nested = (*innerList)[innerAt++];
          // Inner spoilers are opened up as well: what they held stays hidden by this one.
          if (nested.kind == BlockKind::quote || nested.kind == BlockKind::spoiler) inner.append({&nested.children, 0});
          else spoiler.children.append(nested);
        }
        flat.append(std::move(spoiler));
      } else {
        flat.append(child);
      }
    }
    // Assigned only after the walk, because the stack points into block.children until then.
    block.children = std::move(flat);
  }
}

namespace {

// Fills pieces up to `step`, counting 1 for the piece itself. With a step of 4 and four children
// of cost 1, the first piece takes three and the second takes one.
QList<Block> quotePieces(const Block& quote, int step) {
  QList<Block> pieces;
  Block piece = quote;
  piece.children.clear();
  int spent = 1;
  auto flush = [&] {
    pieces.append(piece);
    piece.children.clear();
    spent = 1;
  };
  for (const Block& child : quote.children) {
    const int cost = blockCost(child);
    // A child that is no quote goes into an empty piece even when it is too tall, as it cannot be
    // divided here.
    if (spent + cost <= step || (piece.children.isEmpty() && child.kind != BlockKind::quote)) {
      piece.children.append(child);
      spent += cost;
      continue;
    }
    if (child.kind != BlockKind::quote) {
      flush();
      piece.children.append(child);
      spent += cost;
      continue;
    }
    // A quote in the quote: its pieces, each in a piece of this one.
    if (!piece.children.isEmpty()) flush();
    // The inner budget is one less, for the frame around it. The floor of 2 leaves room for an
    // inner piece and one child of cost 1.
    const QList<Block> inner = quotePieces(child, std::max(2, step - 1));
    for (qsizetype i = 0; i < inner.size(); ++i) {
      piece.children.append(inner[i]);
      spent += blockCost(inner[i]);
      // The last inner piece leaves the outer one open, so following blocks can still share it.
      if (i + 1 < inner.size()) flush();
    }
  }
  // A quote without children still yields one piece.
  if (!piece.children.isEmpty() || pieces.isEmpty()) pieces.append(piece);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Overwrites the flags copied from the quote. Of three pieces, the first joins below, the
    // second on both sides, the third above.
    pieces[i].joinsAbove = i > 0;
    pieces[i].joinsBelow = i + 1 < pieces.size();
  }
  return pieces;
}

}  // namespace

// Looks at the top level of the list alone; a quote held by a spoiler is passed on uncut.
Blocks splitQuotes(const Blocks& blocks, int step) {
  Blocks out;
  out.reserve(blocks.size());
  for (const Block& block : blocks) {
    if (block.kind == BlockKind::quote && blockCost(block) > step) out.append(quotePieces(block, step));
    else out.append(block);
  }
  return out;
}

}  // namespace message_html
