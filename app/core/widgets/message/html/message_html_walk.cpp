// The walk over a message's elements: which reader each element goes to, and the
// runs of rich text it gathers into paragraphs.

#include "core/widgets/message/html/message_html_builder.h"

#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

// The last run is still in run_ until it is flushed, so without this the end of the message would
// be missing. The blocks are moved out, which leaves the builder spent.
Blocks Builder::take() {
  flush();
  return std::move(out_);
}

// The inner content of a node as one rich text run (table cells).
QString Builder::inlineOf(const GumboNode* node, int depth) {
  // Every block in out_ is joined and then cleared, including any that were there before the call,
  // so this belongs on a builder that holds nothing else.
  walkChildren(node, depth);
  flush();
  QStringList parts;
  for (const Block& block : out_) {
    // Code blocks hold plain text and must be escaped to join the rich text of the others. Blocks
    // without text, such as a divider, add no line.
    if (!block.text.isEmpty()) parts.append(block.kind == BlockKind::code ? block.text.toHtmlEscaped() : block.text);
  }
  out_.clear();
  return parts.join(QStringLiteral("<br>"));
}

// Text goes straight to the current run. An element passes the depth limit, the dropped tags and
// the element rules before its tag decides, and block elements flush around their children while
// inline ones only add to run_.
void Builder::walk(const GumboNode* node, int depth) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      appendText(text(node->v.text.text));
      return;
    case GUMBO_NODE_DOCUMENT:
      walkChildren(node, depth);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      break;
    default:
      return;
  }
  // The recursion stops here, which bounds the call stack; the deeper text is still kept, without
  // its formatting.
  if (depth >= kMaxDepth) {
    appendText(wholeText(node));
    return;
  }
  const GumboElement& element = node->v.element;
  const GumboTag tag = element.tag;
  if (isDropped(tag)) return;
  const QStringList classes = classesOf(element);
  // The rules come before the switch because a class or an address can outweigh the tag: a span
  // with the class emoji would otherwise be read as an ordinary span.
  if (applyRules(node, depth, classes)) return;
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
      // A page's embed (title, description) is framed like a quote.
      if (classes.contains(QStringLiteral("quote")) || classes.contains(QStringLiteral("language-quote")) ||
          classes.contains(QStringLiteral("message_embed"))) {
        quote(node, depth);
        return;
      }
      // The first flush ends loose text that came before the element, the second ends the
      // element's own. For "a", a div with "b", then "c", this gives three separate blocks.
      flush();
      walkChildren(node, depth);
      flush();
      return;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      flush();
      walkChildren(node, depth);
      // Relies on the heading tags being consecutive in Gumbo's enum: H3 is H1 + 2, so its level
      // is 3.
      flush(BlockKind::heading, int(tag - GUMBO_TAG_H1) + 1);
      return;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      list(node, depth, tag == GUMBO_TAG_OL);
      return;
    case GUMBO_TAG_LI:
      flush();
      walkChildren(node, depth);
      // An empty item still gives a block with its bullet, since flush drops empty bodies of other
      // kinds only.
      flush(BlockKind::listItem, listDepth_, QStringLiteral("•"));
      return;
    case GUMBO_TAG_PRE:
      preformatted(node, depth);
      return;
    case GUMBO_TAG_BLOCKQUOTE:
      quote(node, depth);
      return;
    case GUMBO_TAG_HR: {
      flush();
      Block block;
      block.kind = BlockKind::divider;
      out_.append(block);
      return;
    }
    // Reached only when allowTable_ is false, as applyRules takes the table otherwise.
    case GUMBO_TAG_TABLE:  // a table inside a table cell: its cells as lines
      flush();
      walkChildren(node, depth);
      flush();
      return;
    case GUMBO_TAG_TR:
      flush();
      walkChildren(node, depth);
      flush();
      return;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      walkChildren(node, depth);
      // Keeps neighbouring cells apart, so "a" and "b" read "a b" and not "ab"; flush trims the
      // blank after the last one.
      appendText(QStringLiteral(" "));
      return;
    case GUMBO_TAG_BR:
      // Added to run_ directly, because appendText would escape the tag into visible text.
      run_ += QStringLiteral("<br>");
      return;
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
      wrap(node, depth, QStringLiteral("<b>"), QStringLiteral("</b>"));
      return;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
      wrap(node, depth, QStringLiteral("<i>"), QStringLiteral("</i>"));
      return;
    case GUMBO_TAG_S:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_STRIKE:
      wrap(node, depth, QStringLiteral("<s>"), QStringLiteral("</s>"));
      return;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
      wrap(node, depth, QStringLiteral("<u>"), QStringLiteral("</u>"));
      return;
    case GUMBO_TAG_SUB:
      wrap(node, depth, QStringLiteral("<sub>"), QStringLiteral("</sub>"));
      return;
    case GUMBO_TAG_SUP:
      wrap(node, depth, QStringLiteral("<sup>"), QStringLiteral("</sup>"));
      return;
    case GUMBO_TAG_CODE:
      inlineCode(wholeText(node));
      return;
    case GUMBO_TAG_A:
      link(node, depth);
      return;
    case GUMBO_TAG_TIME:
      time(node);
      return;
    case GUMBO_TAG_IMG: {
      // Images that are not uploads show their description only.
      const QString alt = attribute(element, "alt").value_or(QString()).trimmed();
      if (!alt.isEmpty()) appendText(alt);
      return;
    }
    case GUMBO_TAG_SPAN:
      // KaTeX normally writes a formula twice, as MathML and as HTML, so walking the children
      // would repeat its text. A display formula holds an inner katex span, which is not visited
      // once the outer one is handled.
      if (classes.contains(QStringLiteral("katex-display")) || classes.contains(QStringLiteral("katex"))) {
        math(node, classes.contains(QStringLiteral("katex-display")));
        return;
      }
      walkChildren(node, depth);
      return;
    default:
      walkChildren(node, depth);
      return;
  }
}

