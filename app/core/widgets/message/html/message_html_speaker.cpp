// The screen reader's text of a message, read from the parse its blocks share.

#include "core/widgets/message/html/message_html_readers.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

namespace {

// The marks the words are written as, in place of the words until they are known.
const QChar kImageMark(0xFDD0);
const QChar kVideoMark(0xFDD1);
const QChar kFileMark(0xFDD2);
const QChar kLinkMark(0xFDD3);
const QChar kSpoilerMark(0xFDD4);

// Relies on the marks being consecutive. One outside this range would survive in message text, and
// withWords would turn it into a word.
bool isMark(QChar c) { return c >= kImageMark && c <= kSpoilerMark; }

// Outside text without the marks (they are no characters of any text).
QString unmarked(QString text) {
  if (std::any_of(text.cbegin(), text.cend(), isMark)) text.removeIf(isMark);
  return text;
}

// An attribute's value as the parser keeps it, or null.
const char* rawAttribute(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? a->value : nullptr;
}

// A missing attribute and an empty one both come back empty, so callers go on to their next choice
// with isEmpty().
QString attributeOf(const GumboNode* node, const char* name) {
  const char* value = rawAttribute(node, name);
  return value ? unmarked(QString::fromUtf8(value)) : QString();
}

QString textOf(const GumboNode* node) { return unmarked(wholeText(node)); }

// Whether a class list (blank-separated) holds `name`.
bool hasToken(const char* classes, std::string_view name) {
  if (!classes) return false;
  const std::string_view list(classes);
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t start = list.find_first_not_of(" \t\n\f\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = list.find_first_of(" \t\n\f\r", start);
    if (end == std::string_view::npos) end = list.size();
    // Whole names are compared: "emoji" is found in "emoji emoji-1f604" but not in "emoji-1f604"
    // alone.
    if (list.substr(start, end - start) == name) return true;
    at = end;
  }
  return false;
}

bool hasClass(const GumboNode* node, std::string_view name) { return hasToken(rawAttribute(node, "class"), name); }


QString collapsed(const QString& text) { return text.simplified(); }

// ":smile:" or "thumbs_up" as "smile", "thumbs up".
QString emojiName(QString name) {
  name = name.trimmed();
  // The size check keeps a lone ":" from counting as both its opening and its closing colon.
  if (name.size() > 1 && name.startsWith(u':') && name.endsWith(u':')) name = name.mid(1, name.size() - 2);
  return name.replace(u'_', u' ').trimmed();
}

// The last part of an address's path, decoded: the name of an uploaded file.
QString fileNameOf(const QString& href) {
  const QString path = QUrl(href).path(QUrl::FullyDecoded);
  // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// MathML's <annotation>, which this parser knows by its written name only.
bool isAnnotation(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_UNKNOWN) return false;
  GumboStringPiece name = node->v.element.original_tag;
  // Narrows the piece from the tag as written, brackets and attributes included, to its name.
  // Nothing is copied: the piece points into the parsed source, which must still be alive.
  gumbo_tag_from_original_text(&name);
  return QLatin1String(name.data, qsizetype(name.length)).compare(QLatin1String("annotation"), Qt::CaseInsensitive) == 0;
}

// BR is missing because walk ends the line for it directly. Cells are missing so that a table row
// is said as one line.
bool isBlockTag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

// Gathers the spoken text line by line. Raw text and words collect in line_, endLine folds their
// white space and moves them to lines_, and take joins the lines. The walk is recursive, with
// kMaxDepth as its bound, and stops early once enough text is collected.
class Speaker {
 public:
  explicit Speaker(const QLocale& locale) : locale_(locale) {}

