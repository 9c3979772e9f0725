/*
 * Reads the Gumbo tree and the builder's rich text: it turns names, attributes and classes into Qt
 * strings, sorts tags and addresses into kinds, and picks out TeX sources, preview links and the
 * part of a reply worth summarising. The nodes are borrowed and point into a parse that must
 * outlive them. Tree walks keep their own stack instead of recursing, and push children in reverse
 * where document order matters. wholeText supplies the text for formulas and quote headers, and
 * the address checks compare against a base URL that is parsed once per thread.
 */
#include "core/widgets/message/html/message_html_nodes.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "core/network/origin.h"
#include "core/utils/utils.h"
#include "core/widgets/message/html/message_html_limits.h"

namespace message_html::detail {

// Each entry starts with "i", and isUploadedImage tests that letter before comparing; a type with
// another first letter would never match there.
const QStringList kImageTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                 QStringLiteral("image/webp")};

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

// Visible content of our rich text: something besides tags and blanks (a picture
// counts).
bool hasVisibleContent(const QString& rich) {
  if (rich.contains(QStringLiteral("<img "))) return true;
  // Relies on the text being escaped, so that a "<" can only open a tag. A blank written as an
  // entity counts as visible, since its "&" is an ordinary character here.
  bool inTag = false;
  for (const QChar c : rich) {
    if (c == QLatin1Char('<')) inTag = true;
    else if (c == QLatin1Char('>')) inTag = false;
    else if (!inTag && !c.isSpace()) return true;
  }
  return false;
}

// Works in two passes: tags go first, entities are decoded after. The other way round, an escaped
// "&lt;b&gt;" would turn into a tag and vanish from the text.
QString readableRun(const QString& rich) {
  QString bare;
  bare.reserve(rich.size());
  for (qsizetype i = 0; i < rich.size(); ++i) {
    if (rich[i] != QLatin1Char('<')) {
      bare += rich[i];
      continue;
    }
    const qsizetype end = rich.indexOf(QLatin1Char('>'), i);
    // A tag that never closes ends the text; nothing after it is read.
    if (end < 0) break;
    const QStringView tag = QStringView(rich).mid(i + 1, end - i - 1);
    // A line break becomes a blank so that the words on either side do not run together.
    if (tag.startsWith(u"br")) {
      bare += QLatin1Char(' ');
    } else if (tag.startsWith(u"img ")) {
      // A picture is read as its alt text; the 5 skips over alt=" to the value. Without that
      // attribute the picture adds nothing.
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
    // An "&" with no ";" within the next 10 characters is plain text and is copied alone.
    // "&#8722;" has its ";" 6 characters on and is decoded.
    if (end < 0 || end - i > 10) {
      out += bare[i];
      continue;
    }
    const QStringView name = QStringView(bare).mid(i + 1, end - i - 1);
    bool ok = false;
    // "#x2212" is read as hexadecimal and "#8722" as decimal, both giving the same minus sign. A
    // named entity leaves ok false and falls through to the names below.
    const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.startsWith(u"#") ? name.mid(1).toUInt(&ok) : 0;
    // The upper bound is the last Unicode code point. An entity that is neither a valid number nor
    // one of the names below is put back as it was written.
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
  // Removed before simplified(), which would turn the two narrow spaces into ordinary ones and
  // split words; the zero-width space is no blank to it and would stay in.
  return out.remove(padding).simplified();
}

// Tags outside Gumbo's own list, such as msup, have no normalized name, so theirs is cut from the
// source text. That text lies in the parsed input, which must still be alive. The piece is a copy,
// so trimming it leaves the element as it was.
QString tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// An absent attribute gives nullopt, an attribute without a value an empty string. Callers that
// use value_or(QString()) treat the two alike.
std::optional<QString> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (!found) return std::nullopt;
  return text(found->value);
}

QStringList classesOf(const GumboElement& element) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, "class");
  if (!found || !*found->value) return {};
  return text(found->value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Gives the same answer as looking in classesOf, but without building strings, which counts when
// each element of a message is asked. Whole names are compared: "silent" does not match
// "silently".
bool hasClassName(const GumboElement& element, std::string_view name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, "class");
  if (!found) return false;
  const std::string_view list(found->value);
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t start = list.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last name has no blank after it and find() gives npos; min() turns that into the end of
    // the list. In "a spoiler-content" the second name runs from 2 to 17.
    const std::size_t end = std::min(list.find(' ', start), list.size());
    if (list.substr(start, end - start) == name) return true;
    at = end;
  }
  return false;
}

