/*
 * Stateless helpers that turn values into display text and check or take apart text from outside:
 * times, sizes, URLs, quotes, versions and addresses. The current time is passed in, and the
 * overloads without a base use AppConstants::baseUrl. Failures are reported in different ways:
 * formatFileSize and compareVersions throw, the URL parser returns absent, and the meeting link
 * search returns an empty string.
 */
#include "core/utils/utils.h"

#include "core/config/app_constants.h"
#include "core/json/format_exception.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/users/entities/user_entity.h"
#include "i18n/translations.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

QString formatTime(qint64 unixSeconds) {
  return QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool isJustNow(const QDateTime& time, const QDateTime& now) {
  // A time ahead of `now` gives a negative difference and so counts as just now too.
  return time.msecsTo(now) < 60 * 1000;
}

QString timeAgoText(const Translations& tr, const QDateTime& time, const QDateTime& now) {
  const qint64 ms = time.msecsTo(now);
  // Each division drops the remainder: 59 minutes 59 seconds is 59 minutes, and 47 hours is 1 day.
  const qint64 minutes = ms / (60 * 1000);
  if (minutes < 1) return tr.timeAgo.justNow;
  const qint64 hours = minutes / 60;
  if (hours < 1) return tr.timeAgo.minutes(minutes);
  const qint64 days = hours / 24;
  if (days >= 1) return tr.timeAgo.days(days);
  return tr.timeAgo.hours(hours);
}

QString getPresenceText(const Translations& tr, const DmUserEntity& user, const QDateTime& now) {
  if (user.isBot) return tr.bot;
  if (user.presenceStatus == PresenceStatus::active) return tr.online;
  const QDateTime lastSeen = QDateTime::fromSecsSinceEpoch(user.presenceTimestamp).toLocalTime();
  // The limit is the same as the first one in timeAgoText, so "just now" never ends up inside the
  // wasOnlineAgo phrase. Change both together.
  if (isJustNow(lastSeen, now)) return tr.wasOnlineJustNow;
  return tr.wasOnlineAgo(timeAgoText(tr, lastSeen, now));
}

QString formatFileSize(qint64 byteCount) {
  if (byteCount < 0) throw std::invalid_argument("byteCount: must be >= 0");
  if (byteCount < 1000) return QString::number(byteCount) + QStringLiteral(" B");
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(byteCount);
  int unit = 0;
  // Units step by 1000, not 1024. The bound on `unit` keeps the index inside the array, so larger
  // sizes stay in PB.
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  QString number = QString::number(value, 'f', 1);
  if (number.contains(QLatin1Char('.'))) {
    // Takes the dot along with the zeros: 2000 gives "2.0" and then "2", while 1500 stays "1.5".
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    const auto match = trailingZeros.match(number);
    if (match.hasMatch()) number.remove(match.capturedStart(), match.capturedLength());
  }
  // U+202F is a narrow no-break space, so the number and its unit stay on one line.
  return number + QChar(0x202F) + QLatin1String(units[unit]);
}

bool isAllowedUrlScheme(const QUrl& url, bool allowContactSchemes) {
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") return true;
  // Any other scheme is refused, an empty one included, so a relative URL has to be resolved
  // first.
  return allowContactSchemes && (scheme == u"mailto" || scheme == u"tel");
}

namespace {

int effectivePort(const QUrl& url) {
  if (url.port() != -1) return url.port();
  return url.scheme().toLower() == u"https" ? 443 : 80;
}

}  // namespace

bool isExternalToBase(const QUrl& url, const QString& baseUrl) {
  const QString scheme = url.scheme().toLower();
  // Contact links such as mailto are never external, so launchUrlSafely opens them without asking.
  if (scheme != u"http" && scheme != u"https") return false;
  const QUrl base(baseUrl, QUrl::StrictMode);
  // With no usable base nothing can be shown to belong to it, so each web link counts as external.
  if (!base.isValid() || base.host().isEmpty() || base.scheme().isEmpty()) return true;
  // The scheme is compared only through the port: http and https on one host differ as 80 and 443.
  return url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || effectivePort(url) != effectivePort(base);
}

bool isExternalToBase(const QUrl& url) { return isExternalToBase(url, AppConstants::baseUrl); }

std::optional<QUrl> parseUrlWithBase(const std::optional<QString>& text, const QString& baseUrl) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  // An absolute URL is returned with whatever scheme it has; callers that need a web link must
  // check that themselves.
  if (!url.scheme().isEmpty()) return url;
  const QUrl base(baseUrl, QUrl::TolerantMode);
  if (!base.isValid() || base.scheme().isEmpty()) return std::nullopt;
  return base.resolved(url);
}