  // The special cases return as soon as they have spoken, so their order matters: what is hidden
  // is dropped first, and emoji are handled before plain images. Whatever is left has its children
  // walked.
  void walk(const GumboNode* node, int depth) {
    if (full()) return;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      // Added without a separator, so "foo<b>bar</b>" stays one word. White space is folded later,
      // in endLine.
      line_ += unmarked(QString::fromUtf8(node->v.text.text));
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) return;
    if (depth > kMaxDepth) {
      line_ += textOf(node);
      return;
    }
    // What the server hides from readers (a spoiler's content, a formula's drawing) stays unsaid.
    if (const char* hidden = rawAttribute(node, "aria-hidden"); hidden && std::strcmp(hidden, "true") == 0) return;
    const char* classes = rawAttribute(node, "class");
    if (hasToken(classes, "message_embed")) return;
    if (hasToken(classes, "emoji")) {
      QString name = attributeOf(node, "aria-label");
      if (name.isEmpty()) name = attributeOf(node, "title");
      // The last resort depends on the tag: an image has its alternative text, another element its
      // content.
      if (name.isEmpty()) name = tag == GUMBO_TAG_IMG ? attributeOf(node, "alt") : textOf(node);
      say(emojiName(name));
      return;
    }
    if (hasToken(classes, "katex")) {
      const QString tex = annotationOf(node, depth);
      // A formula without an annotation falls through and is walked for its ordinary text.
      if (!tex.isEmpty()) {
        say(tex);
        return;
      }
    }
    // A spoiler says its header, or the word for it; never what it hides.
    if (hasToken(classes, "spoiler-content")) return;
    if (hasToken(classes, "spoiler-header")) {
      // A separate Speaker keeps the line ends within the header from splitting this one's text.
      // Its lines are then joined by spaces into one title.
      Speaker header(locale_);
      header.walkChildren(node, depth);
      const QString title = header.take().replace(QLatin1Char('\n'), QLatin1Char(' '));
      endLine();
      // A header "Ending" gives the mark followed by ": Ending"; an empty header gives the mark
      // alone.
      say(title.isEmpty() ? QString(kSpoilerMark) : QString(kSpoilerMark) + QStringLiteral(": ") + title);
      endLine();
      return;
    }
    if (tag == GUMBO_TAG_DIV && (hasToken(classes, "message_inline_image") || hasToken(classes, "youtube-video") ||
                                 hasToken(classes, "embed-video"))) {
      picture(node, hasToken(classes, "message_inline_image") ? QString(kImageMark) : QString(kVideoMark));
      return;
    }
    if (tag == GUMBO_TAG_IMG) {
      QString label = attributeOf(node, "alt");
      if (label.isEmpty()) label = attributeOf(node, "title");
      say(label.isEmpty() ? QString(kImageMark) : QString(kImageMark) + QStringLiteral(": ") + collapsed(label));
      return;
    }
    if (tag == GUMBO_TAG_BR) {
      endLine();
      return;
    }
    if (tag == GUMBO_TAG_TIME) {
      const QDateTime when = QDateTime::fromString(attributeOf(node, "datetime"), Qt::ISODate);
      // A time that does not parse falls through, and the element's own text is said.
      if (when.isValid()) {
        say(shownTime(when, locale_));
        return;
      }
    }
    if (tag == GUMBO_TAG_A) {
      link(node, depth);
      return;
    }
    const bool block = isBlockTag(tag);
    if (block) endLine();
    walkChildren(node, depth);
    // Keeps neighbouring cells apart: "a" and "b" are said as "a b". A surplus blank at the row's
    // end goes when endLine folds the line.
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) line_ += QLatin1Char(' ');
    if (block) endLine();
  }

  QString take() {
    // Inline text at the end has no block to close it and would be lost without this call.
    endLine();
    return lines_.join(QLatin1Char('\n'));
  }

 private:
  // chars_ grows only when a line ends, so an open line can run past the limit. withWords makes
  // the exact cut.
  bool full() const { return chars_ > kSpokenTextLimit; }

  // The node must be an element: v.element is read here without a look at the type.
  void walkChildren(const GumboNode* node, int depth) {
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length && !full(); ++i) {
      walk(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }

  void say(const QString& words) {
    if (words.isEmpty()) return;
    // A blank is put in front only if neither side has one: after "hi", the word "smile" gives "hi
    // smile".
    if (!line_.isEmpty() && !line_.back().isSpace() && !words.front().isSpace()) line_ += QLatin1Char(' ');
    line_ += words;
  }

  void endLine() {
    const QString line = collapsed(line_);
    line_.clear();
    // Nested blocks end the line several times in a row; dropping empty lines keeps these calls
    // from leaving gaps.
    if (line.isEmpty()) return;
    // The extra 1 stands for the line break that take puts between lines.
    chars_ += int(line.size()) + 1;
    lines_.append(line);
  }

  // The TeX source the server keeps beside a formula's drawing.
  static QString annotationOf(const GumboNode* node, int depth) {
    if (node->type != GUMBO_NODE_ELEMENT || depth > kMaxDepth) return {};
    if (isAnnotation(node) && attributeOf(node, "encoding") == u"application/x-tex") {
      return collapsed(textOf(node));
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const QString found = annotationOf(static_cast<const GumboNode*>(children.data[i]), depth + 1);
      // The first annotation with content wins, in document order.
      if (!found.isEmpty()) return found;
    }
    return {};
  }

  // A picture or video preview: its kind and the title of its link.
  void picture(const GumboNode* node, const QString& kind) {
    QString title;
    // An own stack in place of recursion. The last child pushed is looked at first, and the search
    // ends with the first title found.
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty() && title.isEmpty()) {
      const GumboNode* current = stack.back();
      stack.pop_back();
      if (current->type != GUMBO_NODE_ELEMENT) continue;
      if (current->v.element.tag == GUMBO_TAG_A) {
        title = attributeOf(current, "title");
        // An uploaded file's link without a title is named by its address:
        // "/user_uploads/2/ab/cat.png" gives "cat.png".
        if (title.isEmpty() && attributeOf(current, "href").contains(u"/user_uploads/")) {
          title = fileNameOf(attributeOf(current, "href"));
        }
      }
      const GumboVector& children = current->v.element.children;
      // Bounds the search in large trees. The size is checked before a node's children are pushed,
      // so one wide node can still take the stack past 256.
      if (stack.size() < 256) {
        for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
      }
    }
    endLine();
    say(title.isEmpty() ? kind : kind + QStringLiteral(": ") + collapsed(title));
    endLine();
  }

  void link(const GumboNode* node, int depth) {
    const QString href = attributeOf(node, "href").trimmed();
    if (href.contains(u"/user_uploads/")) {
      const QString text = collapsed(textOf(node));
      const QString name = text.isEmpty() ? fileNameOf(href) : text;
      const qsizetype dot = name.lastIndexOf(u'.');
      // The ending is lowered before the lookup, so "clip.MP4" is asked about as "mp4". A name
      // without a dot counts as a file.
      const bool video = dot >= 0 && isVideoExtension(name.mid(dot + 1).toLower());
      say((video ? QString(kVideoMark) : QString(kFileMark)) + QStringLiteral(": ") + name);
      return;
    }
    // Channels, topics and other places within the organization say their text alone.
    const qsizetype before = line_.size();
    walkChildren(node, depth);
    if (href.isEmpty() || href.startsWith(u'#') || href.startsWith(u'/') || hasClass(node, "stream") ||
        hasClass(node, "stream-topic")) {
      return;
    }
    // An unchanged length is taken to mean that the link has no words of its own, so its address
    // is said instead.
    if (line_.size() == before) {
      // Both values go in with one arg() call, which does not search the inserted text for place
      // markers, so percent signs in the address stay as they are.
      say(QStringLiteral("%1: %2").arg(QString(kLinkMark), href));
    } else {
      say(QStringLiteral("(%1)").arg(QString(kLinkMark)));
    }
  }

  const QLocale& locale_;
  QStringList lines_;
  QString line_;
  int chars_ = 0;
};

}  // namespace

