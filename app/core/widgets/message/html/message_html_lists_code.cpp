// Lists and code blocks (with the server's highlighting).

#include "core/widgets/message/html/message_html_builder.h"

#include <algorithm>
#include <vector>

#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

void Builder::list(const GumboNode* node, int depth, bool ordered) {
  flush();
  int number = 1;
  if (ordered) {
    bool ok = false;
    const int start = attribute(node->v.element, "start").value_or(QString()).toInt(&ok);
    if (ok && start > -100000 && start < 100000) number = start;
  }
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_LI && depth + 1 < kMaxDepth) {
      flush();
      walkItem(child, depth + 1, ordered ? QString::number(number++) + QLatin1Char('.') : QStringLiteral("•"));
    } else {
      walk(child, depth + 1);
    }
  }
  flush();
}

// A list item: its text becomes the item (the marker on its first line); nested
// lists go one level deeper.
void Builder::walkItem(const GumboNode* item, int depth, const QString& marker) {
  bool emitted = false;
  const GumboVector& children = item->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    const bool element = child->type == GUMBO_NODE_ELEMENT;
    if (element && (child->v.element.tag == GUMBO_TAG_UL || child->v.element.tag == GUMBO_TAG_OL)) {
      emitItem(marker, emitted);
      ++listDepth_;
      walk(child, depth + 1);
      --listDepth_;
    } else if (element && child->v.element.tag == GUMBO_TAG_P && !applyRules(child, depth + 1)) {
      walkChildren(child, depth + 1);
      run_ += QStringLiteral("<br>");
    } else if (!(element && child->v.element.tag == GUMBO_TAG_P)) {
      walk(child, depth + 1);
    }
  }
  emitItem(marker, emitted);
}

void Builder::emitItem(const QString& marker, bool& emitted) {
  QString body = run_.trimmed();
  while (body.endsWith(QStringLiteral("<br>"))) body.chop(4);
  run_.clear();
  QString label = takeMathLabel(body);
  if (body.isEmpty() && emitted) return;
  Block block;
  block.kind = BlockKind::listItem;
  block.text = body;
  block.label = std::move(label);
  block.level = listDepth_;
  block.marker = emitted ? QString() : marker;
  emitted = true;
  out_.append(std::move(block));
}

void Builder::preformatted(const GumboNode* node, int depth) {
  flush();
  // A quote written as a code block of the quote language.
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_CODE) {
      const QStringList classes = classesOf(child->v.element);
      // A page's embed (title, description) is framed like a quote.
      if (classes.contains(QStringLiteral("quote")) || classes.contains(QStringLiteral("language-quote")) ||
          classes.contains(QStringLiteral("message_embed"))) {
        quote(node, depth);
        return;
      }
    }
  }
  QString code = wholeText(node);
  if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
  Block block;
  block.kind = BlockKind::code;
  block.text = code;
  block.label = highlighted(node);
  out_.append(block);
}

// The server's highlighting of a code block as rich text: its token classes kept on
// spans ("k", "s2", ...) for the view's colours; "" when there is none.
QString Builder::highlighted(const GumboNode* pre) {
  QString out;
  bool any = false;
  // Each entry: a node, or the end of a span (nullptr).
  std::vector<const GumboNode*> stack{pre};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (!node) {
      out += QStringLiteral("</span>");
      continue;
    }
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += text(node->v.text.text).toHtmlEscaped();
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (node->v.element.tag == GUMBO_TAG_BR) out += QLatin1Char('\n');
    QString token;
    if (node->v.element.tag == GUMBO_TAG_SPAN && stack.size() < 64) {
      for (const QString& name : classesOf(node->v.element)) {
        // Token classes are short letters and digits.
        if (name.size() <= 3 && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); })) {
          token = name;
          break;
        }
      }
    }
    if (!token.isEmpty()) {
      any = true;
      out += QStringLiteral("<span class=\"") + token + QStringLiteral("\">");
      stack.push_back(nullptr);
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  if (!any) return {};
  while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
  return out;
}

}  // namespace message_html::detail
