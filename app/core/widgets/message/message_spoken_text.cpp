/*
 * Turns a message's HTML into plain text lines that can be spoken. Gumbo parses the bounded input,
 * a Speaker walks the tree depth first and adds words to one open line, and block elements and
 * breaks close that line. Emoji, formulas, pictures, times and links are replaced by words before
 * the general walk can read their markup. The finished lines are joined and cut to a limit, and a
 * cache by message id saves parsing the same HTML again.
 */
#include "core/widgets/message/message_spoken_text.h"

#include "core/widgets/message/message_html_blocks.h"
#include "core/widgets/message/message_html_limits.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <gumbo.h>

#include <vector>

namespace message_html {

namespace {

// Checking the node type first matters because Gumbo keeps element and text data in one union. A
// missing attribute and a non-element both give an empty string, so callers test only for
// emptiness.
QString attributeOf(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a && a->value ? QString::fromUtf8(a->value) : QString();
}

// Compares whole names between spaces, so "message_embed" does not match a class called
// "message_embed_title".
bool hasClass(const GumboNode* node, QStringView name) {
  const QString classes = attributeOf(node, "class");
  for (const auto& part : QStringView(classes).split(u' ', Qt::SkipEmptyParts)) {
    if (part == name) return true;
  }
  return false;
}

bool isElement(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}


QString collapsed(const QString& text) { return text.simplified(); }

// ":smile:" or "thumbs_up" as "smile", "thumbs up".
QString emojiName(QString name) {
  name = name.trimmed();
  // The size test keeps a lone ":" from counting as both the opening and the closing colon.
  if (name.size() > 1 && name.startsWith(u':') && name.endsWith(u':')) name = name.mid(1, name.size() - 2);
  return name.replace(u'_', u' ').trimmed();
}

// The last part of an address's path, decoded: the name of an uploaded file.
QString fileNameOf(const QString& href) {
  // "/user_uploads/2/my%20file.pdf" gives "my file.pdf". Without a slash lastIndexOf gives -1, so
  // mid(0) keeps the whole path.
  const QString path = QUrl(href).path(QUrl::FullyDecoded);
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// MathML's <annotation>, which this parser knows by its written name only.
bool isAnnotation(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_UNKNOWN) return false;
  // A copy, because the next call trims the piece in place from the full tag text to the bare
  // name. Its data points into the parsed input, which must still be alive here.
  GumboStringPiece name = node->v.element.original_tag;
  gumbo_tag_from_original_text(&name);
  return QLatin1String(name.data, qsizetype(name.length)).compare(QLatin1String("annotation"), Qt::CaseInsensitive) == 0;
}

// Tags that begin and end a spoken line. Table cells are left out so that one row stays on one
// line.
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

// Gathers the words of one subtree: line_ is the open line with raw spacing, lines_ holds the
// closed and collapsed ones. The words and the locale are held by reference and must outlive the
// object.
class Speaker {
 public:
  Speaker(const SpokenWords& words, const QLocale& locale) : words_(words), locale_(locale) {}