// The result still holds marks; withWords has to run before it is spoken.
QString spokenTextOf(const BoundedParse& parse, const QLocale& locale) {
  Speaker speaker(locale);
  if (parse.root()) speaker.walk(parse.root(), 0);
  QString text = speaker.take();
  if (parse.cut()) text += text.isEmpty() ? QStringLiteral("…") : QStringLiteral(" …");
  return text;
}

QString spokenSummaryOf(const BoundedParse& parse, const QLocale& locale) {
  Speaker speaker(locale);
  for (const GumboNode* node : summaryNodes(parse.root())) {
    // Starts at depth 1, as these nodes lie below the root.
    if (node) speaker.walk(node, 1);
  }
  // The nodes may yield several lines, of which the first is kept: "a\nb" gives "a".
  QString text = speaker.take().section(QLatin1Char('\n'), 0, 0);
  if (parse.cut()) text += text.isEmpty() ? QStringLiteral("…") : QStringLiteral(" …");
  return text;
}

QChar spokenSpoilerMark() { return kSpoilerMark; }

// The limit is applied to the text with its words filled in, since a word can be longer than the
// one-character mark it replaces.
QString withWords(const QString& spoken, const SpokenWords& words) {
  QString out;
  out.reserve(spoken.size() + 64);
  for (const QChar c : spoken) {
    if (c == kImageMark) out += words.image;
    else if (c == kVideoMark) out += words.video;
    else if (c == kFileMark) out += words.file;
    else if (c == kLinkMark) out += words.link;
    else if (c == kSpoilerMark) out += words.spoiler;
    else out += c;
    if (out.size() > kSpokenTextLimit) break;
  }
  // Keeps one character less than the limit, so that with the ellipsis the result has exactly
  // kSpokenTextLimit characters.
  if (out.size() > kSpokenTextLimit) out = out.left(kSpokenTextLimit - 1) + QChar(0x2026);
  return out;
}

}  // namespace message_html::detail
