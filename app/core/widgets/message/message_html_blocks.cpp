#include "core/widgets/message/message_html_blocks.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantList>

#include <gumbo.h>

#include <cctype>
#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "core/utils/conversions.h"
#include "core/utils/utils.h"
#include "core/widgets/message/message_html_limits.h"

namespace message_html {

namespace {

constexpr int kCacheSize = 600;
// A run of text longer than this is drawn as several paragraphs: one text view lays
// out in time proportional to its length, and a view is built only when shown.
constexpr qsizetype kRunChars = 3000;
// A table cell keeps at most this much rich text.
constexpr qsizetype kCellChars = 8000;

const QStringList kImageTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                 QStringLiteral("image/webp")};

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

// Visible content of our rich text: something besides tags and blanks (a picture
// counts).
bool hasVisibleContent(const QString& rich) {
  if (rich.contains(QStringLiteral("<img "))) return true;
  bool inTag = false;
  for (const QChar c : rich) {
    if (c == QLatin1Char('<')) inTag = true;
    else if (c == QLatin1Char('>')) inTag = false;
    else if (!inTag && !c.isSpace()) return true;
  }
  return false;
}

// Our rich text as it reads: tags dropped (an emoji's picture as its name, a line
// break as a blank), entities decoded, the chips' padding gone.
QString readableRun(const QString& rich) {
  QString bare;
  bare.reserve(rich.size());
  for (qsizetype i = 0; i < rich.size(); ++i) {
    if (rich[i] != QLatin1Char('<')) {
      bare += rich[i];
      continue;
    }
    const qsizetype end = rich.indexOf(QLatin1Char('>'), i);
    if (end < 0) break;
    const QStringView tag = QStringView(rich).mid(i + 1, end - i - 1);
    if (tag.startsWith(u"br")) {
      bare += QLatin1Char(' ');
    } else if (tag.startsWith(u"img ")) {
      const qsizetype alt = tag.indexOf(u"alt=\"");
      const qsizetype close = alt < 0 ? -1 : tag.indexOf(QLatin1Char('"'), alt + 5);
      if (close > 0) bare += tag.mid(alt + 5, close - alt - 5);
    }
    i = end;
  }
  QString out;
  out.reserve(bare.size());
  for (qsizetype i = 0; i < bare.size(); ++i) {
    const qsizetype end = bare[i] == QLatin1Char('&') ? bare.indexOf(QLatin1Char(';'), i) : -1;
    if (end < 0 || end - i > 10) {
      out += bare[i];
      continue;
    }
    const QStringView name = QStringView(bare).mid(i + 1, end - i - 1);
    bool ok = false;
    const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.startsWith(u"#") ? name.mid(1).toUInt(&ok) : 0;
    if (ok && code > 0 && code <= 0x10FFFF) out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    else if (name == u"amp") out += QLatin1Char('&');
    else if (name == u"lt") out += QLatin1Char('<');
    else if (name == u"gt") out += QLatin1Char('>');
    else if (name == u"quot") out += QLatin1Char('"');
    else if (name == u"nbsp") out += QLatin1Char(' ');
    else out += name.toString().prepend(QLatin1Char('&')).append(QLatin1Char(';'));
    i = end;
  }
  static const QRegularExpression padding(QStringLiteral("[\\x{2005}\\x{2006}\\x{200b}]"));
  return out.remove(padding).simplified();
}

QString tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

bool hasUploadedImageInside(const GumboNode* root);

std::optional<QString> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (!found) return std::nullopt;
  return text(found->value);
}

QStringList classesOf(const GumboElement& element) {
  return attribute(element, "class").value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool anyAttributeValue(const GumboElement& element, const std::function<bool(const QString&)>& test) {
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    if (test(text(attr->value))) return true;
  }
  return false;
}


QString collapseSpaces(const QString& value) {
  QString out;
  out.reserve(value.size());
  bool space = false;
  for (const QChar c : value) {
    if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char(' ')) {
      space = true;
      continue;
    }
    if (space) out += QLatin1Char(' ');
    space = false;
    out += c;
  }
  if (space) out += QLatin1Char(' ');
  return out;
}

