// A message's text without its markup, read by one linear scan of the HTML that
// tokenizes as the parser does (comments, quoted attributes, raw text, character
// references) and keeps a bounded stack of the elements open: what stands in for
// the readers' output when a read takes too long or fails, and what a row shows
// while its body is read.

#include "core/widgets/message/html/message_html_blocks.h"

#include <QHash>
#include <QList>

#include <bit>
#include <vector>

#include "core/widgets/message/html/message_html_entities.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"
#include "core/widgets/message/html/message_html_readers.h"

namespace message_html {

namespace {

// One piece of a plain reading: a line of text, a spoiler's header (on one line),
// or where a spoiler's hidden part starts and ends.
struct PlainPiece {
  enum class Kind { line, spoilerHeader, spoilerStart, spoilerEnd };
  Kind kind = Kind::line;
  QString text;
};

struct PlainReading {
  QList<PlainPiece> pieces;
  bool more = false;  // stopped at the limit with input left
};

// Noncharacters stand for words in spoken text; none comes from the message itself.
bool isWordMark(QChar c) { return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF; }

bool isHtmlSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

bool isAsciiAlpha(QChar c) {
  const char16_t u = c.unicode() | 0x20;
  return u >= u'a' && u <= u'z';
}

bool isAsciiAlnum(QChar c) { return isAsciiAlpha(c) || (c.unicode() >= u'0' && c.unicode() <= u'9'); }

bool oneOf(QStringView name, std::initializer_list<const char16_t*> names) {
  for (const char16_t* known : names) {
    if (name == QStringView(known)) return true;
  }
  return false;
}

// Tags whose content the tokenizer reads as text up to their end tag.
bool isRawText(QStringView name) {
  return oneOf(name, {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"textarea", u"title"});
}

// Elements the tree builder never opens.
bool isVoid(QStringView name) {
  return oneOf(name, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta",
                      u"param", u"source", u"track", u"wbr", u"keygen", u"basefont", u"bgsound", u"frame"});
}

// Elements whose content the readers never show.
bool isDroppedTag(QStringView name) {
  return oneOf(name, {u"script", u"style", u"title", u"iframe", u"object", u"embed", u"svg", u"math", u"noscript",
                      u"template", u"button", u"input", u"select", u"textarea", u"form", u"audio", u"video",
                      u"source", u"track", u"canvas"});
}

// Start tags the parser reads within a body without opening anything: the
// document's own elements (their text goes to the body), and table parts outside
// a table.
bool opensNothing(QStringView name, bool inTable) {
  if (oneOf(name, {u"html", u"head", u"body"})) return true;
  return !inTable && oneOf(name, {u"caption", u"col", u"colgroup", u"tbody", u"td", u"tfoot", u"th", u"thead", u"tr"});
}

// Elements that start and end a line of the text.
bool endsLine(QStringView name) {
  return oneOf(name, {u"p", u"br", u"div", u"li", u"tr", u"pre", u"hr", u"blockquote", u"h1", u"h2", u"h3", u"h4",
                      u"h5", u"h6", u"ul", u"ol", u"table", u"section", u"article", u"dl", u"dt", u"dd"});
}

// A numeric character reference's value as the tokenizer maps it.
char32_t numericReference(char32_t value) {
  static const char16_t windows1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return windows1252[value - 0x80];
  return value;
}

// The character reference at `at` (an "&"): what it stands for and where the input
// goes on, or a null string when it is none. In an attribute, an old name without
// its ";" followed by "=" or a letter or digit is no reference.
std::pair<QString, qsizetype> referenceAt(QStringView html, qsizetype at, bool inAttribute) {
  const qsizetype size = html.size();
  qsizetype i = at + 1;
  if (i < size && html[i] == u'#') {
    ++i;
    const bool hex = i < size && (html[i] == u'x' || html[i] == u'X');
    if (hex) ++i;
    const qsizetype digits = i;
    char32_t value = 0;
    for (; i < size; ++i) {
      const char16_t c = html[i].unicode();
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (hex && (c | 0x20) >= u'a' && (c | 0x20) <= u'f') digit = (c | 0x20) - u'a' + 10;
      if (digit < 0) break;
      value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    if (i == digits) return {QString(), 0};
    if (i < size && html[i] == u';') ++i;
    const char32_t point = numericReference(value);
    return {QString::fromUcs4(&point, 1), i};
  }
  qsizetype run = 0;
  while (run < detail::kMaxEntityName && i + run < size && isAsciiAlnum(html[i + run])) ++run;
  // The longest name that matches, as the tokenizer reads it: the whole run with its
  // ";", else one of the old names that stand without it (none longer than six).
  if (i + run < size && html[i + run] == u';') {
    const QString found = detail::namedEntity(html.mid(i, run + 1));
    if (!found.isNull()) return {found, i + run + 1};
  }
  for (qsizetype length = std::min<qsizetype>(run, 6); length > 0; --length) {
    const QString found = detail::namedEntity(html.mid(i, length));
    if (found.isNull()) continue;
    if (inAttribute && i + length < size && (html[i + length] == u'=' || isAsciiAlnum(html[i + length]))) {
      return {QString(), 0};
    }
    return {found, i + length};
  }
  return {QString(), 0};
}

// `text` with its character references decoded.
QString decoded(QStringView text, bool inAttribute) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == u'&') {
      const auto [value, next] = referenceAt(text, i, inAttribute);
      if (next > 0) {
        out += value;
        i = next;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// What the scan gives its text to: lines (or one line), a spoiler's header apart,
// its hidden part between marks, at most `limit` characters of shown text.
class PlainSink {
 public:
  PlainSink(qsizetype limit, bool lines) : limit_(limit), lines_(lines) {}

  bool full() const { return shown_ >= limit_; }

  void text(QStringView piece, bool pre = false) {
    QString& target = headers_ > 0 ? header_ : line_;
    for (const QChar c : piece) {
      if (isWordMark(c)) continue;
      if (pre && c == u'\n' && headers_ == 0) {
        gap_ = Gap::line;
        lineBreak();
        continue;
      }
      if (isHtmlSpace(c)) {
        if (gap_ == Gap::none) gap_ = Gap::space;
        continue;
      }
      if (gap_ == Gap::line && headers_ == 0 && lines_) {
        flushLine();
      } else if (gap_ != Gap::none && !target.isEmpty() && !target.back().isSpace()) {
        target += QLatin1Char(' ');
        if (spoilers_ == 0) ++shown_;
      }
      gap_ = Gap::none;
      target += c;
      if (spoilers_ == 0) ++shown_;
    }
  }

  void space() {
    if (gap_ == Gap::none) gap_ = Gap::space;
  }
  void lineBreak() { gap_ = Gap::line; }

  void spoilerStart() {
    flushLine();
    pieces_.append(PlainPiece{PlainPiece::Kind::spoilerStart, QString()});
    ++spoilers_;
  }
  void spoilerEnd() {
    flushLine();
    pieces_.append(PlainPiece{PlainPiece::Kind::spoilerEnd, QString()});
    --spoilers_;
  }
  void headerStart() {
    if (headers_++ > 0) return;
    flushLine();
    header_.clear();
  }
  void headerEnd() {
    if (--headers_ > 0) return;
    pieces_.append(PlainPiece{PlainPiece::Kind::spoilerHeader, header_.simplified()});
    header_.clear();
    gap_ = Gap::line;
  }

  PlainReading take(bool more) {
    while (headers_ > 0) headerEnd();
    while (spoilers_ > 0) spoilerEnd();
    flushLine();
    return PlainReading{std::move(pieces_), more};
  }

 private:
  void flushLine() {
    if (!line_.isEmpty()) pieces_.append(PlainPiece{PlainPiece::Kind::line, std::move(line_)});
    line_.clear();
    gap_ = Gap::none;
  }

  enum class Gap { none, space, line };
  const qsizetype limit_;
  const bool lines_;
  QList<PlainPiece> pieces_;
  QString line_;
  QString header_;
  Gap gap_ = Gap::none;
  int spoilers_ = 0;
  int headers_ = 0;
  qsizetype shown_ = 0;
};

// One tag as the tokenizer reads it, with the attributes the scan looks at.
struct Tag {
  QString name;  // lower case
  bool end = false;
  bool selfClosing = false;
  QString classes;
  QString alt;
  QString title;
  QString encoding;
  bool ariaHidden = false;
  bool hasAlt = false;
  bool hasTitle = false;
};

// Reads the tag at `at` ("<" and a letter, or "</" and a letter). Answers where the
// input goes on, or -1 when the input ends inside the tag (the tokenizer then drops it).
qsizetype readTag(QStringView html, qsizetype at, Tag& tag) {
  const qsizetype size = html.size();
  qsizetype i = at + 1;
  tag.end = html[i] == u'/';
  if (tag.end) ++i;
  const qsizetype nameStart = i;
  while (i < size && !isHtmlSpace(html[i]) && html[i] != u'/' && html[i] != u'>') ++i;
  tag.name = html.mid(nameStart, i - nameStart).toString().toLower();
  QStringList seen;  // the first of attributes of the same name counts
  for (;;) {
    while (i < size && (isHtmlSpace(html[i]) || html[i] == u'/')) {
      tag.selfClosing = html[i] == u'/';
      ++i;
    }
    if (i >= size) return -1;
    if (html[i] == u'>') return i + 1;
    tag.selfClosing = false;
    const qsizetype attrStart = i;
    ++i;  // a first "=" belongs to the name
    while (i < size && !isHtmlSpace(html[i]) && html[i] != u'/' && html[i] != u'>' && html[i] != u'=') ++i;
    const QStringView attrName = html.mid(attrStart, i - attrStart);
    while (i < size && isHtmlSpace(html[i])) ++i;
    QStringView value;
    bool valued = false;
    if (i < size && html[i] == u'=') {
      ++i;
      while (i < size && isHtmlSpace(html[i])) ++i;
      if (i >= size) return -1;
      valued = true;
      if (html[i] == u'"' || html[i] == u'\'') {
        const qsizetype close = html.indexOf(html[i], i + 1);
        if (close < 0) return -1;
        value = html.mid(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const qsizetype valueStart = i;
        while (i < size && !isHtmlSpace(html[i]) && html[i] != u'>') ++i;
        value = html.mid(valueStart, i - valueStart);
      }
    }
    if (tag.end || attrName.size() > 16) continue;
    const QString name = attrName.toString().toLower();
    if (!oneOf(name, {u"class", u"alt", u"title", u"encoding", u"aria-hidden"}) || seen.contains(name)) continue;
    seen.append(name);
    const QString text = valued ? decoded(value, true) : QString();
    if (name == u"class") {
      tag.classes = text;
    } else if (name == u"alt") {
      tag.alt = text;
      tag.hasAlt = true;
    } else if (name == u"title") {
      tag.title = text;
      tag.hasTitle = true;
    } else if (name == u"encoding") {
      tag.encoding = text;
    } else {
      tag.ariaHidden = text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
  }
}

bool hasClass(const QString& classes, QStringView name) {
  for (const QStringView token : QStringView(classes).tokenize(u' ', Qt::SkipEmptyParts)) {
    if (token.trimmed() == name) return true;
  }
  return false;
}

// The code of an emoji's class ("emoji-1f600" gives "1f600"), or "".
QString emojiCode(const QString& classes) {
  for (const QStringView token : QStringView(classes).tokenize(u' ', Qt::SkipEmptyParts)) {
    if (token.contains(u"emoji-")) return token.toString().remove(QStringLiteral("emoji-"));
  }
  return {};
}

// Where an end tag looks for the element it closes, as the parser does: down from
// the top to the nearest element that bounds its scope; past it, it closes nothing.
namespace scope {
constexpr int special = 0;  // most end tags: any element of the special kind bounds it
constexpr int element = 1;  // blocks: tables, cells, objects and templates bound it
constexpr int button = 2;   // p: buttons too
constexpr int listItem = 3; // li: lists too
constexpr int table = 4;    // table parts: only a table
constexpr int kinds = 5;
}  // namespace scope

// The scopes an open element bounds.
quint8 boundedScopes(QStringView name, bool foreign) {
  quint8 bounds = 0;
  auto add = [&](int kind) { bounds |= quint8(1 << kind); };
  const bool element = foreign ? oneOf(name, {u"mi", u"mo", u"mn", u"ms", u"mtext", u"annotation-xml",
                                              u"foreignobject", u"desc", u"title"})
                               : oneOf(name, {u"applet", u"caption", u"html", u"table", u"td", u"th", u"marquee",
                                              u"object", u"template"});
  if (element) {
    add(scope::element);
    add(scope::button);
    add(scope::listItem);
    add(scope::special);
  }
  if (!foreign && name == u"button") add(scope::button);
  if (!foreign && (name == u"ol" || name == u"ul")) add(scope::listItem);
  if (!foreign && oneOf(name, {u"html", u"table", u"template"})) add(scope::table);
  if (!foreign && oneOf(name, {u"address", u"area", u"article", u"aside", u"base", u"basefont", u"bgsound",
                                u"blockquote", u"body", u"br", u"button", u"center", u"col", u"colgroup", u"dd",
                                u"details", u"dir", u"div", u"dl", u"dt", u"embed", u"fieldset", u"figcaption",
                                u"figure", u"footer", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4",
                                u"h5", u"h6", u"head", u"header", u"hgroup", u"hr", u"iframe", u"img", u"input",
                                u"li", u"link", u"listing", u"main", u"menu", u"meta", u"nav", u"noembed",
                                u"noframes", u"noscript", u"ol", u"p", u"param", u"plaintext", u"pre", u"script",
                                u"section", u"select", u"source", u"style", u"summary", u"tbody", u"textarea",
                                u"tfoot", u"thead", u"title", u"tr", u"track", u"ul", u"wbr", u"xmp"})) {
    add(scope::special);
  }
  return bounds;
}

// The scope an end tag looks in.
int scopeOf(QStringView name) {
  if (name == u"p") return scope::button;
  if (name == u"li") return scope::listItem;
  if (oneOf(name, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption", u"colgroup"})) {
    return scope::table;
  }
  if (oneOf(name, {u"address", u"article", u"aside", u"blockquote", u"button", u"center", u"details", u"dialog",
                   u"dir", u"div", u"dl", u"fieldset", u"figcaption", u"figure", u"footer", u"header", u"hgroup",
                   u"listing", u"main", u"menu", u"nav", u"ol", u"pre", u"section", u"summary", u"ul", u"applet",
                   u"marquee", u"object", u"dd", u"dt", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"form",
                   u"template"})) {
    return scope::element;
  }
  return scope::special;
}

bool isHeadingName(QStringView name) { return oneOf(name, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}); }

// What an open element started; the scan's context is the sum of its open elements.
namespace role {
constexpr quint8 hidden = 1;  // its content is not shown
constexpr quint8 spoilerHeader = 2;
constexpr quint8 spoilerContent = 4;
constexpr quint8 formula = 8;      // a formula, shown as its TeX source
constexpr quint8 annotation = 16;  // the formula's TeX source
constexpr quint8 foreign = 32;     // SVG or MathML: a self-closing tag opens nothing
constexpr quint8 pre = 64;
constexpr int kinds = 7;
}  // namespace role

struct Open {
  QString name;
  quint8 roles = 0;
  int linkTitle = -1;  // the title of the link it lies in, an index into the titles
  quint8 bounds = 0;   // the scopes it bounds
};

class PlainScan {
 public:
  PlainScan(QStringView html, PlainSink& sink) : html_(html), sink_(sink) {}

  bool run() {
    const qsizetype size = html_.size();
    qsizetype i = 0;
    while (i < size && !sink_.full()) {
      const QChar c = html_[i];
      if (c == u'<') {
        i = markup(i);
        continue;
      }
      if (c == u'&') {
        const auto [value, next] = referenceAt(html_, i, false);
        if (next > 0) {
          text(value);
          i = next;
          continue;
        }
      }
      const qsizetype start = i;
      while (i < size && html_[i] != u'<' && html_[i] != u'&') ++i;
      if (i == start) ++i;
      text(html_.mid(start, i - start));
    }
    endFormula();
    return i < size;
  }

 private:
  bool in(quint8 kind) const { return count_[std::countr_zero(unsigned(kind))] > 0; }

  void text(QStringView value) {
    if (in(role::hidden)) return;
    if (in(role::formula)) {
      (in(role::annotation) ? tex_ : formulaText_) += value;
      return;
    }
    sink_.text(value, in(role::pre));
  }

  // Markup at `at` ("<"): answers where the text goes on.
  qsizetype markup(qsizetype at) {
    const qsizetype size = html_.size();
    const QStringView rest = html_.mid(at);
    if (rest.startsWith(u"<!--")) {
      if (rest.startsWith(u"<!-->")) return at + 5;
      if (rest.startsWith(u"<!--->")) return at + 6;
      for (qsizetype from = at + 4;;) {
        const qsizetype dashes = html_.indexOf(u"--", from);
        if (dashes < 0) return size;
        if (dashes + 2 < size && html_[dashes + 2] == u'>') return dashes + 3;
        if (dashes + 3 < size && html_[dashes + 2] == u'!' && html_[dashes + 3] == u'>') return dashes + 4;
        from = dashes + 1;
      }
    }
    if (rest.startsWith(u"<!") || rest.startsWith(u"<?") ||
        (rest.startsWith(u"</") && rest.size() > 2 && !isAsciiAlpha(rest[2]) && rest[2] != u'>')) {
      // A bogus comment: to the next ">".
      const qsizetype close = html_.indexOf(u'>', at + 2);
      return close < 0 ? size : close + 1;
    }
    if (rest.startsWith(u"</>")) return at + 3;
    const bool tagStart = rest.size() > 1 && (isAsciiAlpha(rest[1]) || (rest[1] == u'/' && rest.size() > 2 && isAsciiAlpha(rest[2])));
    if (!tagStart) {
      text(rest.left(1));
      return at + 1;
    }
    Tag tag;
    const qsizetype next = readTag(html_, at, tag);
    if (next < 0) return size;
    if (tag.end) {
      close(tag.name);
      return next;
    }
    return start(tag, next);
  }

  qsizetype start(const Tag& tag, qsizetype next) {
    const QString& name = tag.name;
    const bool foreignContext = in(role::foreign);
    if (name == u"plaintext" && !foreignContext) {
      text(html_.mid(next));
      return html_.size();
    }
    if (isRawText(name) && !foreignContext) {
      // Its text runs to its end tag.
      qsizetype end = next;
      for (;;) {
        end = html_.indexOf(QStringView(u"</"), end);
        if (end < 0) break;
        const QStringView after = html_.mid(end + 2);
        if (after.startsWith(name, Qt::CaseInsensitive) &&
            (after.size() == name.size() || isHtmlSpace(after[name.size()]) || after[name.size()] == u'/' ||
             after[name.size()] == u'>')) {
          break;
        }
        end += 2;
      }
      const qsizetype stop = end < 0 ? html_.size() : end;
      if (name == u"xmp" || name == u"noembed" || name == u"noframes") {
        if (!isDroppedTag(name)) text(html_.mid(next, stop - next));
      }
      return stop;
    }
    if (endsLine(name)) sink_.lineBreak();
    if (name == u"td" || name == u"th") sink_.space();
    if (name == u"img") {
      image(tag);
      return next;
    }
    const QString code = hasClass(tag.classes, u"emoji") ? emojiCode(tag.classes) : QString();
    if (!code.isEmpty() && !in(role::hidden)) text(emojiFromCode(code));
    if (isVoid(name) || (tag.selfClosing && foreignContext)) return next;
    if (!foreignContext && opensNothing(name, isOpen(QStringLiteral("table")))) return next;

    quint8 roles = 0;
    if (isDroppedTag(name) && !(in(role::formula) && name == u"math")) roles |= role::hidden;
    if (!code.isEmpty()) roles |= role::hidden;
    if (in(role::formula) && tag.ariaHidden) roles |= role::hidden;
    if (name == u"svg" || name == u"math") roles |= role::foreign;
    if (name == u"pre") roles |= role::pre;
    if (!in(role::hidden) && !in(role::formula)) {
      // A header shows none of a spoiler inside it.
      if (hasClass(tag.classes, u"spoiler-header")) roles |= role::spoilerHeader;
      else if (hasClass(tag.classes, u"spoiler-content")) roles |= in(role::spoilerHeader) ? role::hidden : role::spoilerContent;
      else if (hasClass(tag.classes, u"katex") || hasClass(tag.classes, u"katex-display")) roles |= role::formula;
    }
    if (in(role::formula) && name == u"annotation" && tag.encoding == u"application/x-tex") roles |= role::annotation;
    if (roles & role::spoilerHeader) sink_.headerStart();
    if (roles & role::spoilerContent) sink_.spoilerStart();
    if (roles & role::formula) {
      display_ = hasClass(tag.classes, u"katex-display");
      if (display_) sink_.lineBreak();
    }
    Open open{name, roles, open_.empty() ? -1 : open_.back().linkTitle};
    if (name == u"a") {
      open.linkTitle = -1;
      if (tag.hasTitle) {
        titles_.append(tag.title);
        open.linkTitle = int(titles_.size() - 1);
      }
    }
    for (int b = 0; b < role::kinds; ++b) {
      if (roles & (1 << b)) ++count_[b];
    }
    open.bounds = boundedScopes(name, foreignContext && name != u"svg" && name != u"math");
    const int index = int(open_.size());
    for (int s = 0; s < scope::kinds; ++s) {
      if (open.bounds & (1 << s)) bounds_[s].push_back(index);
    }
    named_[name].push_back(index);
    open_.push_back(std::move(open));
    return next;
  }

  void close(const QString& name) {
    if (endsLine(name)) sink_.lineBreak();
    if (name == u"td" || name == u"th") sink_.space();
    if (name == u"html" || name == u"body" || name == u"head") return;
    // The nearest open element it names (any heading for a heading), unless an
    // element that bounds its scope is nearer.
    int target = -1;
    auto nearest = [&](const QString& named) {
      const auto found = named_.constFind(named);
      if (found != named_.cend() && !found->empty()) target = std::max(target, found->back());
    };
    if (isHeadingName(name)) {
      for (const char16_t* heading : {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}) nearest(QString::fromUtf16(heading));
    } else {
      nearest(name);
    }
    const std::vector<int>& bounds = bounds_[scopeOf(name)];
    if (target < 0 || (!bounds.empty() && bounds.back() > target)) return;
    while (int(open_.size()) > target) pop();
  }

  bool isOpen(const QString& name) const {
    const auto found = named_.constFind(name);
    return found != named_.cend() && !found->empty();
  }

  void pop() {
    const int index = int(open_.size()) - 1;
    const Open open = std::move(open_.back());
    open_.pop_back();
    named_[open.name].pop_back();
    for (std::vector<int>& bounds : bounds_) {
      if (!bounds.empty() && bounds.back() == index) bounds.pop_back();
    }
    for (int b = 0; b < role::kinds; ++b) {
      if (open.roles & (1 << b)) --count_[b];
    }
    if ((open.roles & role::formula) && !in(role::formula)) endFormula();
    if (open.roles & role::spoilerContent) sink_.spoilerEnd();
    if (open.roles & role::spoilerHeader) sink_.headerEnd();
  }

  // A formula ends: its TeX source is its text, or what it reads as without one.
  void endFormula() {
    const QString source = (tex_.trimmed().isEmpty() ? formulaText_ : tex_).simplified();
    tex_.clear();
    formulaText_.clear();
    if (source.isEmpty()) return;
    if (display_) sink_.lineBreak();
    sink_.text(source);
    if (display_) sink_.lineBreak();
  }

  // An image as its description: its alt text, its title, or the title of the link
  // it lies in (an upload's file name).
  void image(const Tag& tag) {
    if (in(role::hidden)) return;
    QString label = tag.alt.trimmed();
    if (label.isEmpty() && !tag.hasAlt) label = tag.title.trimmed();
    if (label.isEmpty() && !open_.empty() && open_.back().linkTitle >= 0) label = titles_[open_.back().linkTitle].trimmed();
    if (!label.isEmpty()) text(label);
  }

  QStringView html_;
  PlainSink& sink_;
  std::vector<Open> open_;
  QHash<QString, std::vector<int>> named_;  // where the open elements of each name are, nearest last
  std::vector<int> bounds_[scope::kinds];   // where the open elements bounding each scope are, nearest last
  int count_[role::kinds] = {};
  QStringList titles_;
  QString tex_;
  QString formulaText_;
  bool display_ = false;
};

PlainReading readPlain(QStringView html, qsizetype limit, bool lines) {
  PlainSink sink(limit, lines);
  PlainScan scan(html, sink);
  const bool left = scan.run();
  return sink.take(left && sink.full());
}

// `text` with a place to break after every few characters of a run without one: a
// long run wraps anywhere, laid out in time proportional to its length.
QString breakLongRuns(const QString& text) {
  constexpr qsizetype kRun = 16;
  QString out;
  out.reserve(text.size() + text.size() / kRun);
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    run = c.isSpace() ? 0 : run + 1;
    out += c;
    if (run >= kRun && !c.isHighSurrogate() && i + 1 < text.size() && !text[i + 1].isSpace()) {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

// A line cut into paragraphs of at most kRunChars, at a blank where there is one.
QStringList paragraphsOf(const QString& line) {
  QStringList out;
  qsizetype from = 0;
  while (line.size() - from > detail::kRunChars) {
    // Looked for within the paragraph only: a long run without one costs no more.
    const qsizetype blank = QStringView(line).mid(from, detail::kRunChars + 1).lastIndexOf(QLatin1Char(' '));
    qsizetype cut = blank > 0 ? from + blank : from + detail::kRunChars;
    if (line[cut - 1].isHighSurrogate()) --cut;
    out.append(line.mid(from, cut - from).trimmed());
    from = cut;
  }
  out.append(line.mid(from).trimmed());
  out.removeAll(QString());
  return out;
}

}  // namespace

QString plainText(const QString& html, qsizetype limit, bool* more, bool lines) {
  const PlainReading reading = readPlain(html, limit, lines);
  QString text;
  int spoilers = 0;
  for (const PlainPiece& piece : reading.pieces) {
    switch (piece.kind) {
      case PlainPiece::Kind::spoilerStart: ++spoilers; continue;
      case PlainPiece::Kind::spoilerEnd: --spoilers; continue;
      default: break;
    }
    if (spoilers > 0 || piece.text.isEmpty()) continue;
    if (!text.isEmpty()) text += lines ? QLatin1Char('\n') : QLatin1Char(' ');
    text += piece.text;
  }
  if (more) *more = reading.more || text.size() > limit;
  text.truncate(limit);
  return text;
}

MessageLine plainLine(const QString& html) {
  // More than a row shows.
  const PlainReading reading = readPlain(html, 300, false);
  MessageLine line;
  int spoilers = 0;
  // Pieces apart by a blank, as the readers' line keeps them.
  auto add = [&](PreviewRun::Kind kind, const QString& text, const QString& spoken) {
    const bool after = !line.preview.isEmpty();
    if (after && kind == PreviewRun::Kind::text && line.preview.last().kind == kind) {
      line.preview.last().text += QLatin1Char(' ') + text;
    } else {
      line.preview.append(PreviewRun{kind, after ? QLatin1Char(' ') + text : text, QString()});
    }
    if (!line.spoken.isEmpty()) line.spoken += QLatin1Char(' ');
    line.spoken += spoken;
  };
  for (const PlainPiece& piece : reading.pieces) {
    switch (piece.kind) {
      case PlainPiece::Kind::spoilerStart: ++spoilers; break;
      case PlainPiece::Kind::spoilerEnd: --spoilers; break;
      case PlainPiece::Kind::spoilerHeader:
        if (spoilers > 0) break;
        // A spoiler shows its header, or the word for it; never what it hides.
        if (piece.text.isEmpty()) add(PreviewRun::Kind::spoiler, QString(), detail::spokenSpoilerMark());
        else add(PreviewRun::Kind::text, piece.text, detail::spokenSpoilerMark() + QStringLiteral(": ") + piece.text);
        break;
      case PlainPiece::Kind::line:
        if (spoilers == 0) add(PreviewRun::Kind::text, piece.text, piece.text);
        break;
    }
  }
  return line;
}

Message plainMessage(const QString& html) {
  // As much as the readers take; the view shows the rest on "Show more".
  const bool cut = html.size() > kMaxHtmlBytes;
  const PlainReading reading = readPlain(QStringView(html).left(kMaxHtmlBytes), kMaxHtmlBytes, true);
  Message message;
  // The blocks being filled: the message's, then those of each open spoiler.
  std::vector<Block> spoilers;
  auto blocks = [&]() -> Blocks& { return spoilers.empty() ? message.blocks : spoilers.back().children; };
  QStringList spoken;
  for (const PlainPiece& piece : reading.pieces) {
    switch (piece.kind) {
      case PlainPiece::Kind::line:
        for (const QString& paragraph : paragraphsOf(piece.text)) {
          Block block;
          block.text = breakLongRuns(paragraph).toHtmlEscaped();
          blocks().append(std::move(block));
        }
        if (spoilers.empty()) spoken.append(piece.text);
        break;
      case PlainPiece::Kind::spoilerHeader: {
        Block block;
        block.kind = BlockKind::spoilerHeader;
        block.text = breakLongRuns(piece.text).toHtmlEscaped();
        blocks().append(std::move(block));
        if (spoilers.empty()) {
          spoken.append(piece.text.isEmpty() ? QString(detail::spokenSpoilerMark())
                                             : detail::spokenSpoilerMark() + QStringLiteral(": ") + piece.text);
        }
        break;
      }
      case PlainPiece::Kind::spoilerStart: {
        Block block;
        block.kind = BlockKind::spoiler;
        spoilers.push_back(std::move(block));
        break;
      }
      case PlainPiece::Kind::spoilerEnd: {
        if (spoilers.empty()) break;
        Block block = std::move(spoilers.back());
        spoilers.pop_back();
        blocks().append(std::move(block));
        break;
      }
    }
  }
  message.spoken = spoken.join(QLatin1Char('\n'));
  if (message.spoken.size() > kSpokenTextLimit) message.spoken = message.spoken.left(kSpokenTextLimit) + QStringLiteral(" …");
  message.cut = cut;
  if (cut) {
    Block more;
    more.text = QStringLiteral("…");
    message.blocks.append(more);
    message.spoken += QStringLiteral(" …");
  }
  return message;
}

}  // namespace message_html
