#include "features/messenger/message_preview.h"

#include "core/config/app_constants.h"
#include "core/utils/utils.h"
#include "core/widgets/message/message_html_blocks.h"
#include "core/widgets/message/message_html_limits.h"
#include "core/widgets/message/message_spoken_text.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QCache>
#include <QSet>

#include <gumbo.h>

#include <vector>

namespace message_preview {

namespace {

QString attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found ? QString::fromUtf8(found->value) : QString();
}

QStringList classes(const GumboElement& element) {
  return attribute(element, "class").split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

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
  QList<Run> runs;

  void walk(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next = 0;  // the next child to visit
      bool block = false;
      QString savedHref;
    };
    std::vector<Frame> stack;
    auto enter = [&](const GumboNode* node) {
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        addText(QString::fromUtf8(node->v.text.text), Run::Kind::text);
        return;
      }
      if (node->type == GUMBO_NODE_DOCUMENT) {
        stack.push_back(Frame{node});
        return;
      }
      if (node->type != GUMBO_NODE_ELEMENT) return;
      if (stack.size() >= std::size_t(message_html::kMaxDepth)) {
        stack.push_back(Frame{node, 0, false, href_});
        return;
      }
      const GumboElement& element = node->v.element;
      if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_HEAD) return;
      const bool block = isBlock(element.tag);
      // Only the first line shows.
      if (block && hasContent()) {
        done_ = true;
        return;
      }
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const QByteArray value(a->value);
        if (value == "image/png" || value == "image/jpeg") {
          add(Run{Run::Kind::image, QStringLiteral("Image"), href_});
          return;
        }
      }
      const QStringList names = classes(element);
      if (names.contains(QStringLiteral("emoji"))) {
        for (const QString& name : names) {
          if (!name.contains(QStringLiteral("emoji-"))) continue;
          const QString code = QString(name).remove(QStringLiteral("emoji-"));
          add(Run{Run::Kind::emoji, message_html::emojiFromCode(code), href_});
          break;
        }
        return;
      }
      if (names.contains(QStringLiteral("user-mention"))) {
        QString text;
        if (element.children.length > 0) {
          const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
          if (first->type == GUMBO_NODE_TEXT) text = QString::fromUtf8(first->v.text.text);
        }
        addText(text, Run::Kind::mention);
        return;
      }
      if (element.tag == GUMBO_TAG_IMG) return;
      stack.push_back(Frame{node, 0, block, href_});
      if (element.tag == GUMBO_TAG_A) href_ = attribute(element, "href").trimmed();
    };
    enter(root);
    while (!stack.empty() && !done_) {
      Frame& top = stack.back();
      const GumboVector& children =
          top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
      if (top.next < children.length) {
        enter(static_cast<const GumboNode*>(children.data[top.next++]));
        continue;
      }
      const bool block = top.block;
      href_ = top.savedHref;
      stack.pop_back();
      if (block && hasContent()) done_ = true;
    }
  }

 private:
  bool hasContent() const { return !runs.isEmpty(); }

  // Collapses white space as a browser does: one space between words, none at the start.
  void addText(const QString& raw, Run::Kind kind) {
    QString text;
    text.reserve(raw.size());
    bool space = pendingSpace_;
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
    if (!text.isEmpty()) add(Run{kind, text, href_});
    pendingSpace_ = space;
  }

  void add(Run run) {
    if (pendingSpace_ && hasContent() && run.kind != Run::Kind::text) {
      run.text.prepend(QLatin1Char(' '));
    }
    pendingSpace_ = false;
    if (!runs.isEmpty() && runs.last().kind == run.kind && runs.last().href == run.href &&
        run.kind == Run::Kind::text) {
      runs.last().text += run.text;
      return;
    }
    runs.append(std::move(run));
  }

  QString href_;
  bool pendingSpace_ = false;
  bool done_ = false;
};

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QList<Run> parse(const QString& html) {
  if (html.trimmed().isEmpty()) return {};
  const QByteArray bytes = message_html::boundedInput(html);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
  if (!output) return {};
  Walker walker;
  walker.walk(output->root);
  gumbo_destroy_output(&options, output);
  return walker.runs;
}

QList<Run> cachedRuns(const QString& html) {
  static QCache<QString, QList<Run>> cache(4000);
  if (const QList<Run>* found = cache.object(html)) return *found;
  QList<Run> runs = parse(html);
  cache.insert(html, new QList<Run>(runs));
  return runs;
}

QString styledText(const QList<Run>& runs, const QColor& mentionColor) {
  QString out;
  QString openHref;
  bool inLink = false;
  for (const Run& run : runs) {
    if (inLink && run.href != openHref) {
      out += QStringLiteral("</a>");
      inLink = false;
    }
    if (!inLink && !run.href.isEmpty()) {
      out += QStringLiteral("<a href=\"%1\">").arg(escaped(run.href));
      openHref = run.href;
      inLink = true;
    }
    switch (run.kind) {
      case Run::Kind::mention:
        out += QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                   .arg(mentionColor.name(QColor::HexArgb), escaped(run.text));
        break;
      case Run::Kind::emoji:
        out += QStringLiteral("<span style=\"font-size:14px\">%1</span>").arg(escaped(run.text));
        break;
      default:
        out += escaped(run.text);
    }
  }
  if (inLink) out += QStringLiteral("</a>");
  return out;
}

QString linkTarget(const QString& href, const QString& baseUrl) {
  const auto url = parseUrlWithBase(href, baseUrl);
  if (!url || !isAllowedUrlScheme(*url, true)) return {};
  return url->toString(QUrl::FullyEncoded);
}

}  // namespace message_preview

QString MessagePreviewSupport::styledText(const QString& html, const QColor& mentionColor) const {
  return message_preview::styledText(message_preview::cachedRuns(html), mentionColor);
}

QString MessagePreviewSupport::linkTarget(const QString& href) const {
  return message_preview::linkTarget(href, AppConstants::baseUrl);
}

QString MessagePreviewSupport::spokenRow(const QString& title, const QString& sender, const QString& html, int unread,
                                         bool muted) const {
  const auto& t = LocaleSettings::instance().translations();
  // Rows come and go while the list scrolls: each preview is read once per language.
  static QCache<QString, QString> lines(2000);
  const QString key = t.accessibility.link + QLatin1Char('\n') + html;
  QString line;
  if (const QString* known = lines.object(key)) {
    line = *known;
  } else {
    line = message_html::spokenText(html, message_html::SpokenWords::current(),
                                    LocaleSettings::instance().qtLocale()).section(QLatin1Char('\n'), 0, 0);
    lines.insert(key, new QString(line));
  }
  QString head = title;
  if (muted) head += QStringLiteral(", ") + t.accessibility.muted;
  QString name = line.isEmpty() ? head
                 : t.accessibility.chatRow(head, sender.isEmpty() ? line : t.accessibility.lastSender(sender, line));
  if (unread > 0) name += QStringLiteral(". ") + t.accessibility.unread(unread);
  return name;
}
