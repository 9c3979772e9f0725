#include "features/messenger/message_preview.h"

#include "core/config/app_constants.h"
#include "core/utils/utils.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_readers.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

namespace message_preview {

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QList<Run> parse(const QString& html) {
  if (html.trimmed().isEmpty()) return {};
  return message_html::detail::previewRunsOf(message_html::BoundedParse(html), LocaleSettings::instance().qtLocale());
}

QList<Run> cachedRuns(const QString& html) {
  if (html.trimmed().isEmpty()) return {};
  // The row's own read, without the body's blocks: one parse per content serves
  // this line and the row's spoken name.
  return message_html::cachedLine(html, LocaleSettings::instance().qtLocale())->preview;
}

QString styledText(const QList<Run>& runs, const QColor& mentionColor, const QString& spoilerWord) {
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
      case Run::Kind::spoiler:
        if (run.text.startsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
        out += escaped(spoilerWord);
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

QString MessagePreviewSupport::styledText(const QString& html, const QColor& mentionColor,
                                         const QString& spoilerWord) const {
  return message_preview::styledText(message_preview::cachedRuns(html), mentionColor, spoilerWord);
}

QString MessagePreviewSupport::linkTarget(const QString& href) const {
  return message_preview::linkTarget(href, AppConstants::baseUrl);
}

QString MessagePreviewSupport::spokenRow(const QString& title, const QString& sender, const QString& html, int unread,
                                         bool muted) const {
  const auto& t = LocaleSettings::instance().translations();
  const QString spoken = message_html::detail::withWords(
      message_html::cachedLine(html, LocaleSettings::instance().qtLocale())->spoken, message_html::SpokenWords::current());
  const QString line = spoken.section(QLatin1Char('\n'), 0, 0);
  QString head = title;
  if (muted) head += QStringLiteral(", ") + t.accessibility.muted;
  QString name = line.isEmpty() ? head
                 : t.accessibility.chatRow(head, sender.isEmpty() ? line : t.accessibility.lastSender(sender, line));
  if (unread > 0) name += QStringLiteral(". ") + t.accessibility.unread(unread);
  return name;
}
