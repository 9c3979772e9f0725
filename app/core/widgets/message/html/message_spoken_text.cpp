/*
 * Turns a message into spoken text, either by parsing the HTML directly or by taking the text from
 * the message read that the body shares. That read keeps its text without the words for images,
 * links and the like; withWords puts them in at each call, so they follow the current language
 * without another parse. The lookups share the same id, base address and locale, which lets one
 * find what another has made.
 */
#include "core/widgets/message/html/message_spoken_text.h"

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_readers.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

namespace message_html {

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
  const BoundedParse parse(html);
  return detail::withWords(detail::spokenTextOf(parse, locale), words);
}

QString cachedSpokenText(qint64 /*messageId*/, const QString& html) {
  // The read the body keeps: one parse per content serves the body, the chat
  // list's line and this text.
  const auto message = cachedMessage(0, html, AppConstants::baseUrl.trimmed(), LocaleSettings::instance().qtLocale());
  return detail::withWords(message->spoken, SpokenWords::current());
}

std::optional<QString> findCachedSpokenText(const QString& html) {
  const auto message =
      findCachedMessage(0, html, AppConstants::baseUrl.trimmed(), LocaleSettings::instance().qtLocale());
  // Nothing has been read yet, which differs from a message whose spoken text is empty.
  if (!message) return std::nullopt;
  return detail::withWords(message->spoken, SpokenWords::current());
}

void readSpokenText(const QString& html, QObject* context,
                    std::function<void(const QString& spoken, bool standIn)> done) {
  readMessage(html, AppConstants::baseUrl.trimmed(), LocaleSettings::instance().qtLocale(), context,
              [done = std::move(done)](std::shared_ptr<const Message> message) {
                // A missing message is answered with empty text and standIn false, so done needs
                // no null check.
                done(message ? detail::withWords(message->spoken, SpokenWords::current()) : QString(),
                     message && message->standIn);
              });
}
}  // namespace message_html