bool isSafeLink(const QString& href) {
  const QString trimmed = href.trimmed();
  if (trimmed.isEmpty()) return false;
  if (trimmed.startsWith(QLatin1Char('/')) && !trimmed.startsWith(QStringLiteral("//"))) return true;
  if (trimmed.startsWith(QLatin1Char('#'))) return true;
  const QUrl url(trimmed);
  return url.isValid() && isAllowedUrlScheme(url, true);
}

bool isBlockTag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
      return true;
    default:
      return false;
  }
}

bool isDropped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_CANVAS:
      return true;
    default:
      return false;
  }
}

class Builder {
 public:
  Builder(QString baseUrl, bool allowTable, QLocale locale = QLocale())
      : baseUrl_(std::move(baseUrl)), allowTable_(allowTable), locale_(std::move(locale)) {}

  Blocks take() {
    flush();
    return std::move(out_);
  }

  // The inner content of a node as one rich text run (table cells).
  QString inlineOf(const GumboNode* node, int depth) {
    walkChildren(node, depth);
    flush();
    QStringList parts;
    for (const Block& block : out_) {
      if (!block.text.isEmpty()) parts.append(block.kind == BlockKind::code ? block.text.toHtmlEscaped() : block.text);
    }
    out_.clear();
    return parts.join(QStringLiteral("<br>"));
  }

  void walk(const GumboNode* node, int depth) {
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
    if (depth >= kMaxDepth) {
      appendText(wholeText(node));
      return;
    }
    const GumboElement& element = node->v.element;
    const GumboTag tag = element.tag;
    if (isDropped(tag)) return;
    if (applyRules(node, depth)) return;
    const QStringList classes = classesOf(element);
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
        flush(BlockKind::heading, int(tag - GUMBO_TAG_H1) + 1);
        return;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        list(node, depth, tag == GUMBO_TAG_OL);
        return;
      case GUMBO_TAG_LI:
        flush();
        walkChildren(node, depth);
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
        appendText(QStringLiteral(" "));
        return;
      case GUMBO_TAG_BR:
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

 private:
  void walkChildren(const GumboNode* node, int depth) {
    const GumboVector& list = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < list.length; ++i) walk(static_cast<const GumboNode*>(list.data[i]), depth + 1);
  }

  void appendText(const QString& value) {
    if (value.isEmpty()) return;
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
    while (collapsed.size() - from > kRunChars) {
      // Long text is cut at a blank where there is one.
      qsizetype cut = collapsed.lastIndexOf(QLatin1Char(' '), from + kRunChars);
      if (cut <= from) cut = from + kRunChars;
      if (cut > from && cut < collapsed.size() && collapsed[cut - 1].isHighSurrogate()) --cut;
      run_ += QStringView(collapsed).mid(from, cut - from).toString().toHtmlEscaped();
      splitRun();
      from = cut;
    }
    run_ += QStringView(collapsed).mid(from).toString().toHtmlEscaped();
    if (run_.size() > kRunChars) splitRun();
  }