// Looks at the values whatever the attributes are called, and stops at the first that passes the
// test.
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
  // A blank is only noted here and written before the next character or at the end, so a run of
  // them gives one. Blanks at the edges shrink to one but are not trimmed, and a non-breaking
  // space is kept.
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
  // Paths on the own server need no scheme check. "//host/..." starts with a slash too but names
  // another host, so it goes on to the check below.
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
    // A tag missing from this list counts as inline, and the compiler does not warn about it
    // because of this default.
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
    // Dropped here although formulas are drawn from it: Builder::math finds the math element with
    // its own walk, which does not ask this list.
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

namespace {

// The base URL as parsed, kept per thread: a message asks for it for every link and picture.
const QUrl& parsedBase(const QString& baseUrl) {
  // The returned reference is to this thread's one entry. A call with a different base overwrites
  // it, so it must be used before the next such call.
  thread_local QString text;
  thread_local QUrl parsed;
  if (baseUrl != text) {
    text = baseUrl;
    parsed = QUrl(baseUrl, QUrl::TolerantMode);
  }
  return parsed;
}

}  // namespace

// True when the address, resolved against the base, has the base's origin and a path under
// "/user_uploads/". Both are needed: the same path on another host is not an own upload.
bool isOwnUpload(const QString& address, const QString& baseUrl) {
  // Only a written or percent-encoded "/user_uploads/" can make the path.
  if (!address.contains(QLatin1String("/user_uploads/")) && !address.contains(QLatin1Char('%'))) return false;
  // As parseUrlWithBase, against the base parsed once.
  const QString trimmed = address.trimmed();
  QUrl url(trimmed, QUrl::TolerantMode);
  if (trimmed.isEmpty() || !url.isValid()) return false;
  const QUrl& base = parsedBase(baseUrl);
  if (url.scheme().isEmpty()) {
    // A relative address means nothing without a base that has a scheme, so it is refused instead
    // of guessed at.
    if (!base.isValid() || base.scheme().isEmpty()) return false;
    url = base.resolved(url);
  }
  return sameOrigin(url, base) && url.path().startsWith(QStringLiteral("/user_uploads/"));
}

// Accepts any element with an attribute whose value is exactly one of the image types, whatever
// the attribute's name. Failing that, only an img can count, by its source or its placeholder
// class.
bool isUploadedImage(const GumboElement& element, const QString& baseUrl) {
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    // An empty value is just the terminating zero, so reading its first character is within
    // bounds.
    const char* value = static_cast<const GumboAttribute*>(element.attributes.data[i])->value;
    // Compared as the parser keeps them: no copy per attribute of every element.
    if (value[0] == 'i' && std::any_of(kImageTypes.cbegin(), kImageTypes.cend(),
                                       [value](const QString& type) { return type == QLatin1String(value); })) {
      return true;
    }
  }
  if (element.tag != GUMBO_TAG_IMG) return false;
  // A thumbnail still being made: a spinner stands in for the upload it links to.
  return isOwnUpload(attribute(element, "src").value_or(QString()), baseUrl) ||
         classesOf(element).contains(QStringLiteral("image-loading-placeholder"));
}

bool hasUploadedImageInside(const GumboNode* root, const QString& baseUrl) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    // The root itself does not count, only what lies inside it. Any match will do, so the children
    // below are pushed without regard to order.
    if (node != root && isUploadedImage(node->v.element, baseUrl)) {
      return true;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
  return false;
}