  // The order of the tests is the rule here: hidden parts are dropped first, then special elements
  // are put into words, and what remains is walked as ordinary content.
  void walk(const GumboNode* node, int depth) {
    if (full()) return;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      // Spacing is kept as written until endLine(), so "a<b>b</b>" stays the single word "ab".
      line_ += QString::fromUtf8(node->v.text.text);
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) return;
    // Ends the recursion on deeply nested input; the rest of the branch is added as flat text.
    if (depth > kMaxDepth) {
      line_ += wholeText(node);
      return;
    }
    // What the server hides from readers (a spoiler's content, a formula's drawing) stays unsaid.
    if (attributeOf(node, "aria-hidden") == u"true") return;
    if (hasClass(node, u"message_embed")) return;
    if (hasClass(node, u"emoji")) {
      // The written label wins over the title, and the image's alt or the inner text comes last.
      // This runs before the general image case, which would put the word for an image in front.
      QString name = attributeOf(node, "aria-label");
      if (name.isEmpty()) name = attributeOf(node, "title");
      if (name.isEmpty()) name = tag == GUMBO_TAG_IMG ? attributeOf(node, "alt") : wholeText(node);
      say(emojiName(name));
      return;
    }
    if (hasClass(node, u"katex")) {
      // A formula without a TeX source falls through and is walked like other content.
      const QString tex = annotationOf(node, depth);
      if (!tex.isEmpty()) {
        say(tex);
        return;
      }
    }
    if (hasClass(node, u"spoiler-header")) {
      // A separate Speaker collects the header, so blocks inside it cannot split this object's
      // lines. Its line breaks become spaces, which keeps the spoiler word and the title on one
      // line.
      Speaker header(words_, locale_);
      header.walkChildren(node, depth);
      endLine();
      say(words_.spoiler + QStringLiteral(": ") + header.take().replace(QLatin1Char('\n'), QLatin1Char(' ')));
      endLine();
      return;
    }
    if (tag == GUMBO_TAG_DIV && (hasClass(node, u"message_inline_image") || hasClass(node, u"youtube-video") ||
                                 hasClass(node, u"embed-video"))) {
      picture(node, hasClass(node, u"message_inline_image") ? words_.image : words_.video);
      return;
    }
    if (tag == GUMBO_TAG_IMG) {
      QString label = attributeOf(node, "alt");
      if (label.isEmpty()) label = attributeOf(node, "title");
      say(label.isEmpty() ? words_.image : words_.image + QStringLiteral(": ") + collapsed(label));
      return;
    }
    if (tag == GUMBO_TAG_BR) {
      endLine();
      return;
    }
    if (tag == GUMBO_TAG_TIME) {
      // A missing or unreadable datetime falls through, and the element's own text is spoken.
      const QDateTime when = QDateTime::fromString(attributeOf(node, "datetime"), Qt::ISODate);
      if (when.isValid()) {
        say(locale_.toString(when.toLocalTime(), QLocale::ShortFormat));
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
    // Keeps neighbouring cells apart: "a" and "b" read "a b", not "ab". A surplus space vanishes
    // when the line is collapsed.
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) line_ += QLatin1Char(' ');
    if (block) endLine();
  }

  QString take() {
    endLine();
    QString out = lines_.join(QLatin1Char('\n'));
    // One character is given up for the ellipsis, so a cut text is exactly kSpokenTextLimit long.
    if (out.size() > kSpokenTextLimit) out = out.left(kSpokenTextLimit - 1) + QChar(0x2026);
    return out;
  }

 private:
  // Counts closed lines only, so one long open line does not stop the walk until it ends.
  bool full() const { return chars_ > kSpokenTextLimit; }