std::optional<QUrl> parseUrlWithBase(const std::optional<QString>& text) {
  return parseUrlWithBase(text, AppConstants::baseUrl);
}

QString extractMeetingLink(const QString& html, const QString& baseUrl) {
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
  // The first link that resolves to http or https wins; unusable ones and other schemes are passed
  // over.
  for (auto it = href.globalMatch(html); it.hasNext();) {
    const auto url = parseUrlWithBase(it.next().captured(1), baseUrl);
    if (!url) continue;
    const QString scheme = url->scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return url->toString();
  }
  return {};
}

QString extractMeetingLink(const QString& html) { return extractMeetingLink(html, AppConstants::baseUrl); }

QString generateMessageQuote(const MessageEntity& message, const std::optional<QString>& text) {
  const QString body = text ? *text : message.content;
  // A fence closes only on a run at least as long as its opening one (after up to three blanks).
  static const QRegularExpression fenceRun(QStringLiteral("^ {0,3}(`+)"),
                                           QRegularExpression::MultilineOption);
  qsizetype longest = 0;
  for (auto it = fenceRun.globalMatch(body); it.hasNext();) longest = std::max(longest, it.next().capturedLength(1));
  // One backtick longer than the longest run that starts a line, and at least three: a body with a
  // run of 3 gets a fence of 4, so it can't close the quote early.
  const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
  return QStringLiteral("@_**") + message.senderFullName + QLatin1Char('|') + QString::number(message.senderId) +
         QStringLiteral("** [писал/а]:\n") + fence + QStringLiteral("quote\n") + body + QLatin1Char('\n') + fence +
         QLatin1Char('\n');
}

QString extractMessageText(const QString& markdown) {
  static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"));
  static const QRegularExpression blankLines(QStringLiteral("\\n{2,}"));
  QString text = markdown;
  // Links go with their label. That can leave empty lines, which is why the line breaks are
  // collapsed afterwards: "a\n[x](u)\nb" ends as "a\nb".
  text.remove(link);
  text = text.trimmed();
  text.replace(blankLines, QStringLiteral("\n"));
  return text.trimmed();
}

namespace {

QList<qint64> versionParts(const QString& version) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  QList<qint64> parts;
  for (const QString& part : version.split(QLatin1Char('.'))) {
    bool ok = false;
    // `ok` stays false when the pattern fails and becomes false when the number exceeds 64 bits,
    // so both cases throw, as does an empty part in "1..2".
    const qint64 value = decimal.match(part).hasMatch() ? part.toLongLong(&ok) : 0;
    if (!ok) throw FormatException(QStringLiteral("version"), QStringLiteral("not a decimal integer: ") + part);
    parts.append(value);
  }
  return parts;
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
  const QList<qint64> pa = versionParts(a);
  const QList<qint64> pb = versionParts(b);
  const qsizetype n = std::max(pa.size(), pb.size());
  for (qsizetype i = 0; i < n; ++i) {
    // Missing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers, which puts
    // "1.10" above "1.9".
    const qint64 x = i < pa.size() ? pa[i] : 0;
    const qint64 y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// The result is the error to show; absent means the address passed.
std::optional<QString> validateEmail(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return QStringLiteral("Please enter your email");
  static const QRegularExpression email(
      QStringLiteral("^[A-Za-z0-9_.+-]+@([A-Za-z0-9_-]+\\.)+[A-Za-z0-9_-]{2,}$"));
  // \A and \z semantics: "$" alone would accept a final line break.
  if (text->endsWith(QLatin1Char('\n')) || !email.match(*text).hasMatch()) {
    return QStringLiteral("Enter a valid email address");
  }
  return std::nullopt;
}

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  // Only the part behind the last dot counts: "a.tar.GZ" gives "gz", and a name ending in a dot
  // gives an empty string.
  return fileName.mid(dot + 1).toLower();
}

const QStringList& imageExtensions() {
  static const QStringList list{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("svg")};
  return list;
}

// The comparison is case-sensitive, so pass a lower-case extension without its dot, as extensionOf
// returns it.
bool isImageExtension(const QString& extension) { return imageExtensions().contains(extension); }