  // Ends the paragraph so far and goes on in a new one, with the open inline
  // elements closed and opened again.
  void splitRun() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) run_ += it->second;
    flush();
    for (const auto& [open, close] : open_) run_ += open;
    ++splits_;
  }

  void flush(BlockKind kind = BlockKind::paragraph, int level = 0, const QString& marker = {}) {
    QString body = run_.trimmed();
    while (body.endsWith(QStringLiteral("<br>"))) body.chop(4);
    run_.clear();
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
  QString takeMathLabel(const QString& body) {
    const auto maths = std::exchange(runMaths_, {});
    if (maths.empty()) return {};
    QString spoken = body;
    for (const auto& [rich, tex] : maths) {
      const qsizetype at = spoken.indexOf(rich);
      if (at >= 0) spoken.replace(at, rich.size(), tex.toHtmlEscaped());
    }
    return readableRun(spoken);
  }

  void wrap(const GumboNode* node, int depth, const QString& open, const QString& close) {
    run_ += open;
    open_.emplace_back(open, close);
    walkChildren(node, depth);
    open_.pop_back();
    run_ += close;
  }

  void inlineCode(const QString& code) {
    for (qsizetype from = 0; from < code.size(); from += kRunChars) {
      if (from > 0) splitRun();
      run_ += QStringLiteral("<code>") + code.mid(from, kRunChars).toHtmlEscaped() + QStringLiteral("</code>");
    }
    if (run_.size() > kRunChars) splitRun();
  }

  void link(const GumboNode* node, int depth) {
    const QString href = attribute(node->v.element, "href").value_or(QString()).trimmed();
    // A link around an uploaded image: the image is a block of its own.
    if (!isSafeLink(href) || hasUploadedImageInside(node)) {
      walkChildren(node, depth);
      return;
    }
    const qsizetype start = run_.size();
    const int splits = splits_;
    const QString open = QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">");
    run_ += open;
    const qsizetype before = run_.size();
    open_.emplace_back(open, QStringLiteral("</a>"));
    walkChildren(node, depth);
    open_.pop_back();
    // A link without text (such as one around an image that is not shown) shows nothing.
    if (run_.size() == before && splits == splits_) run_.truncate(start);
    else run_ += QStringLiteral("</a>");
  }

  void time(const GumboNode* node) {
    const QString stamp = attribute(node->v.element, "datetime").value_or(QString());
    const QDateTime when = QDateTime::fromString(stamp, Qt::ISODate);
    if (when.isValid()) {
      const QDateTime local = when.toLocalTime();
      const QString shown = locale_.toString(local.date(), QStringLiteral("ddd, d MMM yyyy")) + QStringLiteral(", ") +
                            locale_.toString(local.time(), QLocale::ShortFormat);
      run_ += QStringLiteral("<code>") + shown.toHtmlEscaped() + QStringLiteral("</code>");
    } else {
      appendText(wholeText(node));
    }
  }

  // A formula: its MathML (which the server keeps beside the rendering) as rich text
  // with super- and subscripts in the KaTeX fonts; its TeX source when that gives
  // nothing, and as the accessible text.
  void math(const GumboNode* node, bool display) {
    QString tex;
    const GumboNode* mathml = nullptr;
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
    if (tex.isEmpty()) tex = wholeText(node).trimmed();
    const QString formula = mathml ? mathRich(mathml, 0) : QString();
    if (!hasVisibleContent(formula)) {
      if (display) {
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
      out_.append(block);
    } else {
      run_ += rich;
      runMaths_.emplace_back(rich, tex);
    }
  }

  // MathML as rich text; deep nesting is read as its text.
  static QString mathRich(const GumboNode* node, int depth) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) return text(node->v.text.text).toHtmlEscaped();
    if (node->type != GUMBO_NODE_ELEMENT) return {};
    if (depth > 32) return wholeText(node).toHtmlEscaped();
    const QString name = tagName(node->v.element);
    if (name == u"annotation" || name == u"annotation-xml") return {};
    QStringList parts;
    QList<bool> operators;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEXT) continue;
      parts.append(mathRich(child, depth + 1));
      operators.append(child->type == GUMBO_NODE_ELEMENT && tagName(child->v.element) == u"mo");
    }
    auto part = [&](int i) { return parts.value(i); };
    auto grouped = [&](int i) {
      const QString value = part(i);
      return collapseSpaces(value).size() > 1 && !value.startsWith(QLatin1Char('(')) ? QLatin1Char('(') + value + QLatin1Char(')')
                                                                                      : value;
    };
    if (name == u"mi") {
      const QString value = parts.join(QString());
      const bool upright = attribute(node->v.element, "mathvariant").value_or(QString()) == u"normal";
      return value.size() == 1 && !upright ? QStringLiteral("<i>") + value + QStringLiteral("</i>") : value;
    }
    if (name == u"mo") {
      const QString value = parts.join(QString());
      static const QString tight = QStringLiteral("()[]{}|,.;:!′'⟨⟩");
      const bool fence = attribute(node->v.element, "fence").value_or(QString()) == u"true" ||
                         attribute(node->v.element, "separator").value_or(QString()) == u"true";
      if (fence || (value.size() == 1 && tight.contains(value))) return value;
      return QLatin1Char(' ') + value + QLatin1Char(' ');
    }
    if (name == u"msup") return part(0) + QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>");
    if (name == u"msub") return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub>");
    if (name == u"msubsup" || name == u"munderover") {
      return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub><sup>") + part(2) +
             QStringLiteral("</sup>");
    }
    if (name == u"mover") return part(0) + QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>");
    if (name == u"munder") return part(0) + QStringLiteral("<sub>") + part(1) + QStringLiteral("</sub>");
    if (name == u"mfrac") return grouped(0) + QStringLiteral("/") + grouped(1);
    if (name == u"msqrt") return QStringLiteral("√(") + parts.join(QString()) + QLatin1Char(')');
    if (name == u"mroot") return QStringLiteral("<sup>") + part(1) + QStringLiteral("</sup>√") + grouped(0);
    if (name == u"mspace") return QStringLiteral(" ");
    if (name == u"mtr") return parts.join(QStringLiteral("  ")) + QStringLiteral("<br>");
    // An operator first or after another one that opens nothing is a sign: "−b", "= −b".
    static const QString closing = QStringLiteral(")]}|⟩");
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const QString before = i > 0 ? parts[i - 1].trimmed() : QString();
      if (operators[i] && (i == 0 || (operators[i - 1] && !before.isEmpty() && !closing.contains(before.back())))) {
        parts[i] = parts[i].trimmed();
      }
    }
    return parts.join(QString());
  }

  void list(const GumboNode* node, int depth, bool ordered) {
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
  void walkItem(const GumboNode* item, int depth, const QString& marker) {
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

  void emitItem(const QString& marker, bool& emitted) {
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

  void preformatted(const GumboNode* node, int depth) {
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
  static QString highlighted(const GumboNode* pre) {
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

  void quote(const GumboNode* node, int depth) {
    flush();
    Builder inner(baseUrl_, allowTable_, locale_);
    inner.listDepth_ = 0;
    if (node->v.element.tag == GUMBO_TAG_PRE) {
      QString quoted = wholeText(node);
      if (quoted.endsWith(QLatin1Char('\n'))) quoted.chop(1);
      inner.preDepth_ = 1;
      inner.appendText(quoted);
    } else {
      inner.walkChildren(node, depth);
    }
    Block block;
    block.kind = BlockKind::quote;
    block.children = inner.take();
    if (!block.children.isEmpty()) out_.append(std::move(block));
  }

  // The element rules, in order; true when one applied.
  bool applyRules(const GumboNode* node, int depth) {
    const GumboElement& element = node->v.element;
    if (allowTable_ && element.tag == GUMBO_TAG_TABLE) {
      table(node, depth);
      return true;
    }
    if (anyAttributeValue(element, [](const QString& v) { return kImageTypes.contains(v); })) {
      image(node);
      return true;
    }
    if (attribute(element, "href") && !attribute(element, "title") &&
        anyAttributeValue(element, [](const QString& v) { return v.contains(QStringLiteral("/user_uploads/")); })) {
      upload(node);
      return true;
    }
    const QStringList classes = classesOf(element);
    if (classes.contains(QStringLiteral("emoji"))) {
      emoji(node, classes);
      return true;
    }
    if (classes.contains(QStringLiteral("user-mention"))) {
      mention(node, classes);
      return true;
    }
    if (classes.contains(QStringLiteral("spoiler-header"))) {
      flush();
      Block block;
      block.kind = BlockKind::spoilerHeader;
      Builder inner(baseUrl_, false, locale_);
      block.text = inner.inlineOf(node, depth).replace(QStringLiteral("<br>"), QStringLiteral(" "));
      out_.append(block);
      return true;
    }
    if (classes.contains(QStringLiteral("spoiler-content"))) {
      flush();
      Block block;
      block.kind = BlockKind::spoiler;
      Builder inner(baseUrl_, allowTable_, locale_);
      inner.walkChildren(node, depth);
      block.children = inner.take();
      out_.append(std::move(block));
      return true;
    }
    if (classes.contains(QStringLiteral("user-group-mention"))) {
      mention(node, classes);
      return true;
    }
    if (element.tag == GUMBO_TAG_DIV &&
        (classes.contains(QStringLiteral("message_inline_image")) || classes.contains(QStringLiteral("youtube-video")) ||
         classes.contains(QStringLiteral("embed-video"))) &&
        !hasUploadedImageInside(node) && previewImage(node, classes)) {
      return true;
    }
    return false;
  }

  void image(const GumboNode* node) {
    flush();
    const GumboNode* parent = node->parent;
    std::optional<QString> href;
    if (parent && parent->type == GUMBO_NODE_ELEMENT) href = attribute(parent->v.element, "href");
    const auto url = buildImageUrl(href, baseUrl_);
    if (!url) return;
    Block block;
    block.kind = BlockKind::image;
    block.url = *url;
    if (const auto size = extractDimensionsFromUrl(attribute(node->v.element, "src").value_or(QString()))) {
      block.width = size->width();
      block.height = size->height();
    }
    out_.append(block);
  }

  // The picture of a link that is not an upload (an image link, a video's thumbnail):
  // loaded without credentials; a tap opens the link.
  bool previewImage(const GumboNode* node, const QStringList& classes) {
    const GumboNode* link = nullptr;
    const GumboNode* picture = nullptr;
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty() && !picture) {
      const GumboNode* current = stack.back();
      stack.pop_back();
      if (current->type != GUMBO_NODE_ELEMENT) continue;
      if (current->v.element.tag == GUMBO_TAG_A && !link) link = current;
      if (current->v.element.tag == GUMBO_TAG_IMG) picture = current;
      const GumboVector& children = current->v.element.children;
      for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    if (!link || !picture) return false;
    const QString href = attribute(link->v.element, "href").value_or(QString()).trimmed();
    QString source = attribute(picture->v.element, "src").value_or(QString()).trimmed();
    // The server's own thumbnail of an outside image needs a session: the image itself.
    if (const auto src = parseUrlWithBase(source, baseUrl_); src && src->path() == u"/thumbnail") {
      source = QUrlQuery(*src).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    }
    const auto url = parseUrlWithBase(source, baseUrl_);
    const auto target = parseUrlWithBase(href, baseUrl_);
    auto web = [](const std::optional<QUrl>& u) {
      const QString scheme = u ? u->scheme().toLower() : QString();
      return u && !u->host().isEmpty() && (scheme == u"http" || scheme == u"https");
    };
    if (!web(url)) return false;
    flush();
    Block block;
    block.kind = BlockKind::image;
    block.url = url->toString(QUrl::FullyEncoded);
    block.anonymous = true;
    block.link = web(target) ? target->toString(QUrl::FullyEncoded) : QString();
    block.label = attribute(link->v.element, "title").value_or(QString());
    block.marker = classes.contains(QStringLiteral("youtube-video")) || classes.contains(QStringLiteral("embed-video"))
                       ? QStringLiteral("video")
                       : QString();
    out_.append(std::move(block));
    return true;
  }

  void upload(const GumboNode* node) {
    flush();
    Block block;
    block.url = attribute(node->v.element, "href").value_or(QString());
    block.label = collapseSpaces(wholeText(node)).trimmed();
    const auto extension = extractFileExtension(block.url);
    block.kind = extension && isVideoExtension(*extension) ? BlockKind::video : BlockKind::file;
    out_.append(block);
  }

  void emoji(const GumboNode* node, const QStringList& classes) {
    for (const QString& name : classes) {
      if (name.contains(QStringLiteral("emoji-"))) {
        QString code = name;
        code.remove(QStringLiteral("emoji-"));
        run_ += emojiFromCode(code).toHtmlEscaped();
        return;
      }
    }
    // An emoji the organization added: its picture, loaded like uploads, centred on
    // the line as a font's emoji; its name drawn in its place when the picture fails.
    if (node->v.element.tag == GUMBO_TAG_IMG) {
      const QString name = attribute(node->v.element, "alt").value_or(QString()).trimmed();
      const auto source = parseUrlWithBase(attribute(node->v.element, "src").value_or(QString()).trimmed(), baseUrl_);
      const QString scheme = source ? source->scheme().toLower() : QString();
      if (source && (scheme == u"http" || scheme == u"https")) {
        const QString id = QStringLiteral("emoji/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                           QLatin1Char('/') + source->toString(QUrl::FullyEncoded);
        run_ += QStringLiteral("<img src=\"image://authorized/") +
                QString::fromLatin1(QUrl::toPercentEncoding(id)).toHtmlEscaped() +
                QStringLiteral("\" height=\"18\" style=\"vertical-align: middle\" alt=\"") + name.toHtmlEscaped() +
                QStringLiteral("\">");
        return;
      }
      appendText(name);
      return;
    }
    // No code: the server's own text (such as ":name:").
    appendText(wholeText(node));
  }

  void mention(const GumboNode* node, const QStringList& classes) {
    const GumboVector& children = node->v.element.children;
    QString label;
    if (children.length > 0) label = wholeText(static_cast<const GumboNode*>(children.data[0]));
    label = collapseSpaces(label).trimmed();
    bool ok = false;
    const qint64 userId = attribute(node->v.element, "data-user-id").value_or(QString()).toLongLong(&ok);
    const bool withPopup = ok && !classes.contains(QStringLiteral("channel-wildcard-mention")) &&
                           !classes.contains(QStringLiteral("user-group-mention"));
    // A chip the view frames: kept on one line, padded by a quarter-em space on each
    // side. The sixth-em space after it lies outside the frame, so a mark right after
    // the chip keeps off it; the closing zero-width space keeps a blank after the chip
    // from collapsing.
    run_ += QStringLiteral("<a href=\"mention:") + (withPopup ? QString::number(userId) : QString()) +
            QStringLiteral("\" style=\"text-decoration:none; font-weight:600; white-space:pre\">&#8197;") +
            label.toHtmlEscaped() + QStringLiteral("&#8197;&#8198;&#8203;</a>");
  }

  void table(const GumboNode* node, int depth) {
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
      if (cells.isEmpty()) continue;
      const GumboNode* parent = row->parent;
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

  QString baseUrl_;
  bool allowTable_;
  QLocale locale_;
  Blocks out_;
  QString run_;
  std::vector<std::pair<QString, QString>> open_;  // the inline elements open in the run
  std::vector<std::pair<QString, QString>> runMaths_;  // formulas of the run: rich text, TeX
  int splits_ = 0;
  int listDepth_ = 0;
  int preDepth_ = 0;
};

bool hasUploadedImageInside(const GumboNode* root) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (node != root && anyAttributeValue(node->v.element, [](const QString& v) { return kImageTypes.contains(v); })) {
      return true;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
  return false;
}

// The first two distinct http(s) links worth a card, in document order. Links in a
// spoiler's hidden content get none: the card would show what the spoiler hides.
QStringList previewLinksOf(const GumboNode* root, const QString& baseUrl) {
  QStringList taken;
  const QUrl base(baseUrl);
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty() && taken.size() < 2) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (classesOf(element).contains(QStringLiteral("spoiler-content"))) continue;
    if (element.tag == GUMBO_TAG_A) {
      const QString href = attribute(element, "href").value_or(QString()).trimmed();
      if (!href.isEmpty() && !href.startsWith(QStringLiteral("/user_uploads/"))) {
        const auto url = parseUrlWithBase(href, baseUrl);
        const QString scheme = url ? url->scheme().toLower() : QString();
        if (url && (scheme == u"http" || scheme == u"https")) {
          // Links on the organization's own server get no card: their pages need
          // the user's session and say nothing a card could show.
          const bool own = !baseUrl.isEmpty() && !isExternalToBase(*url, baseUrl);
          const QString textForm = url->toString(QUrl::FullyEncoded);
          if (!own && !taken.contains(textForm)) taken.append(textForm);
        }
      }
    }
    for (unsigned i = element.children.length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
  }
  return taken;
}

}  // namespace

QVariantMap Block::toVariant() const {
  static const char* const kinds[] = {"paragraph", "heading", "listItem", "code",  "quote", "divider",
                                      "spoilerHeader", "spoiler", "table", "image", "video", "file"};
  QVariantMap map{{QStringLiteral("kind"), QString::fromLatin1(kinds[int(kind)])},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("level"), level},
                  {QStringLiteral("marker"), marker},
                  {QStringLiteral("url"), url},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("width"), width},
                  {QStringLiteral("height"), height},
                  {QStringLiteral("columns"), columns},
                  {QStringLiteral("more"), more},
                  {QStringLiteral("joinsAbove"), joinsAbove},
                  {QStringLiteral("joinsBelow"), joinsBelow},
                  {QStringLiteral("anonymous"), anonymous},
                  {QStringLiteral("link"), link}};
  if (!children.isEmpty()) {
    QVariantList list;
    for (const Block& child : children) list.append(child.toVariant());
    map.insert(QStringLiteral("children"), list);
  }
  if (!rows.isEmpty()) {
    QVariantList list;
    for (qsizetype r = 0; r < rows.size(); ++r) {
      QVariantList cells;
      for (const TableCell& cell : rows[r]) cells.append(cell.text);
      list.append(QVariantMap{{QStringLiteral("cells"), cells}, {QStringLiteral("header"), headerRows.value(r)}});
    }
    map.insert(QStringLiteral("rows"), list);
  }
  return map;
}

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

// The plain text of our rich text, by lines, each a list of runs with whether it
// is set as code.
struct Run {
  QString text;
  bool code = false;
};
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
        close();
        code = !tag.startsWith(u'/');
      }
      i = end;
    } else if (c == QLatin1Char('&')) {
      const qsizetype end = rich.indexOf(QLatin1Char(';'), i);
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
          if (nested.kind == BlockKind::quote || nested.kind == BlockKind::spoiler) inner.append({&nested.children, 0});
          else spoiler.children.append(nested);
        }
        flat.append(std::move(spoiler));
      } else {
        flat.append(child);
      }
    }
    block.children = std::move(flat);
  }
}

