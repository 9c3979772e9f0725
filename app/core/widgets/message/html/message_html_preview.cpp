// The chat list's first line of a message, read from the parse its blocks share.

#include "core/widgets/message/html/message_html_readers.h"

#include <QDateTime>
#include <QStringList>

#include <gumbo.h>

#include <vector>

#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

namespace {

// Collects the runs that make up the first line of a message. The nodes picked by summaryNodes go
// one after another to a single Walker, so the runs, the link in force, the owed space and the
// end-of-line flag carry over from node to node. An element either becomes a run of its own on
// entry or is pushed on the stack for its children to be visited. Text passes through addText,
// which folds white space, and then add, which joins or appends runs. A block that starts or ends
// after something was written closes the line.
QString attribute(const GumboElement& element, const char* name) {
  return detail::attribute(element, name).value_or(QString());
}

QStringList classes(const GumboElement& element) { return classesOf(element); }

// BR counts as a block, so "a<br>b" shows "a". TD and TH are left out on purpose of the line rule:
// the cells of one row stay on the same line, kept apart by a space in walk.
bool isBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

// Walks the tree with its own stack: no nesting of the input can exhaust the
// call stack. Elements deeper than the body builder's limit count only by their text.
class Walker {
 public:
  // The locale is held by reference and must outlive the walker.
  explicit Walker(const QLocale& locale) : locale_(locale) {}

  QList<PreviewRun> runs;