// Gumbo keeps the children of a document and of an element in different union members, so the node
// type must be checked before either is read. Callers pass the node's own depth; the step down is
// added here.
void Builder::walkChildren(const GumboNode* node, int depth) {
  const GumboVector& list = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < list.length; ++i) walk(static_cast<const GumboNode*>(list.data[i]), depth + 1);
}

void Builder::appendText(const QString& value) {
  if (value.isEmpty()) return;
  // Inside preformatted text blanks are kept as they are, and line breaks become br tags because
  // rich text would otherwise fold them.
  if (preDepth_ > 0) {
    run_ += value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return;
  }
  QString collapsed = collapseSpaces(value);
  // No blank at the start of a run, and never two in a row.
  if (collapsed.startsWith(QLatin1Char(' ')) && (run_.isEmpty() || run_.endsWith(QLatin1Char(' ')) ||
                                                 run_.endsWith(QStringLiteral("<br>")))) {
    collapsed.remove(0, 1);
  }
  qsizetype from = 0;
  // With a limit of 10, "hello wonderful" is cut at the blank at 5: "hello" ends one block and "
  // wonderful", exactly 10 long, is left for the next.
  while (collapsed.size() - from > kRunChars) {
    // Long text is cut at a blank where there is one.
    qsizetype cut = collapsed.lastIndexOf(QLatin1Char(' '), from + kRunChars);
    // No blank was found past the start of this piece, so it is cut at full length. This also
    // guarantees that from moves forward, as the blank left by the previous cut sits at from
    // itself.
    if (cut <= from) cut = from + kRunChars;
    // A cut after a high surrogate would break one character into two invalid halves, so it moves
    // back by one.
    if (cut > from && cut < collapsed.size() && collapsed[cut - 1].isHighSurrogate()) --cut;
    // Each piece is escaped after the cut, so an entity such as &amp; is never split in the
    // middle.
    run_ += QStringView(collapsed).mid(from, cut - from).toString().toHtmlEscaped();
    splitRun();
    from = cut;
  }
  run_ += QStringView(collapsed).mid(from).toString().toHtmlEscaped();
  // Many short texts can fill a run together, and escaping makes it longer, so the run itself is
  // checked as well.
  if (run_.size() > kRunChars) splitRun();
}