namespace {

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
    const QList<Block> inner = quotePieces(child, std::max(2, step - 1));
    for (qsizetype i = 0; i < inner.size(); ++i) {
      piece.children.append(inner[i]);
      spent += blockCost(inner[i]);
      if (i + 1 < inner.size()) flush();
    }
  }
  if (!piece.children.isEmpty() || pieces.isEmpty()) pieces.append(piece);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    pieces[i].joinsAbove = i > 0;
    pieces[i].joinsBelow = i + 1 < pieces.size();
  }
  return pieces;
}

}  // namespace

Blocks splitQuotes(const Blocks& blocks, int step) {
  Blocks out;
  out.reserve(blocks.size());
  for (const Block& block : blocks) {
    if (block.kind == BlockKind::quote && blockCost(block) > step) out.append(quotePieces(block, step));
    else out.append(block);
  }
  return out;
}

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

Message parseMessage(const QString& html, const QString& baseUrl, const QLocale& locale) {
  const QByteArray bytes = boundedInput(html);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
  if (!output) return {};
  Builder builder(baseUrl, true, locale);
  const GumboNode* root = output->root;
  // html > body: the message's own elements.
  const GumboNode* body = nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) body = child;
  }
  if (body) {
    const GumboVector& items = body->v.element.children;
    for (unsigned i = 0; i < items.length; ++i) builder.walk(static_cast<const GumboNode*>(items.data[i]), 1);
  }
  Message message{builder.take(), previewLinksOf(root, baseUrl)};
  gumbo_destroy_output(&options, output);
  return message;
}

