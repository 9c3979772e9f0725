/*
 * Reads a page's title, description, image, site name and address for a link preview. headOf first
 * cuts the bytes to the head by a light scan, then the result is parsed and its tree walked
 * without recursion. Open Graph values fill the result as they are found, while the title tag and
 * the plain description are held back and used only where those left a gap.
 */
#include "core/widgets/message/links/link_metadata.h"

#include <gumbo.h>

#include <cctype>
#include <vector>

#include "core/widgets/message/html/message_html_limits.h"

namespace link_preview {

namespace {

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

QString attributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found ? text(found->value) : QString();
}

// A relative path such as /img/a.png takes the scheme and host of the page. Anything that does not
// end up as http or https, such as a data: address, gives an empty string.
QString absolute(const QString& value, const QUrl& pageUrl) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return {};
  const QUrl url = pageUrl.resolved(QUrl(trimmed));
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return {};
  return url.toString(QUrl::FullyEncoded);
}

// The start of a page up to the end of its head: the HTML parser would end the head
// at the first tag that cannot be in it, so nothing after that is parsed. At most
// kMaxHeadBytes, kMaxHeadTags tags and tags of kMaxTagBytes each.
QByteArray headOf(const QByteArray& html) {
  const QByteArray page = html.left(kMaxHeadBytes);
  // Lowercasing keeps the length, so positions found in lower are valid in page, which is what
  // gets returned.
  const QByteArray lower = page.toLower();
  static const QList<QByteArray> inHead{"html", "head", "meta", "title", "link", "base", "script", "style", "noscript"};
  static const QList<QByteArray> rawText{"title", "script", "style"};
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; };
  int tags = 0;
  qsizetype at = lower.indexOf('<');
  while (at >= 0 && at + 1 < lower.size()) {
    if (++tags > kMaxHeadTags) return page.left(at);
    qsizetype next = at + 1;
    if (lower.mid(at, 4) == "<!--") {
      const qsizetype closing = lower.indexOf("-->", at + 4);
      // An unclosed comment runs to the end of the bytes, so there is no later tag to stop at.
      if (closing < 0) return page;
      at = lower.indexOf('<', closing + 3);
      continue;
    }
    const bool closingTag = lower[next] == '/';
    if (closingTag) ++next;
    qsizetype nameEnd = next;
    while (nameEnd < lower.size() && isNameChar(lower[nameEnd])) ++nameEnd;
    const QByteArray name = lower.mid(next, nameEnd - next);
    const qsizetype tagEnd = lower.indexOf('>', nameEnd);
    // tagEnd is -1 when the tag has no end, which makes the first difference negative; the second
    // test then measures the tag up to the end of the data.
    if (tagEnd - at > kMaxTagBytes || (tagEnd < 0 && lower.size() - at > kMaxTagBytes)) return page.left(at);
    if (tagEnd < 0) return page;
    if (closingTag && name == "head") return page.left(at);
    // A div, for example, ends the head here. A doctype has an empty name, since "!" is no name
    // character, and is passed over.
    if (!closingTag && !name.isEmpty() && !inHead.contains(name)) return page.left(at);
    qsizetype resume = tagEnd + 1;
    if (!closingTag && rawText.contains(name)) {
      // Script, style and title text is no markup: it runs to its closing tag.
      const qsizetype closing = lower.indexOf("</" + name, resume);
      if (closing < 0) return page;
      // Resumes at the closing tag itself, which the next round reads as an ordinary tag. Markup
      // quoted inside a script is thereby skipped and cannot end the head early.
      resume = closing;
    }
    at = lower.indexOf('<', resume);
  }
  return page;
}

}  // namespace

Metadata parseMetadata(const QByteArray& html, const QUrl& pageUrl) {
  Metadata out;
  const message_html::BoundedParse parse(message_html::boundedBytes(headOf(html), nullptr, kMaxHeadBytes, kMaxHeadTags));
  if (!parse.root()) return out;
  QString titleTag;
  QString describedAs;
  std::vector<std::pair<const GumboNode*, int>> stack{{parse.root(), 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT || depth > message_html::kMaxDepth) continue;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_BODY) continue;  // metadata lives in the head
    if (element.tag == GUMBO_TAG_META) {
      // Joining the two lets either attribute name the entry; normally a tag carries just one of
      // them.
      const QString key = (attributeOf(element, "property") + attributeOf(element, "name")).trimmed().toLower();
      const QString content = attributeOf(element, "content").trimmed();
      // The first value that is not empty wins, in document order. An image address that absolute
      // turns down leaves the field empty, so a later image entry can still fill it.
      if (key == u"og:title" && out.title.isEmpty()) out.title = content;
      else if (key == u"og:description" && out.description.isEmpty()) out.description = content;
      else if ((key == u"og:image" || key == u"og:image:url" || key == u"og:image:secure_url") && out.image.isEmpty())
        out.image = absolute(content, pageUrl);
      else if (key == u"og:site_name" && out.siteName.isEmpty()) out.siteName = content;
      else if (key == u"og:url" && out.url.isEmpty()) out.url = absolute(content, pageUrl);
      else if (key == u"description" && describedAs.isEmpty()) describedAs = content;
    } else if (element.tag == GUMBO_TAG_TITLE && titleTag.isEmpty() && element.children.length > 0) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[0]);
      if (child->type == GUMBO_NODE_TEXT) titleTag = text(child->v.text.text).simplified();
    }
    // Pushed in reverse so that children are popped in document order, on which the first-wins
    // rule above depends.
    for (unsigned i = element.children.length; i > 0; --i) {
      stack.emplace_back(static_cast<const GumboNode*>(element.children.data[i - 1]), depth + 1);
    }
  }
  // Applied after the whole walk, so an og:title wins even when it stands after the title tag.
  if (out.title.isEmpty()) out.title = titleTag;
  if (out.description.isEmpty()) out.description = describedAs;
  return out;
}

}  // namespace link_preview
