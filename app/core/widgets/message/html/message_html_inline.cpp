// Inline elements of a run: code, links, times, emoji and mentions.

#include "core/widgets/message/html/message_html_builder.h"

#include <QDateTime>
#include <QUrl>

#include "core/utils/utils.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

void Builder::inlineCode(const QString& code) {
  for (qsizetype from = 0; from < code.size(); from += kRunChars) {
    if (from > 0) splitRun();
    run_ += QStringLiteral("<code>") + code.mid(from, kRunChars).toHtmlEscaped() + QStringLiteral("</code>");
  }
  if (run_.size() > kRunChars) splitRun();
}

void Builder::link(const GumboNode* node, int depth) {
  const QString href = attribute(node->v.element, "href").value_or(QString()).trimmed();
  // A link around an uploaded image: the image is a block of its own.
  if (!isSafeLink(href) || hasUploadedImageInside(node, baseUrl_)) {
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

void Builder::time(const GumboNode* node) {
  const QString stamp = attribute(node->v.element, "datetime").value_or(QString());
  const QDateTime when = QDateTime::fromString(stamp, Qt::ISODate);
  if (when.isValid()) {
    run_ += QStringLiteral("<code>") + shownTime(when, locale_).toHtmlEscaped() + QStringLiteral("</code>");
  } else {
    appendText(wholeText(node));
  }
}

void Builder::emoji(const GumboNode* node, const QStringList& classes) {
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

void Builder::mention(const GumboNode* node, const QStringList& classes) {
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

}  // namespace message_html::detail