Blocks buildBlocks(const QString& html, const QString& baseUrl) { return parseMessage(html, baseUrl).blocks; }

namespace {

// A body is keyed by itself, shared rather than copied: a key built by joining the
// parts would copy a body of megabytes on every look-up.
struct CacheKey {
  qint64 messageId = 0;
  QString locale;
  QString baseUrl;
  QString html;
  bool operator==(const CacheKey&) const = default;
};

size_t qHash(const CacheKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.messageId, key.locale, key.baseUrl, key.html);
}

struct MessageCache {
  struct Entry {
    std::shared_ptr<const Message> message;
    std::list<CacheKey>::iterator age;
  };
  QMutex mutex;
  QHash<CacheKey, Entry> entries;
  std::list<CacheKey> ages;  // newest first
};

MessageCache& messageCache() {
  static MessageCache cache;
  return cache;
}

CacheKey cacheKey(qint64 messageId, const QString& html, const QString& baseUrl, const QLocale& locale) {
  return CacheKey{messageId, locale.name(), baseUrl, html};
}

}  // namespace

std::shared_ptr<const Message> findCachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                                 const QLocale& locale) {
  MessageCache& cache = messageCache();
  const CacheKey key = cacheKey(messageId, html, baseUrl, locale);
  QMutexLocker lock(&cache.mutex);
  const auto it = cache.entries.find(key);
  if (it == cache.entries.end()) return nullptr;
  cache.ages.splice(cache.ages.begin(), cache.ages, it->age);
  return it->message;
}