// Shown in the device's time zone. The order of the date's parts is fixed and only its names
// follow the locale, while the time takes the locale's own short form.
QString shownTime(const QDateTime& when, const QLocale& locale) {
  const QDateTime local = when.toLocalTime();
  return locale.toString(local.date(), QStringLiteral("ddd, d MMM yyyy")) + QStringLiteral(", ") +
         locale.toString(local.time(), QLocale::ShortFormat);
}

QString texSource(const GumboNode* formula) {
  std::vector<const GumboNode*> stack{formula};
  while (!stack.empty()) {
    const GumboNode* current = stack.back();
    stack.pop_back();
    if (current->type != GUMBO_NODE_ELEMENT) continue;
    // The first annotation is final even when it is empty, unlike in Builder::math, which goes on
    // looking. simplified() also joins a source of several lines into one.
    if (tagName(current->v.element) == u"annotation") return wholeText(current).simplified();
    const GumboVector& children = current->v.element.children;
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  return wholeText(formula).simplified();
}

bool isGifPicture(const GumboNode* picture) {
  std::vector<const GumboNode*> stack{picture};
  while (!stack.empty()) {
    const GumboNode* current = stack.back();
    stack.pop_back();
    if (current->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = current->v.element;
    // A missing attribute gives nullopt, which never equals these values.
    if (attribute(element, "data-original-content-type") == u"image/gif" ||
        attribute(element, "data-animated") == u"true") {
      return true;
    }
    for (const char* name : {"href", "src"}) {
      // Only the path is tested, so "a.gif?x=1" counts as a GIF and "a.png?f=x.gif" does not.
      const QString path = QUrl(attribute(element, name).value_or(QString())).path();
      if (path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) return true;
    }
    const GumboVector& children = element.children;
    // Caps the waiting nodes at 64; children of a very wide element past that are not looked at.
    for (unsigned i = 0; i < children.length && stack.size() < 64; ++i) {
      stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
  return false;
}

// The first two distinct http(s) links worth a card, in document order. Links in a
// spoiler's hidden content get none: the card would show what the spoiler hides.
QStringList previewLinksOf(const GumboNode* root, const QString& baseUrl) {
  QStringList taken;
  const QUrl base(baseUrl);
  std::vector<const GumboNode*> stack{root};
  // Ends at the second link, so the rest of a long message is not walked.
  while (!stack.empty() && taken.size() < 2) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    // Skipping the element also skips everything under it, since its children are never pushed.
    if (hasClassName(element, "spoiler-content")) continue;
    if (element.tag == GUMBO_TAG_A) {
      const QString href = attribute(element, "href").value_or(QString()).trimmed();
      // A relative link is on the organization's own server: no card.
      const bool relative = href.startsWith(QLatin1Char('#')) || href.startsWith(QLatin1Char('?')) ||
                            (href.startsWith(QLatin1Char('/')) && !href.startsWith(QStringLiteral("//")));
      // An address without a leading slash, such as "page", is not caught above; it is resolved
      // against the base and then dropped as one of the server's own.
      if (!href.isEmpty() && !relative) {
        const auto url = parseUrlWithBase(href, baseUrl);
        const QString scheme = url ? url->scheme().toLower() : QString();
        if (url && (scheme == u"http" || scheme == u"https")) {
          // Links on the organization's own server get no card: their pages need
          // the user's session and say nothing a card could show.
          const bool own = !baseUrl.isEmpty() && !isExternalToBase(*url, baseUrl);
          const QString textForm = url->toString(QUrl::FullyEncoded);
          // Compared in encoded form, so two links that come out as the same URL take one place,
          // not both.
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

namespace {

bool isElementNode(const GumboNode* node, GumboTag tag) {
  // The type is tested first because v is a union: its element part may be read only for element
  // nodes.
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// The children that hold something: elements and text that is not blank.
std::vector<const GumboNode*> contentChildren(const GumboNode* node) {
  // The node must be an element, as its children are read without a test. Comments and whitespace
  // nodes are left out, so that neighbours in the result are neighbours in the visible text.
  std::vector<const GumboNode*> out;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT ||
        (child->type == GUMBO_NODE_TEXT && !QString::fromUtf8(child->v.text.text).trimmed().isEmpty())) {
      out.push_back(child);
    }
  }
  return out;
}

// "<p><span class="user-mention silent">Name</span> said:</p>": a silent mention,
// then nothing or one word ending in a colon (a forward has no word).
bool isQuoteHeader(const GumboNode* node) {
  if (!isElementNode(node, GUMBO_TAG_P)) return false;
  const std::vector<const GumboNode*> parts = contentChildren(node);
  // Text ahead of the mention makes the first part a text node, and the paragraph is then ordinary
  // writing.
  if (parts.empty() || parts.front()->type != GUMBO_NODE_ELEMENT) return false;
  const QStringList names = classesOf(parts.front()->v.element);
  if (!names.contains(QStringLiteral("user-mention")) || !names.contains(QStringLiteral("silent"))) return false;
  QString rest;
  for (std::size_t i = 1; i < parts.size(); ++i) rest += wholeText(parts[i]);
  rest = rest.trimmed();
  // " said:" is trimmed to "said:" and passes; " said: hello" does not end in a colon, and " has
  // said:" holds a blank, so both are refused.
  return rest.isEmpty() ||
         (rest.endsWith(QLatin1Char(':')) && std::none_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isSpace(); }));
}

}  // namespace

std::vector<const GumboNode*> summaryNodes(const GumboNode* root) {
  // A null root comes back as a list with one null in it, so the list is never empty but its first
  // entry may be null.
  if (!root || !isElementNode(root, GUMBO_TAG_HTML)) return {root};
  const GumboNode* container = nullptr;
  for (const GumboNode* child : contentChildren(root)) {
    if (isElementNode(child, GUMBO_TAG_BODY)) container = child;
  }
  // Without a body the html element itself is summarised.
  if (!container) return {root};
  // A quote of a reply is read the same way, to a bounded depth.
  for (int depth = 0; depth < 8; ++depth) {
    const std::vector<const GumboNode*> parts = contentChildren(container);
    // Steps over pairs of header and quote at the start. With header, quote, paragraph, next stops
    // at 2 and only the paragraph is returned, which is the reply's own text.
    std::size_t next = 0;
    const GumboNode* firstQuote = nullptr;
    // Testing next + 1 first keeps both lookups in range; a header with no quote after it is
    // treated as ordinary content.
    while (next + 1 < parts.size() && isQuoteHeader(parts[next]) && isElementNode(parts[next + 1], GUMBO_TAG_BLOCKQUOTE)) {
      if (!firstQuote) firstQuote = parts[next + 1];
      next += 2;
    }
    if (!firstQuote) return {container};
    if (next < parts.size()) return {parts.begin() + std::ptrdiff_t(next), parts.end()};
    // Nothing follows the quotes, so the first of them is read in the same way in the next round.
    // After eight rounds the quote reached by then is returned whole.
    container = firstQuote;
  }
  return {container};
}

}  // namespace message_html::detail

namespace message_html {

QString wholeText(const GumboNode* root) {
  QString out;
  // The root must not be null: it is read as soon as it comes off the stack.
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // Whitespace nodes are kept, as blank lines and indentation in code blocks may consist of
    // nothing else.
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += QString::fromUtf8(node->v.text.text);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      // Template nodes keep their data in the element part of the union as well, so both types are
      // read the same way. Other types, such as comments, add nothing.
      const GumboTag tag = node->v.element.tag;
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
      if (tag == GUMBO_TAG_BR) out += QLatin1Char('\n');
      const GumboVector& children = node->v.element.children;
      // Pushed last to first, so that the text comes out in document order.
      for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
  }
  return out;
}

}  // namespace message_html
