/*
 * Turns a message's HTML into the short line of a chat row, both as styled text and as words for a
 * screen reader. The free functions read the HTML at once, while PreviewLine asks readLine() and
 * takes the result in a callback. Each of its reads has a generation number, so an answer that was
 * overtaken by newer HTML or another language is dropped. MessagePreviewSupport resolves tapped
 * links and joins title, sender, line and unread count into one spoken name.
 */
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

QString spokenLine(const QString& html) {
  const auto line = message_html::cachedLine(html, LocaleSettings::instance().qtLocale());
  return message_html::detail::withWords(line->spoken, message_html::SpokenWords::current()).section(QLatin1Char('\n'), 0, 0);
}

QString styledText(const QList<Run>& runs, const QColor& mentionColor, const QString& spoilerWord) {
  QString out;
  QString openHref;
  bool inLink = false;
  for (const Run& run : runs) {
    // Neighbouring runs with the same href share one anchor: "a" and "b" linking to x, then a
    // plain "c", become one link around "ab" followed by "c".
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
        // Both values go into one arg() call, so a "%1" or "%2" within the mention's text is not
        // taken for a placeholder.
        out += QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                   .arg(mentionColor.name(QColor::HexArgb), escaped(run.text));
        break;
      case Run::Kind::emoji:
        out += QStringLiteral("<span style=\"font-size:14px\">%1</span>").arg(escaped(run.text));
        break;
      case Run::Kind::spoiler:
        // The hidden text is replaced whole, so its leading space is put back to keep the word
        // apart from the run before.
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

QString MessagePreviewSupport::linkTarget(const QString& href) const {
  return message_preview::linkTarget(href, AppConstants::baseUrl);
}

QString MessagePreviewSupport::spokenRow(const QString& title, const QString& sender, const QString& line, int unread,
                                         bool muted) const {
  const auto& t = LocaleSettings::instance().translations();
  QString head = title;
  if (muted) head += QStringLiteral(", ") + t.accessibility.muted;
  // With no line the sender is left out as well; the unread count is still added below.
  QString name = line.isEmpty() ? head
                 : t.accessibility.chatRow(head, sender.isEmpty() ? line : t.accessibility.lastSender(sender, line));
  if (unread > 0) name += QStringLiteral(". ") + t.accessibility.unread(unread);
  return name;
}

namespace {

// More than a row's line shows, however narrow its letters.
constexpr qsizetype kLineChars = 1000;

}  // namespace

// Starts with an empty line rather than null, so ready() is true before any HTML is set.
PreviewLine::PreviewLine(QObject* parent)
    : QObject(parent), line_(std::make_shared<const message_html::MessageLine>()) {
  // Times are written in the app's language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    if (!html_.isEmpty()) read();
  });
}

void PreviewLine::setHtml(const QString& html) {
  if (html == html_) return;
  html_ = html;
  Q_EMIT htmlChanged();
  read();
}

void PreviewLine::read() {
  // Raised before the blank check too, so a read still under way cannot fill a line that has since
  // been emptied. If A is read as 1 and B as 2, the late answer for A finds 2 here and is ignored.
  const quint64 generation = ++generation_;
  line_.reset();
  if (html_.trimmed().isEmpty()) {
    line_ = std::make_shared<const message_html::MessageLine>();
    Q_EMIT lineChanged();
    return;
  }
  // A cached read comes at once; the placeholder shows only while one is made.
  message_html::readLine(html_, LocaleSettings::instance().qtLocale(), this,
                         [this, generation](std::shared_ptr<const message_html::MessageLine> line) {
                           if (generation != generation_) return;
                           line_ = std::move(line);
                           Q_EMIT lineChanged();
                         });
  // If the callback already ran inside readLine(), it has signalled the new line; otherwise this
  // tells the row that the old one is gone.
  if (!line_) Q_EMIT lineChanged();
}

QString PreviewLine::spoken() const {
  if (!line_) return {};
  return message_html::detail::withWords(line_->spoken, message_html::SpokenWords::current())
      .section(QLatin1Char('\n'), 0, 0);
}

QString PreviewLine::styledText(const QColor& mentionColor, const QString& spoilerWord) const {
  if (!line_) return {};
  QList<message_preview::Run> runs;
  qsizetype chars = 0;
  for (const auto& run : line_->preview) {
    // The limit is applied to the runs and not to the finished markup, so no tag or entity is cut
    // in half. With 990 characters taken, a run of 50 is shortened to 10 and the loop ends at
    // 1000. A spoiler counts by its hidden text, not by the word shown for it.
    if (chars >= kLineChars) break;
    // The copy is what gets truncated; line_ points to a const line and stays whole.
    runs.append(run);
    if (run.text.size() > kLineChars - chars) runs.last().text.truncate(kLineChars - chars);
    chars += runs.last().text.size();
  }
  return message_preview::styledText(runs, mentionColor, spoilerWord);
}
