#pragma once

// A message's HTML as the plain text a screen reader speaks: mentions as written,
// emoji by their names, links, pictures, videos and files said for what they are,
// a spoiler's hidden part left out, formulas as their TeX source.

#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace message_html {

// The words the text is made with, in the app's language.
struct SpokenWords {
  QString image = QStringLiteral("Image");
  QString video = QStringLiteral("Video");
  QString file = QStringLiteral("File");
  QString link = QStringLiteral("link");
  QString spoiler = QStringLiteral("Spoiler");

  // The words of the current language.
  static SpokenWords current();
  friend bool operator==(const SpokenWords&, const SpokenWords&) = default;
};

// At most this many characters are spoken; a longer text ends with "…".
inline constexpr int kSpokenTextLimit = 2000;

// Blocks (paragraphs, list items, code, quotes, table rows) end up on lines of their own.
QString spokenText(const QString& html, const SpokenWords& words = {}, const QLocale& locale = QLocale());
// The same in the current language, from the read the body keeps (by content).
QString cachedSpokenText(qint64 messageId, const QString& html);
// The same from the body's read when it was made, else none; never reads.
std::optional<QString> findCachedSpokenText(const QString& html);
// The same, read on the readers' worker as the body's read (readMessage): `done` is
// called on the caller's thread while `context` lives, at once when the read was
// made, else when it ends; a read past its limit is first answered with the plain
// text that stands in for it (`standIn` true).
void readSpokenText(const QString& html, QObject* context,
                    std::function<void(const QString& spoken, bool standIn)> done);

}  // namespace message_html
