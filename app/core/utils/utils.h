#pragma once

// Shared routines: time, size and presence texts, link rules, quotes, versions,
// e-mail validation and file names. None keeps state; the URL rules read the
// selected organization's base URL unless one is given.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class Translations;
struct DmUserEntity;
struct MessageEntity;

// Local time of a unix time in seconds as "HH:mm".
QString formatTime(qint64 unixSeconds);

// True when `now` minus `time` is under one whole minute (a future time counts).
bool isJustNow(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());

// "just now", or the whole minutes, hours or days since `time` with their plural form.
QString timeAgoText(const Translations& tr, const QDateTime& time,
                    const QDateTime& now = QDateTime::currentDateTime());

// "Bot", "Online", "was online just now" or "was online <time ago> ago".
QString getPresenceText(const Translations& tr, const DmUserEntity& user,
                        const QDateTime& now = QDateTime::currentDateTime());

// Decimal units up to PB with one decimal, a trailing ".0" dropped, joined by U+202F.
// Throws std::invalid_argument for a negative count.
QString formatFileSize(qint64 byteCount);

// http and https; mailto and tel too when contact schemes are allowed.
bool isAllowedUrlScheme(const QUrl& url, bool allowContactSchemes = true);

// Whether an http(s) link leaves the server at `baseUrl` (host and effective port).
bool isExternalToBase(const QUrl& url, const QString& baseUrl);
bool isExternalToBase(const QUrl& url);  // against the selected organization

// The trimmed text as a URL; a reference without a scheme is resolved against
// `baseUrl`. Absent for an absent, blank or unparsable text or without a usable base.
std::optional<QUrl> parseUrlWithBase(const std::optional<QString>& text, const QString& baseUrl);
std::optional<QUrl> parseUrlWithBase(const std::optional<QString>& text);

// The first href="..." target of the HTML that is an http(s) URL; "" when none.
QString extractMeetingLink(const QString& html, const QString& baseUrl);
QString extractMeetingLink(const QString& html);

// The quote block put into the editor for `message` (or for `text` from it). The
// fence is longer than any grave-accent run starting a line of the quoted text.
QString generateMessageQuote(const MessageEntity& message, const std::optional<QString>& text = std::nullopt);

// Markdown text without its links, blank lines folded, trimmed.
QString extractMessageText(const QString& markdown);

// Compares dotted decimal versions part by part (missing parts are 0): -1, 0 or 1.
// Throws FormatException for a part that is not a decimal integer.
int compareVersions(const QString& a, const QString& b);

// Same elements with the same multiplicities, in any order.
template <typename T>
bool unorderedEquals(const QList<T>& a, const QList<T>& b) {
  if (a.size() != b.size()) return false;
  QHash<T, qsizetype> counts;
  for (const T& x : a) ++counts[x];
  for (const T& x : b) {
    auto it = counts.find(x);
    if (it == counts.end() || it.value() == 0) return false;
    --it.value();
  }
  return true;
}

// Error text of an e-mail field; absent when valid.
std::optional<QString> validateEmail(const std::optional<QString>& text);

// Lower-case text after the last dot; "" without a dot or after a final dot.
QString extensionOf(const QString& fileName);

// png, jpg, jpeg, gif, webp, bmp, heic, heif, svg (exact, lower case).
bool isImageExtension(const QString& extension);
const QStringList& imageExtensions();
