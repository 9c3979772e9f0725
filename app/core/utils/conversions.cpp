/*
 * Turns text from URLs, HTML and JSON, and lists of ids, into plain values without mutable shared
 * state. Parsing failures come back as absent or empty results, except that parseColor throws. The
 * meeting name and the file extension share pathSegments, which keeps an invalid URL apart from an
 * empty path until lastPathSegment treats both as absent. Both group keys start from the same
 * sorted list, so their result does not depend on input order.
 */
#include "core/utils/conversions.h"

#include "core/json/format_exception.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// Decoded path segments as a URI parser gives them: one leading "/" dropped,
// an empty path has none, a trailing "/" leaves an empty last segment.
std::optional<QStringList> pathSegments(const QString& text) {
  const QUrl url(text);
  if (!url.isValid()) return std::nullopt;
  // The path is split while still encoded, so an escaped slash stays inside its segment:
  // "/a%2Fb/c" gives "a/b" and "c".
  QString path = url.path(QUrl::FullyEncoded);
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QStringList segments;
  // Splitting an empty string would give one empty segment instead of none.
  if (path.isEmpty()) return segments;
  for (const auto& part : path.split(QLatin1Char('/'))) {
    segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
  }
  return segments;
}

std::optional<QString> lastPathSegment(const QString& text) {
  const auto segments = pathSegments(text);
  if (!segments || segments->isEmpty()) return std::nullopt;
  return segments->last();
}

}  // namespace

QString extractOrganizationBaseUrl(const QString& url) {
  QString result = url.trimmed();
  static const QString apiSuffix = QStringLiteral("/api/v1");
  static const QString jsonSuffix = QStringLiteral("/json");
  // The suffixes are tested before the slash is dropped, so "host/json" becomes "host", while
  // "host/json/" loses only its slash.
  if (result.endsWith(apiSuffix)) {
    result.chop(apiSuffix.size());
  } else if (result.endsWith(jsonSuffix)) {
    result.chop(jsonSuffix.size());
  }
  if (result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

QString extractMeetingName(const QString& html) {
  // The capture needs at least one character, so an empty href="" is passed over and a later one
  // can match.
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
  const auto match = href.match(html);
  if (!match.hasMatch()) return {};
  return lastPathSegment(match.captured(1)).value_or(QString());
}

std::optional<QString> extractFileExtension(const QString& url) {
  const auto segment = lastPathSegment(url);
  if (!segment) return std::nullopt;
  // Only the path is searched, so "a.tar.GZ?x=1" gives "gz". A name without a dot has no
  // extension, while one ending in a dot has an empty one.
  const qsizetype dot = segment->lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return std::nullopt;
  return segment->mid(dot + 1).toLower();
}

std::optional<QSize> extractDimensionsFromUrl(const QString& url) {
  // \z rather than $: "$" would also match before a final line break.
  static const QRegularExpression pattern(
      QStringLiteral("/([0-9]+)x([0-9]+)\\.(?:webp|png|jpg|jpeg)\\z"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(url);
  if (!match.hasMatch()) return std::nullopt;
  bool widthOk = false;
  bool heightOk = false;
  const int width = match.capturedView(1).toInt(&widthOk);
  const int height = match.capturedView(2).toInt(&heightOk);
  // Digit runs too long for a size are no size at all.
  if (!widthOk || !heightOk) return std::nullopt;
  return QSize(width, height);
}

QString emojiToCode(const QString& emoji) {
  QStringList codes;
  // Going through UCS-4 makes a surrogate pair one code point. The hex is not zero-padded: the
  // keycap one (31, FE0F, 20E3) gives "31-20e3".
  for (const char32_t codePoint : emoji.toUcs4()) {
    if (codePoint == 0xFE0F || codePoint == 0xFE0E) continue;
    codes.append(QString::number(static_cast<uint>(codePoint), 16));
  }
  return codes.join(QLatin1Char('-'));
}

QColor parseColor(const QString& text) {
  QString hex = text;
  // These lengths mean that no alpha was given. The opaque "ff" may land before the mark, which is
  // removed next: "#102030" becomes "ff#102030" and then "ff102030".
  if (hex.size() == 6 || hex.size() == 7) hex.prepend(QStringLiteral("ff"));
  const qsizetype hash = hex.indexOf(QLatin1Char('#'));
  if (hash >= 0) hex.remove(hash, 1);
  // Digits are checked one by one because toULongLong would also take a "0x" prefix; at most 16 of
  // them fit 64 bits, so the conversion below cannot overflow.
  const bool isHex = !hex.isEmpty() && hex.size() <= 16 && std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
  if (!isHex) throw FormatException(QStringLiteral("colour"), QStringLiteral("not a hexadecimal colour: \"%1\"").arg(text));
  // Only the low 32 bits make the colour: alpha, red, green, blue.
  const auto argb = static_cast<quint32>(hex.toULongLong(nullptr, 16) & 0xFFFFFFFFu);
  return QColor::fromRgba(argb);
}

QString b64(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QDateTime> dateTimeFromJson(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  // Text without a zone stays in local time and a final "Z" already parses as UTC, so only a
  // numeric offset is converted below: 12:00+02:00 becomes 10:00 UTC.
  QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  // A time with a zone is an instant; keep it in UTC like other instants.
  if (parsed.timeSpec() == Qt::OffsetFromUTC) parsed = parsed.toUTC();
  return parsed;
}

QList<qint64> GroupChatUtils::sortedUserIds(const QList<qint64>& userIds) {
  QList<qint64> sorted = userIds;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

QString GroupChatUtils::buildMembershipKey(const QList<qint64>& userIds) {
  QStringList parts;
  // The order is numeric, not textual, so 9 comes before 12. Repeated ids are kept: 3, 3 gives
  // "3-3".
  for (const qint64 id : sortedUserIds(userIds)) parts.append(QString::number(id));
  return parts.join(QLatin1Char('-'));
}

qint64 GroupChatUtils::computeGroupIdFromUserIds(const QList<qint64>& userIds) {
  // Unsigned arithmetic wraps like two's complement; only the low 31 bits stay.
  quint64 hash = 17;
  for (const qint64 id : sortedUserIds(userIds)) {
    hash = (hash * 1000003u + static_cast<quint64>(id)) & 0x7FFFFFFFu;
  }
  // The single id 3 gives 17 * 1000003 + 3 = 17000054, and adding 1073741824 gives 1090741878. The
  // sum can reach 3 * 2^30 - 1, beyond a signed 32-bit integer, so keep it in 64 bits.
  return static_cast<qint64>(hash) + 0x40000000;
}