std::shared_ptr<const Message> cachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                             const QLocale& locale) {
  if (auto found = findCachedMessage(messageId, html, baseUrl, locale)) return found;
  auto message = std::make_shared<const Message>(parseMessage(html, baseUrl, locale));
  MessageCache& cache = messageCache();
  const CacheKey key = cacheKey(messageId, html, baseUrl, locale);
  QMutexLocker lock(&cache.mutex);
  if (const auto it = cache.entries.find(key); it != cache.entries.end()) return it->message;
  cache.ages.push_front(key);
  cache.entries.insert(key, MessageCache::Entry{message, cache.ages.begin()});
  while (cache.entries.size() > kCacheSize) {
    cache.entries.remove(cache.ages.back());
    cache.ages.pop_back();
  }
  return message;
}

std::optional<QString> buildImageUrl(const std::optional<QString>& link, const QString& baseUrl) {
  if (!link) return std::nullopt;
  const QString trimmed = link->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.startsWith(QStringLiteral("/user_uploads/"))) {
    if (baseUrl.isEmpty()) return std::nullopt;
    return baseUrl + trimmed;
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().isEmpty() && url.authority().isEmpty()) {
    const QUrl base(baseUrl, QUrl::StrictMode);
    if (baseUrl.isEmpty() || !base.isValid() || base.scheme().isEmpty()) return std::nullopt;
    const QUrl resolved = base.resolved(url);
    if (!resolved.path().startsWith(QStringLiteral("/user_uploads/"))) return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
  }
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") return url.toString(QUrl::FullyEncoded);
  return std::nullopt;
}

