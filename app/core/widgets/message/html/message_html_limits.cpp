#include "core/widgets/message/html/message_html_limits.h"

#include <gumbo.h>

#include <QHash>

#include <algorithm>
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

// Start tags that leave SVG and MathML: the parser closes the foreign elements and
// reads the tag as HTML.
bool leavesForeignContent(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_CODE: case GUMBO_TAG_DD: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_EMBED: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MENU: case GUMBO_TAG_META: case GUMBO_TAG_NOBR: case GUMBO_TAG_OL: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_RUBY: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_STRIKE: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_VAR:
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

// Elements the parser keeps in its list of active formatting elements.
bool isFormatting(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

bool isHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

// Start tags before which the parser, reading the body, surely makes again the
// formatting elements it closed.
bool surelyRemakes(GumboTag tag) {
  return isFormatting(tag) || tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_SUB || tag == GUMBO_TAG_SUP ||
         tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_BR || tag == GUMBO_TAG_UNKNOWN;
}

// Start tags the parser reads by rules of their own (tables, forms, selects,
// templates, the head and frames): it may leave them out, or put them elsewhere
// than on top of its open elements.
bool opensByOwnRules(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TABLE: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_COL: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_HEAD: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FORM: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_ISINDEX: case GUMBO_TAG_MENUITEM:
      return true;
    default:
      return false;
  }
}

// Start tags that close an open p element in button scope before they open.
bool closesParagraph(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_MENU: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_FORM: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_HR: case GUMBO_TAG_XMP: case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT:
      return true;
    default:
      return isHeading(tag);
  }
}

enum class Space : unsigned char { html, svg, math };

// What is kept of the input past the point where the pass stops telling markup
// from text. No message of the server gets there.
constexpr qsizetype kUnsureBytes = 16 * 1024;

// A pass over the input with the HTML tokenizer's rules for where markup is (tags
// and their attributes, comments, raw text), keeping the parser's open elements as
// a stack of names. Wherever it cannot be sure what the parser does, it counts
// more than the parser keeps, never less: an end tag closes only the element on
// top of the stack, text the parser may read as markup counts each "<" and letter
// in it as an element opened, and so does each tag that opens nothing in this
// pass's reading once the parser may read HTML where this pass reads SVG or MathML.
class Bounder {
 public:
  Bounder(const QByteArray& in, qsizetype maxBytes, int maxTags, qsizetype maxRemade)
      : in_(in), data_(in.constData()), size_(std::min(in.size(), maxBytes)), maxTags_(maxTags),
        remakeBudget_(maxRemade >= 0 ? maxRemade : std::max(kMinRemade, size_ / kBytesPerRemade)) {
    shortened_ = size_ < in.size();
  }