  // May be called again for the next node, with the state kept. The root is entered before done_
  // is looked at, so the caller has to ask finished() first.
  void walk(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next = 0;  // the next child to visit
      bool block = false;
      // The link in force before this element, put back when its frame is popped.
      QString savedHref;
    };
    std::vector<Frame> stack;
    auto enter = [&](const GumboNode* node) {
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        addText(QString::fromUtf8(node->v.text.text), PreviewRun::Kind::text);
        return;
      }
      if (node->type == GUMBO_NODE_DOCUMENT) {
        stack.push_back(Frame{node});
        return;
      }
      if (node->type != GUMBO_NODE_ELEMENT) return;
      if (stack.size() >= std::size_t(kMaxDepth)) {
        stack.push_back(Frame{node, 0, false, href_});
        return;
      }
      const GumboElement& element = node->v.element;
      if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_HEAD) return;
      const bool block = isBlock(element.tag);
      // Only the first line shows.
      if (block && hasContent()) {
        // Set before the block is entered, so in "a<p>b</p>" nothing of "b" is read.
        done_ = true;
        return;
      }
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        // The value is compared whatever the attribute's name. A match turns the whole element
        // into one image run, and its children are not visited.
        if (qstrcmp(a->value, "image/png") == 0 || qstrcmp(a->value, "image/jpeg") == 0) {
          add(PreviewRun{PreviewRun::Kind::image, QStringLiteral("Image"), href_});
          return;
        }
      }
      const QStringList names = classes(element);
      // A spoiler shows its header, or the word for it; never what it hides.
      if (names.contains(QStringLiteral("spoiler-content"))) return;
      // A header with words falls through and is walked like other elements. An empty one becomes
      // a spoiler run without text of its own.
      if (names.contains(QStringLiteral("spoiler-header")) && wholeText(node).simplified().isEmpty()) {
        add(PreviewRun{PreviewRun::Kind::spoiler, QString(), href_});
        return;
      }
      if (element.tag == GUMBO_TAG_DIV && names.contains(QStringLiteral("message_inline_image"))) {
        add(PreviewRun{PreviewRun::Kind::image, isGifPicture(node) ? QStringLiteral("GIF") : QStringLiteral("Image"),
                       href_});
        return;
      }
      // The TeX source stands for the whole formula; its children are not walked, or the formula
      // would show twice.
      if (names.contains(QStringLiteral("katex")) || names.contains(QStringLiteral("katex-display"))) {
        addText(texSource(node), PreviewRun::Kind::text);
        return;
      }
      if (names.contains(QStringLiteral("emoji"))) {
        for (const QString& name : names) {
          if (!name.contains(QStringLiteral("emoji-"))) continue;
          // The class "emoji-1f604" gives the code "1f604". The plain class "emoji" lacks the
          // hyphen and is passed over above.
          const QString code = QString(name).remove(QStringLiteral("emoji-"));
          add(PreviewRun{PreviewRun::Kind::emoji, emojiFromCode(code), href_});
          return;
        }
        // The organization's own emoji by its name (":name:").
        if (element.tag == GUMBO_TAG_IMG) addText(attribute(element, "alt"), PreviewRun::Kind::text);
        return;
      }
      if (element.tag == GUMBO_TAG_TIME) {
        const QDateTime when = QDateTime::fromString(attribute(element, "datetime"), Qt::ISODate);
        // A time that does not parse falls through, and the element's own text is shown instead.
        if (when.isValid()) {
          addText(shownTime(when, locale_), PreviewRun::Kind::text);
          return;
        }
      }
      if (names.contains(QStringLiteral("user-mention"))) {
        QString text;
        if (element.children.length > 0) {
          const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
          // If the first child is not text, the string stays empty and addText adds no run.
          if (first->type == GUMBO_NODE_TEXT) text = QString::fromUtf8(first->v.text.text);
        }
        addText(text, PreviewRun::Kind::mention);
        return;
      }
      if (element.tag == GUMBO_TAG_IMG) return;
      // The frame must save href_ before a link replaces it on the next line; otherwise the link
      // would run on past its end.
      stack.push_back(Frame{node, 0, block, href_});
      if (element.tag == GUMBO_TAG_A) href_ = attribute(element, "href").trimmed();
    };
    enter(root);
    while (!stack.empty() && !done_) {
      Frame& top = stack.back();
      const GumboVector& children =
          top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
      if (top.next < children.length) {
        // The index is advanced before enter runs, because a push there can move the frames and
        // leave `top` dangling. Nothing may use `top` after this call.
        enter(static_cast<const GumboNode*>(children.data[top.next++]));
        continue;
      }
      const bool block = top.block;
      href_ = top.savedHref;
      // Table cells are kept apart.
      if (top.node->type == GUMBO_NODE_ELEMENT &&
          (top.node->v.element.tag == GUMBO_TAG_TD || top.node->v.element.tag == GUMBO_TAG_TH)) {
        // Set after the cell's children, since addText and add reset it: cells "a" and "b" give "a
        // b".
        pendingSpace_ = true;
      }
      stack.pop_back();
      // An empty block does not end the line, so "<p></p><p>a</p>" still shows "a".
      if (block && hasContent()) done_ = true;
    }
  }

  bool finished() const { return done_; }

 private:
  bool hasContent() const { return !runs.isEmpty(); }

  // Collapses white space as a browser does: one space between words, none at the start.
  void addText(const QString& raw, PreviewRun::Kind kind) {
    QString text;
    text.reserve(raw.size());
    bool space = pendingSpace_;
    // Cleared before add is called, since the space is already in the text and add would put a
    // second one before a mention.
    pendingSpace_ = false;
    for (const QChar c : raw) {
      if (c.isSpace()) {
        space = true;
        continue;
      }
      if (space && (hasContent() || !text.isEmpty())) text += QLatin1Char(' ');
      space = false;
      text += c;
    }
    if (!text.isEmpty()) add(PreviewRun{kind, text, href_});
    // White space at the end is carried over, after add has cleared the flag: "Hi " followed by "
    // there" gives "Hi there", with one space.
    pendingSpace_ = space;
  }

  void add(PreviewRun run) {
    // Text has its space from addText already; other kinds take the owed one into their own text.
    if (pendingSpace_ && hasContent() && run.kind != PreviewRun::Kind::text) {
      run.text.prepend(QLatin1Char(' '));
    }
    pendingSpace_ = false;
    // Only text under the same link is joined, so two emoji in a row stay two runs.
    if (!runs.isEmpty() && runs.last().kind == run.kind && runs.last().href == run.href &&
        run.kind == PreviewRun::Kind::text) {
      runs.last().text += run.text;
      return;
    }
    runs.append(std::move(run));
  }

  const QLocale& locale_;
  QString href_;
  // A space owed to whatever comes next. It is written only when something follows, so the line
  // gets no blank at its end.
  bool pendingSpace_ = false;
  bool done_ = false;
};

}  // namespace

QList<PreviewRun> previewRunsOf(const BoundedParse& parse, const QLocale& locale) {
  if (!parse.root()) return {};
  Walker walker(locale);
  for (const GumboNode* node : summaryNodes(parse.root())) {
    // Without this check a text node after the finished line would still be added, as walk enters
    // its root unconditionally.
    if (walker.finished()) break;
    walker.walk(node);
  }
  // What was left unread is said to be there, as in the body.
  if (parse.cut()) {
    // Appended directly rather than through add, so it stays a run of its own and never joins the
    // text before it.
    walker.runs.append(PreviewRun{PreviewRun::Kind::text, walker.runs.isEmpty() ? QStringLiteral("…") : QStringLiteral(" …")});
  }
  return walker.runs;
}

}  // namespace message_html::detail