QString toCssRgba(const QColor& color) {
  auto channel = [](double value) { return QString::number(int(std::round(value * 255))); };
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
           QString::number(color.alphaF(), 'f', 3));
}

QStringList extractPreviewLinks(const QString& html, const QString& baseUrl) {
  return parseMessage(html, baseUrl).previewLinks;
}

QString emojiFromCode(const QString& code) {
  const QString trimmed = code.trimmed();
  const QString replacement(QChar(0xFFFD));
  if (trimmed.isEmpty()) return replacement;
  QString out;
  for (const QString& group : trimmed.split(QLatin1Char('-'))) {
    bool ok = false;
    if (group.isEmpty() || group.size() > 6) return replacement;
    for (const QChar c : group) {
      if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f) return replacement;
    }
    const uint value = group.toUInt(&ok, 16);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return replacement;
    const char32_t point = value;
    out += QString::fromUcs4(&point, 1);
  }
  return out;
}

bool isVideoExtension(const QString& extension) {
  static const QSet<QString> extensions = {QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("m4v"),
                                           QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi"),
                                           QStringLiteral("3gp"), QStringLiteral("3g2"),  QStringLiteral("ts"),
                                           QStringLiteral("m2ts")};
  return extensions.contains(extension.toLower());
}

}  // namespace message_html