  QByteArray run(bool* cut) {
    qsizetype i = 0;
    while (i < size_) {
      if (unsure_) {
        countMore(i, size_, true);
        break;
      }
      const char* found = static_cast<const char*>(std::memchr(data_ + i, '<', size_t(size_ - i)));
      const qsizetype markupAt = found ? found - data_ : size_;
      if (markupAt > i && !remakeBeforeText(i)) break;
      i = markupAt;
      if (i + 1 >= size_) {
        // A last "<" is text.
        if (i < size_) remakeBeforeText(i);
        break;
      }
      const char next = data_[i + 1];
      const bool markup = isAsciiLetter(next) || next == '!' || next == '/' || next == '?';
      if (!markup) {
        // A "<" that starts no markup is text.
        if (!remakeBeforeText(i)) break;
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
    Space space;
    int weight;  // this element and the ones the parser opens with it
    int kind;    // its entry in the parser's list of formatting elements (kNoEntry: none)
  };
  static constexpr int kNoEntry = -1;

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

  // Elements the parser may hold open.
  int opened() const { return openWeight_ + maybeOpen_; }

  // Whether the parser may read text here other than the way this pass does: within
  // SVG or MathML (which read raw text and CDATA their own way, and which the parser
  // leaves on tags this pass does not follow), after the pass lost track of them,
  // within a select (which ignores most tags), within a template (whose column
  // groups ignore them too) or after a frameset.
  bool unsureContext() const { return foreign_ > 0 || foreignLost_ || selects_ > 0 || templates_ > 0 || frameset_; }
  // Whether this pass no longer follows what the parser holds open at all: past a
  // point where the parser may have left SVG or MathML, within a select, after a
  // frameset, or where the pass gave up telling markup from text.
  bool lostTrack() const { return foreignLost_ || selects_ > 0 || frameset_ || unsure_; }

  // What the parser makes again. It keeps formatting elements (b, i, a, ...) in a
  // list beside its open elements; one it closes by other means than its own end
  // tag stays listed, and before the next text (and most start tags) it makes again,
  // on top of its open elements, every listed element that is no longer open, with
  // all its attributes. This pass keeps that list as far as the count needs:
  // - each formatting start tag lists an entry of a kind: its name and attributes as
  //   written (of kinds alike the parser keeps three, so a kind counts three times at
  //   most; a tag that lost attributes to the limits is a kind of its own);
  // - an entry leaves the list only where the parser surely takes it out: at its end
  //   tag while its element is known to be on top of the parser's open elements;
  // - wherever the parser may close open elements this pass keeps (an end tag that
  //   does not name the element known to be on top, a start tag that may close a
  //   paragraph or list item, anything in a context the pass does not follow), the
  //   list counts as unclean, and the next text or start tag is charged with all of
  //   it, as if every entry were made again there;
  // - open_[base_..] are the top of the parser's open elements, in order; beneath,
  //   the parser may hold other elements (ones it made again, or fewer of open_'s),
  //   and an end tag that reaches there counts as closing anything.
  // Wherever the parser may have made elements again, they lie on top of what it
  // held there: base_ rises to the top. And once it may have reordered the list (its
  // adoption agency, run by a formatting end tag not known to close the element on
  // top, or by an a or nobr start tag with one listed), it may make elements again
  // at any text or start tag.

  // The parser may close open elements here.
  void mayClose() { unclean_ = true; }
  // From here on, what the parser holds under its top may differ from open_.
  void topUnknown() {
    base_ = open_.size();
    bottomKnown_ = false;
  }
  // Whether the element on top of the parser's open elements is known: open_'s top,
  // or the document's own elements when both hold nothing else.
  bool topKnown() const { return open_.size() > base_ || (open_.empty() && bottomKnown_); }
  const Open* knownTop() const { return open_.size() > base_ ? &open_.back() : nullptr; }

  int newKind(int weight) {
    kindEntries_.push_back(0);
    kindWeight_.push_back(weight);
    return int(kindEntries_.size() - 1);
  }
  int addEntry(GumboTag tag, QByteArrayView attributes, int weight, bool ownKind) {
    ++tagEntries_[tag];
    int kind = 0;
    if (ownKind) {
      kind = newKind(weight);
    } else {
      QByteArray key(1, char(tag));
      key += attributes;
      const auto found = kinds_.constFind(key);
      kind = found != kinds_.cend() ? *found : newKind(weight);
      if (found == kinds_.cend()) kinds_.insert(key, kind);
    }
    if (++kindEntries_[size_t(kind)] <= 3) remakeCost_ += kindWeight_[size_t(kind)];
    return kind;
  }
  void removeEntry(GumboTag tag, int kind) {
    --tagEntries_[tag];
    if (kindEntries_[size_t(kind)]-- <= 3) remakeCost_ -= kindWeight_[size_t(kind)];
  }

  // Text or a start tag, before which the parser may make listed elements again
  // (`surely`: does make every one no longer open). Answers false past the budget.
  bool remake(bool surely) {
    if (unclean_) {
      unclean_ = false;
      if (remakeCost_ > 0) {
        remade_ += remakeCost_;
        if (remade_ > remakeBudget_) return false;
        pending_ = true;
      }
    }
    if (pending_ || reordered_) topUnknown();
    if (surely) pending_ = false;
    return true;
  }
  // Text at `at`: the input is cut there past the budget.
  bool remakeBeforeText(qsizetype at) {
    const Open* top = knownTop();
    if (remake(top && top->space == Space::html && !lostTrack())) return true;
    cutAt(at);
    return false;
  }
  qsizetype cutAt(qsizetype at) {
    size_ = at;
    shortened_ = true;
    return size_;
  }

  // Whether the parser may hold an element `tag` within the scope whose boundaries
  // `boundsScope` tells (true where this pass cannot tell).
  bool mayHoldInScope(GumboTag tag, bool buttonScope) const {
    for (size_t k = open_.size(); k-- > base_;) {
      const Open& open = open_[k];
      if (open.space == Space::html && open.tag == tag) return true;
      if (boundsScope(open, buttonScope)) return false;
    }
    return !bottomKnown_;
  }
  static bool boundsScope(const Open& open, bool buttonScope) {
    switch (open.space) {
      case Space::html:
        switch (open.tag) {
          case GUMBO_TAG_APPLET: case GUMBO_TAG_CAPTION: case GUMBO_TAG_HTML: case GUMBO_TAG_TABLE: case GUMBO_TAG_TD:
          case GUMBO_TAG_TH: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT: case GUMBO_TAG_TEMPLATE:
            return true;
          default:
            return buttonScope && open.tag == GUMBO_TAG_BUTTON;
        }
      case Space::math:
        return open.tag == GUMBO_TAG_MI || open.tag == GUMBO_TAG_MO || open.tag == GUMBO_TAG_MN ||
               open.tag == GUMBO_TAG_MS || open.tag == GUMBO_TAG_MTEXT || open.tag == GUMBO_TAG_ANNOTATION_XML;
      case Space::svg:
        return open.tag == GUMBO_TAG_FOREIGNOBJECT || open.tag == GUMBO_TAG_DESC || open.tag == GUMBO_TAG_TITLE;
    }
    return false;
  }
  // Whether a list item (`definition`: a dd or dt) start tag may close an open one:
  // the parser looks down its open elements until one of the kind, or an element
  // that ends the search (a few of them here: others only make the answer true more
  // often).
  bool mayCloseListItem(bool definition) const {
    for (size_t k = open_.size(); k-- > base_;) {
      const Open& open = open_[k];
      if (open.space != Space::html) continue;
      if (definition ? open.tag == GUMBO_TAG_DD || open.tag == GUMBO_TAG_DT : open.tag == GUMBO_TAG_LI) return true;
      switch (open.tag) {
        case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_DL: case GUMBO_TAG_TABLE: case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_OBJECT: case GUMBO_TAG_APPLET: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_MAIN: case GUMBO_TAG_FIGURE:
          return false;
        default:
          if (isHeading(open.tag)) return false;
      }
    }
    return !bottomKnown_;
  }
  // Whether an HTML start tag may close open elements before it opens.
  bool mayCloseBefore(GumboTag name) const {
    // What the parser does with a tag depends on what it holds on top.
    if (!topKnown()) return true;
    const Open* top = knownTop();
    const bool htmlTop = top && top->space == Space::html;
    switch (name) {
      case GUMBO_TAG_LI:
        if (mayCloseListItem(false)) return true;
        break;
      case GUMBO_TAG_DD: case GUMBO_TAG_DT:
        if (mayCloseListItem(true)) return true;
        break;
      case GUMBO_TAG_BUTTON:
        return mayHoldInScope(GUMBO_TAG_BUTTON, false);
      case GUMBO_TAG_A: case GUMBO_TAG_NOBR:
        return tagEntries_[name] > 0;
      case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP:
        return htmlTop && top->tag == GUMBO_TAG_OPTION;
      case GUMBO_TAG_RB: case GUMBO_TAG_RTC: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_FRAMESET:
      case GUMBO_TAG_ISINDEX: case GUMBO_TAG_MENUITEM: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_COL: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
      case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TABLE:
        // Within a table the parser closes up to the table, cell or row these end.
        return true;
      default:
        break;
    }
    if (isHeading(name) && htmlTop && isHeading(top->tag)) return true;
    return closesParagraph(name) && mayHoldInScope(GUMBO_TAG_P, true);
  }

  // A start tag read as HTML, SVG or MathML (`space`), not left out: what the parser
  // may close before it, what it may make again before it, and its entry in the list
  // (`kind`), of the attributes `attributes` as written. Answers false past the budget.
  bool startTag(GumboTag name, Space space, QByteArrayView attributes, int weight, bool ownKind, int& kind) {
    kind = kNoEntry;
    const bool lost = lostTrack();
    const bool html = space == Space::html;
    // A nobr start tag with one listed makes elements again, may close some by the
    // adoption agency, and makes them again once more.
    if ((lost || html) && name == GUMBO_TAG_NOBR && tagEntries_[name] > 0 && !remake(false)) return false;
    // SVG and MathML start tags where the pass follows them only open.
    if (lost || (html && mayCloseBefore(name))) {
      mayClose();
      topUnknown();
    }
    if ((lost || html) && (name == GUMBO_TAG_A || name == GUMBO_TAG_NOBR) && tagEntries_[name] > 0) reordered_ = true;
    const Open* top = knownTop();
    if (!remake(html && !lost && top && top->space == Space::html && surelyRemakes(name))) return false;
    if ((lost || html) && isFormatting(name)) {
      // Of elements alike the parser lists three: an older one may leave its list while open.
      if (tagEntries_[name] >= 3) topUnknown();
      kind = addEntry(name, attributes, weight, ownKind || lost);
    }
    return true;
  }

  // An end tag: what the parser may close, and the entry it surely takes out of
  // its list. Answers false past the budget.
  bool endTag(GumboTag tag, qsizetype name, int length) {
    // Read as <br>.
    if (tag == GUMBO_TAG_BR) return remake(false);
    if (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BODY) return true;
    const Open* top = knownTop();
    if (top && !lostTrack() && same(*top, tag, name, length)) {
      if (top->kind != kNoEntry) removeEntry(tag, top->kind);
      return true;
    }
    mayClose();
    if (isFormatting(tag)) reordered_ = true;
    topUnknown();
    return true;
  }

  // An element the parser may have opened where this pass sees none: it counts for
  // good, and so do the elements open below it, which the parser may keep open under
  // it whatever end tags follow.
  void countMaybeOpened() {
    ++maybeOpen_;
    pinned_ = open_.size();
  }

  // Text the parser may read as markup: each "<" followed by a letter counts as an
  // element opened; past the open-element limit the "<" is left out, so nothing
  // there opens. Where it may well be markup (`markup`), each "<" may also be an
  // end tag that closes listed elements or a formatting start tag listed (of as many
  // attributes as its bytes could hold), with text after it: the input is cut
  // there past the budget.
  void countMore(qsizetype from, qsizetype to, bool markup) {
    if (markup) {
      mayClose();
      if (!remake(false)) {
        cutAt(from);
        return;
      }
    }
    for (qsizetype i = from; i + 1 < to;) {
      const char* found = static_cast<const char*>(std::memchr(data_ + i, '<', size_t(to - 1 - i)));
      if (!found) break;
      const qsizetype p = found - data_;
      i = p + 1;
      bool opens = false;
      if (isAsciiLetter(data_[p + 1])) {
        opens = opened() < kMaxOpenElements;
        if (opens) ++maybeOpen_;
        else drop(p, p + 1);
      }
      if (!markup) continue;
      if (opens) {
        const char* close = static_cast<const char*>(std::memchr(data_ + p, '>', size_t(to - p)));
        const qsizetype bytes = (close ? close - data_ : to) - p;
        addEntry(GUMBO_TAG_B, {}, int(std::min<qsizetype>(1 + bytes / 2, kMaxAttributeBytes)), true);
      }
      reordered_ = true;
      mayClose();
      if (!remake(false)) {
        cutAt(p);
        return;
      }
    }
  }

  // From here on the pass cannot tell what the parser reads: all that follows
  // counts as text that may be markup, and only a short stretch of it is kept,
  // since its tags' attributes are not bounded either.
  qsizetype giveUp(qsizetype from) {
    unsure_ = true;
    if (size_ - from > kUnsureBytes) {
      size_ = from + kUnsureBytes;
      shortened_ = true;
    }
    return from;
  }

  // Comments, CDATA in SVG or MathML, and the rest of "<!" up to its ">".
  qsizetype declarationEnd(qsizetype i) {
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
    if (at(i, "<![CDATA[")) {
      // The parser reads CDATA within SVG and MathML and a comment up to the first
      // ">" elsewhere; with nothing foreign open it surely does the latter.
      if (unsureContext()) return giveUp(i);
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

  // Where a start tag's element goes: HTML, or SVG or MathML as the parser places it.
  Space spaceOf(GumboTag tag) const {
    const Space own = tag == GUMBO_TAG_SVG ? Space::svg : tag == GUMBO_TAG_MATH ? Space::math : Space::html;
    if (open_.empty() || open_.back().space == Space::html) return own;
    const Open& top = open_.back();
    // Where SVG and MathML hold HTML, start tags are read as HTML.
    const bool holdsHtml =
        top.space == Space::svg
            ? (top.tag == GUMBO_TAG_FOREIGNOBJECT || top.tag == GUMBO_TAG_DESC || top.tag == GUMBO_TAG_TITLE)
            : ((top.tag == GUMBO_TAG_MI || top.tag == GUMBO_TAG_MO || top.tag == GUMBO_TAG_MN || top.tag == GUMBO_TAG_MS ||
                top.tag == GUMBO_TAG_MTEXT) &&
               tag != GUMBO_TAG_MGLYPH && tag != GUMBO_TAG_MALIGNMARK);
    if (holdsHtml || leavesForeignContent(tag)) return own;
    return top.space;
  }

  // Table parts the parser wraps in the rows and row groups their tags leave out, in
  // SVG and MathML too, where the parser may read them as HTML.
  int weightOf(GumboTag tag) const {
    const GumboTag parent = open_.empty() ? GUMBO_TAG_LAST : open_.back().tag;
    const bool inGroup = parent == GUMBO_TAG_TBODY || parent == GUMBO_TAG_THEAD || parent == GUMBO_TAG_TFOOT;
    switch (tag) {
      case GUMBO_TAG_TR: return inGroup ? 1 : 2;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH: return parent == GUMBO_TAG_TR ? 1 : 3;
      default: return 1;
    }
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
    const qsizetype nameEnd = p;
    bool selfClosing = false;
    qsizetype end = size_;
    bool ended = false;
    int attributes = 0;
    qsizetype keptBytes = 0;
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
        keptBytes += bytes;
      }
    }
    // A tag the input ends in: the parser leaves it out, attributes and all, and so
    // does this pass, before the parser spends its time on them.
    if (!ended) {
      drop(start, size_);
      return size_;
    }
    if (closing) {
      if (!endTag(name, nameStart, nameLength)) return cutAt(start);
      close(name, nameStart, nameLength);
      applyDrops();
      return end;
    }
    const Space space = spaceOf(name);
    // Within SVG and MathML the pass follows the parser only as long as every start
    // tag stays in them and every end tag closes the element on top. Past a tag that
    // may leave them (or be read as HTML within them) or an end tag that may close
    // more, the parser may be reading HTML where this pass reads SVG or MathML.
    if (foreign_ > 0 && (space == Space::html || name == GUMBO_TAG_FONT || name == GUMBO_TAG_ANNOTATION_XML)) {
      foreignLost_ = true;
    }
    // <html> and <body> add their attributes to the ones the parser made at the start.
    // A self-closing tag opens an HTML element all the same (unless it is void), and
    // opens no SVG or MathML one.
    const bool opens = space == Space::html ? !isVoid(name) && !noAttributes : !selfClosing;
    if (!opens && foreignLost_) {
      // The parser may open it all the same: it counts as opened.
      if (opened() >= kMaxOpenElements) {
        drop(start, end);
        return end;
      }
      countMaybeOpened();
    }
    const int weight = opens ? weightOf(name) : 0;
    // Deeper elements are read as the text they hold.
    if (opens && opened() + weight > kMaxOpenElements) {
      drop(start, end);
      return end;
    }
    // An element made again costs the parser its attributes too.
    const int kept = attributes - int(drops_.size());
    const QByteArrayView written(data_ + nameEnd, (selfClosing ? end - 2 : end - 1) - nameEnd);
    int kind = kNoEntry;
    if (!startTag(name, space, written, int(1 + kept + keptBytes / 16), !drops_.empty(), kind)) return cutAt(start);
    if (opens) {
      open_.push_back(Open{name, nameStart, nameLength, space, weight, kind});
      openWeight_ += weight;
      if (space != Space::html) ++foreign_;
      if (name == GUMBO_TAG_SELECT) ++selects_;
      if (name == GUMBO_TAG_TEMPLATE && space == Space::html) ++templates_;
    }
    if (name == GUMBO_TAG_FRAMESET) frameset_ = true;
    // The parser may not hold elements it reads by rules of their own on top, and
    // where the pass no longer follows it, it may hold anything.
    if ((space == Space::html && opensByOwnRules(name)) || lostTrack()) topUnknown();
    applyDrops();
    // Within SVG and MathML (as far as the pass follows them) these are elements of
    // theirs, with markup inside.
    if (!isRawText(name) || (space != Space::html && !foreignLost_)) return end;
    // Raw text the parser might read as markup, or markup it might read as text:
    // this pass does not tell them apart.
    if (unsureContext()) return giveUp(end);
    if (name == GUMBO_TAG_PLAINTEXT) {
      // All that follows is text.
      if (end < size_) remakeBeforeText(end);
      return size_;
    }
    if (name == GUMBO_TAG_SCRIPT) {
      // What the script holds is not read as markup, unless this pass mistakes its
      // end: its tags count all the same.
      const qsizetype close = scriptEnd(end);
      countMore(end, close, false);
      return close;
    }
    return endTagOf(QByteArrayView(data_ + nameStart, nameLength), end);
  }

  void applyDrops() {
    for (const auto& [from, to] : drops_) drop(from, to);
  }

  // An end tag closes the element on top of the stack when it names it. The parser
  // may close more (elements above the one named, within its scope), never less:
  // elements this pass keeps open longer only count against the limit.
  void close(GumboTag tag, qsizetype name, int length) {
    if (open_.empty() || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BODY) return;
    const Open& top = open_.back();
    if (!same(top, tag, name, length)) {
      // Within SVG or MathML the parser may close more than the top, and leave them.
      if (foreign_ > 0) foreignLost_ = true;
      return;
    }
    if (top.space != Space::html) --foreign_;
    if (top.tag == GUMBO_TAG_SELECT) --selects_;
    if (top.tag == GUMBO_TAG_TEMPLATE && top.space == Space::html) --templates_;
    openWeight_ -= top.weight;
    // Under an element the parser may have opened, the parser may keep this one open.
    if (open_.size() <= pinned_) {
      maybeOpen_ += top.weight;
      pinned_ = open_.size() - 1;
    }
    open_.pop_back();
    base_ = std::min(base_, open_.size());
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
  // "<script" ending its name at `i`, as a nested script start.
  bool opensScript(qsizetype i) const {
    static constexpr QByteArrayView script("script");
    const qsizetype after = i + 1 + script.size();
    return atName(i + 1, script) && after < size_ && (isSpace(data_[after]) || data_[after] == '/' || data_[after] == '>');
  }

  // Where a script ends, by the tokenizer's script states: "<!--" escapes the text,
  // "<script" within that escapes it twice (where "</script>" only goes back to
  // once), and ">" after two dashes ends either escape. Each "<!--" brings its
  // two dashes, so "<!-->" escapes nothing.
  qsizetype scriptEnd(qsizetype from) const {
    static constexpr QByteArrayView script("script");
    enum { data, escaped, twice } state = data;
    int dashes = 0;
    for (qsizetype i = from; i < size_; ++i) {
      const char c = data_[i];
      if (state == data) {
        if (c != '<') continue;
        if (at(i + 1, "/") && closesRawText(i, script)) return i;
        if (at(i, "<!--")) {
          state = escaped;
          dashes = 2;
          i += 3;
        }
        continue;
      }
      if (c == '-') {
        ++dashes;
        continue;
      }
      if (c == '>' && dashes >= 2) {
        state = data;
        dashes = 0;
        continue;
      }
      dashes = 0;
      if (c != '<') continue;
      if (at(i + 1, "/") && closesRawText(i, script)) {
        if (state == escaped) return i;
        state = escaped;
      } else if (state == escaped && opensScript(i)) {
        state = twice;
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
  int openWeight_ = 0;  // the weights of `open_`
  int maybeOpen_ = 0;   // elements the parser may have opened (or kept) where this pass sees none
  int foreign_ = 0;     // SVG and MathML elements open
  // Whether the parser may have left SVG or MathML where this pass did not.
  bool foreignLost_ = false;
  // How many elements from the bottom of `open_` may lie under ones counted in
  // `maybeOpen_`.
  size_t pinned_ = 0;
  int selects_ = 0;     // select elements open
  int templates_ = 0;   // template elements open
  bool frameset_ = false;
  bool unsure_ = false;  // the rest of the input counts as text that may be markup
  qsizetype attributeBytes_ = 0;
  // The parser's list of formatting elements, as far as what it makes again needs it.
  QHash<QByteArray, int> kinds_;  // kinds by name and attributes as written
  std::vector<int> kindEntries_;  // entries listed of each kind
  std::vector<int> kindWeight_;   // what making one of a kind costs: the element and its attributes
  int tagEntries_[GUMBO_TAG_LAST + 1] = {};  // entries listed by name
  qsizetype remakeCost_ = 0;  // what the parser may make again at once: three of each kind at most
  bool unclean_ = false;      // the parser may have closed listed elements since the last charge
  bool pending_ = false;      // ... and may make them again at a later text or start tag
  bool reordered_ = false;    // the parser may have reordered its list
  size_t base_ = 0;           // open_[base_..] are the top of the parser's open elements
  bool bottomKnown_ = true;   // beneath open_[base_], the parser holds only the document's own elements
  qsizetype remade_ = 0;      // what the parser may have made again so far
  const qsizetype remakeBudget_;
  std::vector<std::pair<qsizetype, qsizetype>> drops_;
};

}  // namespace

QByteArray boundedBytes(const QByteArray& html, bool* cut, qsizetype maxBytes, int maxTags, qsizetype maxRemade) {
  return Bounder(html, maxBytes, maxTags, maxRemade).run(cut);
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