  void walkChildren(const GumboNode* node, int depth) {
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length && !full(); ++i) {
      walk(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }

  // Puts a space before the words when the open line does not end in one, so "hi" and "smile" do
  // not run together.
  void say(const QString& words) {
    if (words.isEmpty()) return;
    if (!line_.isEmpty() && !line_.back().isSpace() && !words.front().isSpace()) line_ += QLatin1Char(' ');
    line_ += words;
  }

  // A line that is empty after collapsing is dropped, so the repeated calls from nested blocks
  // leave no blank lines.
  void endLine() {
    const QString line = collapsed(line_);
    line_.clear();
    if (line.isEmpty()) return;
    // The extra one is for the line break: lines of 3 and 4 characters count as 4 + 5 = 9.
    chars_ += int(line.size()) + 1;
    lines_.append(line);
  }

  // The TeX source the server keeps beside a formula's drawing.
  static QString annotationOf(const GumboNode* node, int depth) {
    // Searches depth first for the first TeX annotation with text. The depth carries on from
    // walk(), so both recursions share one bound.
    if (node->type != GUMBO_NODE_ELEMENT || depth > kMaxDepth) return {};
    if (isAnnotation(node) && attributeOf(node, "encoding") == u"application/x-tex") {
      return collapsed(wholeText(node));
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const QString found = annotationOf(static_cast<const GumboNode*>(children.data[i]), depth + 1);
      if (!found.isEmpty()) return found;
    }
    return {};
  }

  // A picture or video preview: its kind and the title of its link.
  void picture(const GumboNode* node, const QString& kind) {
    QString title;
    // An explicit stack replaces recursion. The last child is visited first, and the first title
    // found ends the search.
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty() && title.isEmpty()) {
      const GumboNode* current = stack.back();
      stack.pop_back();
      if (current->type != GUMBO_NODE_ELEMENT) continue;
      if (current->v.element.tag == GUMBO_TAG_A) {
        title = attributeOf(current, "title");
        if (title.isEmpty() && attributeOf(current, "href").contains(u"/user_uploads/")) {
          title = fileNameOf(attributeOf(current, "href"));
        }
      }
      const GumboVector& children = current->v.element.children;
      // Once 256 nodes are waiting, further children are skipped while the waiting ones are still
      // examined.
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
    const QString text = collapsed(wholeText(node));
    if (href.contains(u"/user_uploads/")) {
      const QString name = text.isEmpty() ? fileNameOf(href) : text;
      // Without a dot the index is -1 and the link counts as a file; "clip.MP4" is tested as
      // "mp4".
      const qsizetype dot = name.lastIndexOf(u'.');
      const bool video = dot >= 0 && isVideoExtension(name.mid(dot + 1).toLower());
      say((video ? words_.video : words_.file) + QStringLiteral(": ") + name);
      return;
    }
    // Channels, topics and other places within the organization say their text alone.
    const qsizetype before = line_.size();
    walkChildren(node, depth);
    if (href.isEmpty() || href.startsWith(u'#') || href.startsWith(u'/') || hasClass(node, u"stream") ||
        hasClass(node, u"stream-topic")) {
      return;
    }
    if (line_.size() == before) {
      // Both values go in with one arg() call, so a percent sequence such as "%20" in the address
      // is not taken for a placeholder.
      say(QStringLiteral("%1: %2").arg(words_.link, href));
    } else {
      say(QStringLiteral("(%1)").arg(words_.link));
    }
  }

  const SpokenWords& words_;
  const QLocale& locale_;
  QStringList lines_;
  QString line_;
  int chars_ = 0;
};

}  // namespace

SpokenWords SpokenWords::current() {
  const auto& t = LocaleSettings::instance().translations();
  SpokenWords words;
  words.image = t.messageBody.image;
  words.video = t.accessibility.video;
  words.file = t.messageBody.file;
  words.link = t.accessibility.link;
  words.spoiler = t.messageBody.spoiler;
  return words;
}

QString spokenText(const QString& html, const SpokenWords& words, const QLocale& locale) {
  // Kept in a named variable because the tree's original tag texts point into these bytes during
  // the walk.
  const QByteArray input = boundedInput(html);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, input.constData(), size_t(input.size()));
  Speaker speaker(words, locale);
  speaker.walk(output->root, 0);
  // The tree can go before take(), since the Speaker has copied its text into QStrings.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return speaker.take();
}

QString cachedSpokenText(qint64 messageId, const QString& html) {
  struct Entry {
    QString html;
    SpokenWords words;
    QString text;
  };
  // Read on the UI thread only, by the rows of the open lists.
  static QHash<qint64, Entry> cache;
  const SpokenWords words = SpokenWords::current();
  // The id alone is not enough: an edited message or changed words miss here, and the new entry
  // replaces the old one.
  if (const auto it = cache.constFind(messageId); it != cache.constEnd() && it->html == html && it->words == words) {
    return it->text;
  }
  // Bounds the memory by dropping everything at once, so the cache holds at most 4001 entries.
  if (cache.size() > 4000) cache.clear();
  QString text = spokenText(html, words, LocaleSettings::instance().qtLocale());
  cache.insert(messageId, Entry{html, words, text});
  return text;
}

}  // namespace message_html
