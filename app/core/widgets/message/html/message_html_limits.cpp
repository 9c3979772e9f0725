#include "core/widgets/message/html/message_html_limits.h"

#include <gumbo.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace message_html {

namespace {

GumboOptions boundedOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements without an end tag.
bool isVoid(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_BR:
    case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR: case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Elements the parser opens again after an end tag closed them from outside.
bool isFormatting(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

// An end tag looks no further down the open elements than these.
bool isScopeBoundary(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_APPLET: case GUMBO_TAG_CAPTION: case GUMBO_TAG_HTML: case GUMBO_TAG_TABLE: case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_MI:
    case GUMBO_TAG_MO: case GUMBO_TAG_MN: case GUMBO_TAG_MS: case GUMBO_TAG_MTEXT: case GUMBO_TAG_ANNOTATION_XML:
    case GUMBO_TAG_FOREIGNOBJECT: case GUMBO_TAG_DESC: case GUMBO_TAG_TITLE:
      return true;
    default:
      return false;
  }
}

// Elements whose content the parser reads as text up to their end tag.
bool isRawText(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TITLE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// A pass over the input with the HTML tokenizer's rules for where markup is (tags
// and their attributes, comments, raw text), keeping the parser's open elements as
// a stack of names.
class Bounder {
 public:
  Bounder(const QByteArray& in, qsizetype maxBytes, int maxTags)
      : in_(in), data_(in.constData()), size_(std::min(in.size(), maxBytes)), maxTags_(maxTags) {
    shortened_ = size_ < in.size();
  }

  QByteArray run(bool* cut) {
    qsizetype i = 0;
    while (i < size_) {
      const char* found = static_cast<const char*>(std::memchr(data_ + i, '<', size_t(size_ - i)));
      if (!found) break;
      i = found - data_;
      if (i + 1 >= size_) break;
      const char next = data_[i + 1];
      const bool markup = isAsciiLetter(next) || next == '!' || next == '/' || next == '?';
      if (!markup) {
        ++i;
        continue;
      }
      if (++tags_ > maxTags_) {
        size_ = i;
        shortened_ = true;
        break;
      }
      if (next == '!') i = declarationEnd(i);
      else if (next == '?') i = untilClosingBracket(i + 2);
      else if (next == '/') i = isAsciiLetter(i + 2 < size_ ? data_[i + 2] : 0) ? tag(i, true) : untilClosingBracket(i + 2);
      else i = tag(i, false);
    }
    if (cut) *cut = shortened_;
    // Nothing left out: the input itself, not a copy.
    if (copied_ == 0) return in_.left(size_);
    out_.append(data_ + copied_, size_ - copied_);
    return std::move(out_);
  }

 private:
  struct Open {
    GumboTag tag;
    qsizetype name;  // where the name is in the input, for names the parser does not know
    int length;
  };

  bool at(qsizetype i, const char* text) const {
    const qsizetype n = qsizetype(std::strlen(text));
    return i + n <= size_ && std::memcmp(data_ + i, text, size_t(n)) == 0;
  }
  bool atName(qsizetype i, QByteArrayView name) const {
    return i + name.size() <= size_ && qstrnicmp(data_ + i, name.data(), size_t(name.size())) == 0;
  }
  qsizetype untilClosingBracket(qsizetype from) const {
    const char* found = from < size_ ? static_cast<const char*>(std::memchr(data_ + from, '>', size_t(size_ - from))) : nullptr;
    return found ? found - data_ + 1 : size_;
  }
  qsizetype find(const char* text, qsizetype from) const {
    const qsizetype found = QByteArrayView(data_, size_).indexOf(QByteArrayView(text), from);
    return found < 0 ? size_ : found;
  }

  // Comments, CDATA in SVG or MathML, and the rest of "<!" up to its ">".
  qsizetype declarationEnd(qsizetype i) const {
    if (at(i, "<!--")) {
      if (at(i + 4, ">")) return i + 5;
      if (at(i + 4, "->")) return i + 6;
      // "-->" or "--!>" ends it.
      for (qsizetype p = find("--", i + 4); p < size_; p = find("--", p + 1)) {
        if (at(p + 2, ">")) return p + 3;
        if (at(p + 2, "!>")) return p + 4;
      }
      return size_;
    }
    if (foreign_ > 0 && at(i, "<![CDATA[")) {
      const qsizetype close = find("]]>", i + 9);
      return close == size_ ? size_ : close + 3;
    }
    return untilClosingBracket(i + 2);
  }

  // Drops the input from `from` to `to`.
  void drop(qsizetype from, qsizetype to) {
    if (out_.isNull()) out_.reserve(size_);
    out_.append(data_ + copied_, from - copied_);
    copied_ = to;
  }

  bool same(const Open& open, GumboTag tag, qsizetype name, int length) const {
    if (open.tag != tag) return false;
    if (tag != GUMBO_TAG_UNKNOWN) return true;
    return open.length == length && qstrnicmp(data_ + open.name, data_ + name, size_t(length)) == 0;
  }

  // A tag from its "<" on: its attributes within their limits, the open elements
  // as the parser keeps them. Answers where scanning goes on.
  qsizetype tag(qsizetype start, bool closing) {
    const qsizetype nameStart = start + (closing ? 2 : 1);
    qsizetype p = nameStart;
    while (p < size_ && !isSpace(data_[p]) && data_[p] != '/' && data_[p] != '>') ++p;
    const int nameLength = int(p - nameStart);
    const GumboTag name = gumbo_tagn_enum(data_ + nameStart, unsigned(nameLength));
    const bool noAttributes = name == GUMBO_TAG_HTML || name == GUMBO_TAG_BODY;
    drops_.clear();
    bool selfClosing = false;
    qsizetype end = size_;
    bool ended = false;
    int attributes = 0;
    while (p < size_) {
      const qsizetype before = p;
      while (p < size_ && isSpace(data_[p])) ++p;
      if (p >= size_) break;
      if (data_[p] == '>') {
        end = p + 1;
        ended = true;
        break;
      }
      if (data_[p] == '/') {
        if (p + 1 < size_ && data_[p + 1] == '>') {
          selfClosing = true;
          end = p + 2;
          ended = true;
          break;
        }
        ++p;
        continue;
      }
      // An attribute: its name (a first "=" included), then "=" and its value.
      const qsizetype attribute = p++;
      while (p < size_ && !isSpace(data_[p]) && data_[p] != '/' && data_[p] != '>' && data_[p] != '=') ++p;
      qsizetype q = p;
      while (q < size_ && isSpace(data_[q])) ++q;
      if (q < size_ && data_[q] == '=') {
        ++q;
        while (q < size_ && isSpace(data_[q])) ++q;
        if (q < size_ && (data_[q] == '"' || data_[q] == '\'')) {
          const char* close = static_cast<const char*>(std::memchr(data_ + q + 1, data_[q], size_t(size_ - q - 1)));
          p = close ? close - data_ + 1 : size_;
        } else {
          while (q < size_ && !isSpace(data_[q]) && data_[q] != '>') ++q;
          p = q;
        }
      }
      const qsizetype bytes = p - attribute;
      if (noAttributes || ++attributes > kMaxAttributesPerTag || attributeBytes_ + bytes > kMaxAttributeBytes) {
        drops_.push_back({before, p});
      } else {
        attributeBytes_ += bytes;
      }
    }
    // A tag the input ends in: the parser leaves it out.
    if (!ended) return size_;
    if (closing) {
      close(name, nameStart, nameLength);
      applyDrops();
      return end;
    }
    const bool opens = !isVoid(name) && !(selfClosing && foreign_ > 0);
    if (opens) {
      if (int(open_.size()) + lingering_ >= kMaxOpenElements) {
        // Deeper elements are read as the text they hold.
        drop(start, end);
        return end;
      }
      open_.push_back(Open{name, nameStart, nameLength});
      count(open_.back(), 1);
      if (name == GUMBO_TAG_SVG || name == GUMBO_TAG_MATH) ++foreign_;
    }
    applyDrops();
    if (!opens || foreign_ > 0 || !isRawText(name)) return end;
    if (name == GUMBO_TAG_PLAINTEXT) return size_;
    return name == GUMBO_TAG_SCRIPT ? scriptEnd(end) : endTagOf(QByteArrayView(data_ + nameStart, nameLength), end);
  }

  void applyDrops() {
    for (const auto& [from, to] : drops_) drop(from, to);
  }

  // An end tag closes the element it names when that is open within its scope,
  // with the ones above it; a formatting element closed from outside stays open.
  void close(GumboTag tag, qsizetype name, int length) {
    // Nothing of that name open: the common stray end tag costs no look through the stack.
    if (tag == GUMBO_TAG_UNKNOWN ? unknownOpen_.value(lowered(name, length)) == 0 : knownOpen_[tag] == 0) return;
    qsizetype k = qsizetype(open_.size()) - 1;
    for (; k >= 0; --k) {
      const Open& open = open_[size_t(k)];
      if (same(open, tag, name, length)) break;
      if (isScopeBoundary(open.tag) || (tag == GUMBO_TAG_P && open.tag == GUMBO_TAG_BUTTON) ||
          (tag == GUMBO_TAG_LI && (open.tag == GUMBO_TAG_UL || open.tag == GUMBO_TAG_OL))) {
        return;
      }
    }
    if (k < 0) return;
    if (isFormatting(tag) && k != qsizetype(open_.size()) - 1) return;
    while (qsizetype(open_.size()) > k) {
      const Open& popped = open_.back();
      if (popped.tag == GUMBO_TAG_SVG || popped.tag == GUMBO_TAG_MATH) --foreign_;
      if (isFormatting(popped.tag) && qsizetype(open_.size()) - 1 != k) ++lingering_;
      count(popped, -1);
      open_.pop_back();
    }
  }

  QByteArray lowered(qsizetype name, int length) const { return QByteArray(data_ + name, length).toLower(); }

  void count(const Open& open, int change) {
    if (open.tag == GUMBO_TAG_UNKNOWN) unknownOpen_[lowered(open.name, open.length)] += change;
    else knownOpen_[open.tag] += change;
  }

  // Where the end tag of a raw-text element begins: scanning goes on there.
  qsizetype endTagOf(QByteArrayView name, qsizetype from) const {
    for (qsizetype i = find("</", from); i < size_; i = find("</", i + 2)) {
      if (closesRawText(i, name)) return i;
    }
    return size_;
  }
  bool closesRawText(qsizetype i, QByteArrayView name) const {
    const qsizetype after = i + 2 + name.size();
    return atName(i + 2, name) && (after >= size_ || isSpace(data_[after]) || data_[after] == '/' || data_[after] == '>');
  }

  // A script ends at its end tag, except within "<!--" after a nested "<script".
  qsizetype scriptEnd(qsizetype from) const {
    static constexpr QByteArrayView script("script");
    int state = 0;  // 0: script data, 1: escaped, 2: escaped twice
    for (qsizetype i = from; i < size_; ++i) {
      const char c = data_[i];
      if (c == '-' && state > 0 && at(i, "-->")) {
        state = 0;
        i += 2;
      } else if (c == '<' && at(i + 1, "/") && closesRawText(i, script)) {
        if (state < 2) return i;
        state = 1;
      } else if (c == '<' && state == 0 && at(i, "<!--")) {
        state = 1;
        i += 3;
      } else if (c == '<' && state == 1 && closesRawText(i - 1, script)) {
        state = 2;
      }
    }
    return size_;
  }

  const QByteArray& in_;
  const char* data_;
  qsizetype size_;
  const int maxTags_;
  bool shortened_ = false;
  QByteArray out_;
  qsizetype copied_ = 0;  // what comes before is in `out_` or dropped
  int tags_ = 0;
  std::vector<Open> open_;
  // How many elements of each name are open.
  std::array<int, GUMBO_TAG_LAST + 1> knownOpen_{};
  QHash<QByteArray, int> unknownOpen_;
  int lingering_ = 0;  // formatting elements the parser will open again
  int foreign_ = 0;    // SVG and MathML elements open
  qsizetype attributeBytes_ = 0;
  std::vector<std::pair<qsizetype, qsizetype>> drops_;
};

}  // namespace

QByteArray boundedBytes(const QByteArray& html, bool* cut, qsizetype maxBytes, int maxTags) {
  return Bounder(html, maxBytes, maxTags).run(cut);
}

QByteArray boundedInput(const QString& html, bool* cut) { return boundedBytes(html.toUtf8(), cut); }

BoundedParse::BoundedParse(const QString& html) {
  input_ = boundedInput(html, &cut_);
  const GumboOptions options = boundedOptions();
  output_ = gumbo_parse_with_options(&options, input_.constData(), size_t(input_.size()));
}

BoundedParse::BoundedParse(QByteArray bounded) : input_(std::move(bounded)) {
  const GumboOptions options = boundedOptions();
  output_ = gumbo_parse_with_options(&options, input_.constData(), size_t(input_.size()));
}

BoundedParse::~BoundedParse() {
  if (!output_) return;
  const GumboOptions options = boundedOptions();
  gumbo_destroy_output(&options, output_);
}

const GumboNode* BoundedParse::root() const { return output_ ? output_->root : nullptr; }

}  // namespace message_html
