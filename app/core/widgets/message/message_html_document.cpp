/*
 * Keeps the blocks and preview links of one message ready for QML and answers the views' questions
 * about links, emoji, colours and mention chips. A change of content or id announces itself, then
 * rebuilds both from the shared message cache and announces the new blocks. The chips are instead
 * read from the laid-out text document at each call, so their positions fit that document only as
 * it stands then.
 */
#include "core/widgets/message/message_html_document.h"

#include <QColor>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>

#include "core/config/app_constants.h"
#include "core/widgets/message/message_html_blocks.h"

MessageHtmlDocument::MessageHtmlDocument(QObject* parent) : QObject(parent) {}

void MessageHtmlDocument::setContent(const QString& content) {
  if (content == content_) return;
  content_ = content;
  // Sent before the rebuild, so a handler of contentChanged still sees the former blocks; the new
  // ones are there at blocksChanged.
  Q_EMIT contentChanged();
  rebuild();
}

void MessageHtmlDocument::setMessageId(double id) {
  // Compared after conversion, since QML hands over a double: 7.0 and 7.9 are both message 7, and
  // the second causes no rebuild.
  if (qint64(id) == messageId_) return;
  messageId_ = qint64(id);
  Q_EMIT contentChanged();
  rebuild();
}

void MessageHtmlDocument::rebuild() {
  const QString baseUrl = AppConstants::baseUrl.trimmed();
  const auto message = message_html::cachedMessage(messageId_, content_, baseUrl);
  QVariantList list;
  list.reserve(message->blocks.size());
  for (const auto& block : message->blocks) list.append(block.toVariant());
  // Blocks and links are both replaced before the signal, because the two properties share it.
  blocks_ = list;
  previewLinks_ = message->previewLinks;
  Q_EMIT blocksChanged();
}

QVariantMap MessageHtmlDocument::tapAction(const QString& link) const {
  // In the order of the action's enum values, whose number is the index.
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

QVariantList MessageHtmlDocument::mentionChips(QQuickTextDocument* text) const {
  QVariantList chips;
  if (!text || !text->textDocument()) return chips;
  const QString prefix = QStringLiteral("mention:");
  // The state below starts afresh in each text block, so a chip never spans two of them.
  for (QTextBlock block = text->textDocument()->begin(); block.isValid(); block = block.next()) {
    QString href;
    int start = -1;
    int end = -1;
    auto close = [&] {
      // The frame ends before the trailing sixth-em and zero-width spaces.
      const QTextDocument* document = text->textDocument();
      // `end` is exclusive, so the last character is at end - 1: a chip from 10 to 16 with padding
      // at 14 and 15 ends at 14.
      while (start >= 0 && end > start && (document->characterAt(end - 1) == QChar(0x2006) ||
                                            document->characterAt(end - 1) == QChar(0x200B))) {
        --end;
      }
      if (start >= 0) {
        // The id is what follows the prefix, 42 for "mention:42"; text that is no number gives 0.
        chips.append(QVariantMap{{QStringLiteral("start"), start},
                                 {QStringLiteral("end"), end},
                                 {QStringLiteral("userId"), href.mid(prefix.size()).toLongLong()}});
      }
      // Marks that no chip is open, so closing again adds nothing.
      start = -1;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString anchor = fragment.charFormat().anchorHref();
      if (!anchor.startsWith(prefix)) {
        close();
        continue;
      }
      // One chip spans the fragments of one anchor.
      if (start >= 0 && anchor == href && fragment.position() == end) {
        end += fragment.length();
        continue;
      }
      // Must come before `href` is overwritten, as the open chip takes its user id from it.
      close();
      href = anchor;
      start = fragment.position();
      end = start + fragment.length();
    }
    // A chip at the end of the block has no later fragment to close it.
    close();
  }
  return chips;
}
