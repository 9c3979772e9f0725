#include "core/widgets/message/message_html_document.h"

#include <QColor>

#include "core/config/app_constants.h"
#include "core/widgets/message/message_html_blocks.h"

MessageHtmlDocument::MessageHtmlDocument(QObject* parent) : QObject(parent) {}

void MessageHtmlDocument::setContent(const QString& content) {
  if (content == content_) return;
  content_ = content;
  Q_EMIT contentChanged();
  rebuild();
}

void MessageHtmlDocument::setMessageId(double id) {
  if (qint64(id) == messageId_) return;
  messageId_ = qint64(id);
  Q_EMIT contentChanged();
  rebuild();
}

void MessageHtmlDocument::rebuild() {
  const QString baseUrl = AppConstants::baseUrl.trimmed();
  const auto blocks = message_html::cachedBlocks(messageId_, content_, baseUrl);
  QVariantList list;
  list.reserve(blocks->size());
  for (const auto& block : *blocks) list.append(block.toVariant());
  blocks_ = list;
  previewLinks_ = message_html::extractPreviewLinks(content_, baseUrl);
  Q_EMIT blocksChanged();
}

QVariantMap MessageHtmlDocument::tapAction(const QString& link) const {
  static const char* const names[] = {"none", "download", "launch", "mention"};
  const auto tap = message_html::routeLinkTap(link, AppConstants::baseUrl.trimmed());
  return {{QStringLiteral("action"), QString::fromLatin1(names[int(tap.action)])},
          {QStringLiteral("target"), tap.target}};
}

QString MessageHtmlDocument::emoji(const QString& code) const { return message_html::emojiFromCode(code); }

QString MessageHtmlDocument::cssRgba(const QColor& color, double alpha) const {
  QColor c = color;
  c.setAlphaF(float(alpha));
  return message_html::toCssRgba(c);
}