// Ends the paragraph so far and goes on in a new one, with the open inline
// elements closed and opened again.
void Builder::splitRun() {
  // Closed from the innermost outwards: with b and then i open, the i ends first. They are
  // reopened in the opposite order after the flush.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) run_ += it->second;
  flush();
  for (const auto& [open, close] : open_) run_ += open;
  ++splits_;
}

void Builder::flush(BlockKind kind, int level, const QString& marker) {
  QString body = run_.trimmed();
  while (body.endsWith(QStringLiteral("<br>"))) body.chop(4);
  run_.clear();
  // Taken before the empty check so that the formulas of a dropped run are cleared too and cannot
  // reach the next block.
  QString label = takeMathLabel(body);
  if (!hasVisibleContent(body) && kind != BlockKind::listItem) return;
  Block block;
  block.kind = kind;
  block.text = body;
  block.level = level;
  block.marker = marker;
  block.label = std::move(label);
  out_.append(std::move(block));
}

// Text with formulas reads with their TeX in their place; "" without formulas.
QString Builder::takeMathLabel(const QString& body) {
  const auto maths = std::exchange(runMaths_, {});
  if (maths.empty()) return {};
  QString spoken = body;
  for (const auto& [rich, tex] : maths) {
    const qsizetype at = spoken.indexOf(rich);
    // Only the first match is replaced, so a formula that occurs twice has each entry in maths
    // replace one occurrence. The TeX is escaped because the text around it is still rich text.
    if (at >= 0) spoken.replace(at, rich.size(), tex.toHtmlEscaped());
  }
  return readableRun(spoken);
}

void Builder::wrap(const GumboNode* node, int depth, const QString& open, const QString& close) {
  run_ += open;
  // The element stays in open_ while its children are walked, since a long text among them may
  // call splitRun, which closes and reopens what is listed here.
  open_.emplace_back(open, close);
  walkChildren(node, depth);
  open_.pop_back();
  run_ += close;
}

// The element rules, in order; true when one applied.
bool Builder::applyRules(const GumboNode* node, int depth) {
  return applyRules(node, depth, classesOf(node->v.element));
}

// The first matching rule wins and the rest are not tried, so their order decides for an element
// that fits several.
bool Builder::applyRules(const GumboNode* node, int depth, const QStringList& classes) {
  const GumboElement& element = node->v.element;
  if (allowTable_ && element.tag == GUMBO_TAG_TABLE) {
    table(node, depth);
    return true;
  }
  if (isUploadedImage(element, baseUrl_)) {
    image(node);
    return true;
  }
  // A link to an upload of the organization's own origin is a file or a video; one
  // to "/user_uploads/" of another host is an ordinary link.
  if (const auto href = attribute(element, "href"); href && !attribute(element, "title") && isOwnUpload(*href, baseUrl_)) {
    upload(node);
    return true;
  }
  if (classes.contains(QStringLiteral("emoji"))) {
    emoji(node, classes);
    return true;
  }
  if (classes.contains(QStringLiteral("user-mention"))) {
    mention(node, classes);
    return true;
  }
  if (classes.contains(QStringLiteral("spoiler-header"))) {
    spoilerHeader(node, depth);
    return true;
  }
  if (classes.contains(QStringLiteral("spoiler-content"))) {
    spoiler(node, depth);
    return true;
  }
  if (classes.contains(QStringLiteral("user-group-mention"))) {
    mention(node, classes);
    return true;
  }
  if (element.tag == GUMBO_TAG_DIV &&
      (classes.contains(QStringLiteral("message_inline_image")) || classes.contains(QStringLiteral("youtube-video")) ||
       classes.contains(QStringLiteral("embed-video"))) &&
      !hasUploadedImageInside(node, baseUrl_) && previewImage(node, classes)) {
    return true;
  }
  return false;
}

}  // namespace message_html::detail
