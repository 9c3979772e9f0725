#pragma once

// Pure conversions shared by the records and the views: base URLs, meeting
// names, file extensions, image sizes, emoji codes, colours, Base64, times.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// Trims the text, drops a final "/api/v1" (or else "/json"), then one trailing "/".
QString extractOrganizationBaseUrl(const QString& url);

// Last path segment of the first href="..." target in the HTML; "" when there
// is none, it does not parse or its path has no segment.
QString extractMeetingName(const QString& html);

// Lower-case text after the last "." of the URL's last path segment.
std::optional<QString> extractFileExtension(const QString& url);

// Width and height from a URL ending in "/<w>x<h>.<webp|png|jpg|jpeg>".
std::optional<QSize> extractDimensionsFromUrl(const QString& url);

// Code points in lower-case hex joined by "-", variation selectors dropped.
QString emojiToCode(const QString& emoji);

// "#rrggbb", "rrggbb" (opaque) or "#aarrggbb"; throws FormatException otherwise.
QColor parseColor(const QString& text);

// Standard Base64 (with padding) of the text's UTF-8 bytes.
QString b64(const QString& text);

// ISO-8601 date-time; absent for an absent, empty or unparsable text.
std::optional<QDateTime> dateTimeFromJson(const std::optional<QString>& text);

// Synthetic keys of group direct chats; independent of the order of the ids.
class GroupChatUtils {
 public:
  static QList<qint64> sortedUserIds(const QList<qint64>& userIds);
  // The sorted ids joined with "-": 7, 3, 12 give "3-7-12".
  static QString buildMembershipKey(const QList<qint64>& userIds);
  // A 31-bit hash of the sorted ids, shifted to lie at or above 2^30.
  static qint64 computeGroupIdFromUserIds(const QList<qint64>& userIds);
};
