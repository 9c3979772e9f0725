// Formulas: the MathML the server keeps beside its rendering, as rich text.

#include "core/widgets/message/html/message_html_builder.h"

#include <vector>

#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

// A formula: its MathML (which the server keeps beside the rendering) as rich text
// with super- and subscripts in the KaTeX fonts; its TeX source when that gives
// nothing, and as the accessible text.
void Builder::math(const GumboNode* node, bool display) {
  QString tex;
  const GumboNode* mathml = nullptr;
  // Children go on the stack in reverse, so nodes come off in document order: the first math
  // element wins, and the first annotation that holds text. An empty annotation leaves tex empty,
  // so a later one can still fill it.
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* current = stack.back();
    stack.pop_back();
    if (current->type != GUMBO_NODE_ELEMENT) continue;
    const QString name = tagName(current->v.element);
    if (name == u"annotation" && tex.isEmpty()) tex = wholeText(current).trimmed();
    if (name == u"math" && !mathml) mathml = current;
    const GumboVector& children = current->v.element.children;
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  // Without an annotation, all the text under the node stands in for the source.
  if (tex.isEmpty()) tex = wholeText(node).trimmed();
  const QString formula = mathml ? mathRich(mathml, 0) : QString();
  // A missing math element gives an empty formula, so this one test covers both "no MathML" and
  // "MathML that draws nothing".
  if (!hasVisibleContent(formula)) {
    if (display) {
      // Flushed before the append, so that whatever it puts out lands ahead of the formula's
      // block.
      flush();
      Block block;
      block.kind = BlockKind::code;
      block.text = tex;
      out_.append(block);
    } else {
      inlineCode(tex);
    }
    return;
  }
  const QString rich = QStringLiteral("<span style=\"font-family:'KaTeX_Main'\">") + formula + QStringLiteral("</span>");
  if (display) {
    flush();
    Block block;
    block.kind = BlockKind::paragraph;
    block.text = QStringLiteral("<p align=\"center\">") + rich + QStringLiteral("</p>");
    block.label = tex;
    block.formula = true;
    out_.append(block);
  } else {
    run_ += rich;
    // The pair holds the very string added to run_, so the TeX source stays tied to that piece of
    // the run.
    runMaths_.emplace_back(rich, tex);
  }
}

// MathML as rich text; deep nesting is read as its text.
QString Builder::mathRich(const GumboNode* node, int depth) {
  // Text is escaped here, at the leaves; the callers up the tree only put tags around it and must
  // not escape it again.
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) return text(node->v.text.text).toHtmlEscaped();
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  // wholeText walks with its own stack, so the recursion ends here however deep the formula goes.
  if (depth > 32) return wholeText(node).toHtmlEscaped();
  const QString name = tagName(node->v.element);
  // The annotation holds the source, which would otherwise be drawn beside the formula.
  if (name == u"annotation" || name == u"annotation-xml") return {};
  // parts and operators grow together and share their indexes. Comments and whitespace nodes are
  // skipped, so that index 0 is the base and index 1 the script, whatever blanks stand between
  // them.
  QStringList parts;
  QList<bool> operators;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEXT) continue;
    parts.append(mathRich(child, depth + 1));
    operators.append(child->type == GUMBO_NODE_ELEMENT && tagName(child->v.element) == u"mo");
  }
  // value() gives an empty string past the end, so an element with too few operands loses that
  // piece instead of reading out of range.
  auto part = [&](int i) { return parts.value(i); };
  // Keeps a longer operand together once it stands on one line: 1 over 2 gives "1/2", 12 over 5
  // gives "(12)/5".
  auto grouped = [&](int i) {
    const QString value = part(i);
    return collapseSpaces(value).size() > 1 && !value.startsWith(QLatin1Char('(')) ? QLatin1Char('(') + value + QLatin1Char(')')
                                                                                    : value;
  };
  if (name == u"mi") {
    const QString value = parts.join(QString());
    const bool upright = attribute(node->v.element, "mathvariant").value_or(QString()) == u"normal";
    // A lone letter is a variable and goes italic; a longer name such as "sin" stays upright.
    return value.size() == 1 && !upright ? QStringLiteral("<i>") + value + QStringLiteral("</i>") : value;
  }
  if (name == u"mo") {
    const QString value = parts.join(QString());
    static const QString tight = QStringLiteral("()[]{}|,.;:!′'⟨⟩");
    const bool fence = attribute(node->v.element, "fence").value_or(QString()) == u"true" ||
                       attribute(node->v.element, "separator").value_or(QString()) == u"true";
    // The length test is needed because contains() looks for a substring, which a run of several
    // brackets could match.
    if (fence || (value.size() == 1 && tight.contains(value))) return value;
    return QLatin1Char(' ') + value + QLatin1Char(' ');
  }
  if (name == u"msup") return part(0) + QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>");
  if (name == u"msub") return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub>");
  // The operands come as base, lower, upper; limits under and over a sum are drawn as its sub- and
  // superscript.
  if (name == u"msubsup" || name == u"munderover") {
    return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub><sup>") + part(2) +
           QStringLiteral("</sup>");
  }
  if (name == u"mover") return part(0) + QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>");
  if (name == u"munder") return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub>");
  if (name == u"mfrac") return grouped(0) + QStringLiteral("/") + grouped(1);
  if (name == u"msqrt") return QStringLiteral("√(") + parts.join(QString()) + QLatin1Char(')');
  // The base comes first in MathML and the index second, but the index is written first: 8 with
  // index 3 gives a raised 3, then "√8".
  if (name == u"mroot") return QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>√") + grouped(0);
  if (name == u"mspace") return QStringLiteral(" ");
  if (name == u"mtr") return parts.join(QStringLiteral("  ")) + QStringLiteral("<br>");
  // An operator first or after another one that opens nothing is a sign: "−b", "= −b".
  static const QString closing = QStringLiteral(")]}|⟩");
  // In "a = − b" the minus follows "=", so its spaces go and "a = −b" remains. In "(a) − b" it
  // follows a closing bracket and keeps them. The isEmpty() test guards back().
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString before = i > 0 ? parts[i - 1].trimmed() : QString();
    if (operators[i] && (i == 0 || (operators[i - 1] && !before.isEmpty() && !closing.contains(before.back())))) {
      parts[i] = parts[i].trimmed();
    }
  }
  return parts.join(QString());
}

}  // namespace message_html::detail