namespace message_html {

LinkTap routeLinkTap(const QString& link, const QString& baseUrl) {
  const QString trimmed = link.trimmed();
  if (trimmed.isEmpty()) return {};
  if (trimmed.startsWith(QStringLiteral("mention:"))) {
    bool ok = false;
    const qint64 id = trimmed.mid(8).toLongLong(&ok);
    return ok ? LinkTap{LinkTap::Action::mention, QString::number(id)} : LinkTap{};
  }
  if (trimmed.startsWith(QStringLiteral("/user_uploads/"))) return {LinkTap::Action::download, trimmed};
  const auto url = parseUrlWithBase(trimmed, baseUrl);
  if (!url) return {};
  const QString scheme = url->scheme().toLower();
  const bool web = scheme == u"http" || scheme == u"https";
  if (web && url->path().startsWith(QStringLiteral("/user_uploads/")) && !baseUrl.isEmpty() &&
      !isExternalToBase(*url, baseUrl)) {
    QString path = url->path(QUrl::FullyEncoded);
    if (url->hasQuery()) path += QLatin1Char('?') + url->query(QUrl::FullyEncoded);
    return {LinkTap::Action::download, path};
  }
  if (isAllowedUrlScheme(*url, true)) return {LinkTap::Action::launch, url->toString(QUrl::FullyEncoded)};
  return {};
}

QString wholeText(const GumboNode* root) {
  QString out;
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += QString::fromUtf8(node->v.text.text);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboTag tag = node->v.element.tag;
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
      if (tag == GUMBO_TAG_BR) out += QLatin1Char('\n');
      const GumboVector& children = node->v.element.children;
      for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
  }
  return out;
}

}  // namespace message_html
