/*
 * Pure functions that turn a newest-first list of messages into what each row shows, and a window
 * size and pointer into a menu position. The main pass, derive, first works out local dates and
 * the gaps that break a run, then compares each row with its neighbours: index i + 1 is the older
 * one, i - 1 the newer. No result is kept between calls, so a change of messages, selection, focus
 * or clock needs a new call.
 */
#include "features/messages/messages_list_rules.h"

#include "core/utils/utils.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace message_list {

namespace {

QDate localDate(const MessageEntity& m) { return QDateTime::fromSecsSinceEpoch(m.timestamp).toLocalTime().date(); }

// Absent flags count as not read, just like flags without the entry.
bool hasRead(const MessageEntity& m) { return m.flags && m.flags->contains(QStringLiteral("read")); }

}  // namespace

QString dayLabel(const QDate& date, const QDateTime& now, const QLocale& locale, const QString& today,
                 const QString& yesterday) {
  const QDateTime local = now.toLocalTime();
  if (date == local.date()) return today;
  if (date == local.addSecs(-24 * 3600).date()) return yesterday;
  // The skeleton "yMMMMd": the month written out, the day and the year.
  QString pattern = locale.dateFormat(QLocale::LongFormat);
  // Drops the weekday with the comma and spaces beside it, whichever end it stands on: "dddd, MMMM
  // d, yyyy" becomes "MMMM d, yyyy". Four d's are required, so the day number "d" stays.
  static const QRegularExpression weekday(QStringLiteral("d{4},?\\s*|,?\\s*d{4}"));
  pattern.remove(weekday);
  return locale.toString(date, pattern.trimmed());
}

std::vector<RowDerived> derive(const QList<MessageEntity>& reversed, const DeriveInputs& in) {
  const int n = int(reversed.size());
  std::vector<RowDerived> out(static_cast<size_t>(n));
  std::vector<QDate> dates(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) dates[size_t(i)] = localDate(reversed[i]);
  const QSet<qint64> selected(in.selectedIds.cbegin(), in.selectedIds.cend());
  // A topic or day separator above row i breaks the run of one sender there.
  std::vector<bool> breakAbove(static_cast<size_t>(n), false);
  // Entry i describes the gap between rows i and i + 1. The oldest row has no such gap and keeps
  // false.
  for (int i = 0; i + 1 < n; ++i) {
    breakAbove[size_t(i)] = reversed[i].subject != reversed[i + 1].subject || dates[size_t(i)] != dates[size_t(i + 1)];
  }
  for (int i = 0; i < n; ++i) {
    const MessageEntity& m = reversed[i];
    RowDerived& d = out[size_t(i)];
    const MessageEntity* older = (i + 1 < n && n >= 2) ? &reversed[i + 1] : nullptr;
    const MessageEntity* newer = i > 0 ? &reversed[i - 1] : nullptr;
    // The range check keeps -1 from matching a message whose sender id is also -1.
    d.isMyMessage = in.ownUserId >= 0 && m.senderId == in.ownUserId;
    const bool sameAsOlder = older && older->senderId == m.senderId && !breakAbove[size_t(i)];
    // The gap to the newer row is stored under that row's index, hence i - 1.
    const bool sameAsNewer = newer && newer->senderId == m.senderId && !breakAbove[size_t(i - 1)];
    const bool starts = !sameAsOlder;
    const bool ends = i > 0 && !sameAsNewer;
    const bool inside = sameAsOlder && sameAsNewer;
    // The newest row has its own pair of values. For senders A, A, B from newest to oldest,
    // without separators, row 0 is last, row 1 is first and row 2 is single.
    if (i == 0) {
      d.order = starts ? MessageUIOrder::lastSingle : MessageUIOrder::last;
    } else if (starts && ends) {
      d.order = MessageUIOrder::single;
    } else if (starts) {
      d.order = MessageUIOrder::first;
    } else if (inside) {
      d.order = MessageUIOrder::middle;
    } else if (ends) {
      d.order = MessageUIOrder::last;
    } else {
      d.order = MessageUIOrder::middle;
    }
    // Looks towards the newer row, while dayChanged looks towards the older one. Of two neighbours
    // on either side of midnight, the older gets isNewDay and the newer gets dayChanged.
    d.isNewDay = newer && dates[size_t(i - 1)] != dates[size_t(i)];
    d.isSelected = selected.contains(m.id);
    d.isFocused = in.focusedMessageId && *in.focusedMessageId == m.id;
    d.dayLabel = dayLabel(dates[size_t(i)], in.now, in.locale, in.today, in.yesterday);
    if (older) {
      d.showUnreadMarker = in.unreadMarkerId && *in.unreadMarkerId == m.id;
      d.topicChanged = m.subject != older->subject;
      d.dayChanged = dates[size_t(i)] != dates[size_t(i + 1)];
    } else {
      // The oldest loaded message opens its day.
      d.dayChanged = true;
    }
  }
  return out;
}

std::optional<int> firstUnreadIndex(const QList<MessageEntity>& reversed, qint64 myUserId) {
  // Walks from the oldest row, so the first hit is the oldest: if rows 0 to 2 of five are unread
  // and from others, the result is 2.
  for (int i = int(reversed.size()) - 1; i >= 0; --i) {
    if (!hasRead(reversed[i]) && reversed[i].senderId != myUserId) return i;
  }
  return std::nullopt;
}

int unreadCount(const QList<MessageEntity>& reversed) {
  return int(std::count_if(reversed.cbegin(), reversed.cend(), [](const MessageEntity& m) { return m.isUnread(); }));
}

namespace {

double clampLeft(double left, double windowWidth, double cardWidth) {
  // std::clamp needs its upper bound to be no less than the lower one, which the inner max ensures
  // in a narrow window: 250 wide with a card of 300 gives -58, raised to 8.
  return std::clamp(left, 8.0, std::max(8.0, windowWidth - cardWidth - 8));
}

}  // namespace

MenuPlacement messageMenuPlacement(QSizeF window, QPointF pointer, bool isMyMessage, double cardWidth) {
  MenuPlacement p;
  // In a window 800 high, a pointer at 450 leaves 342 and opens down; at 452 it leaves exactly 340
  // and opens up.
  p.down = window.height() - pointer.y() - 8 > 340;
  p.edgeY = pointer.y();
  p.anchoredRight = isMyMessage;
  p.left = clampLeft(isMyMessage ? pointer.x() - cardWidth : pointer.x(), window.width(), cardWidth);
  return p;
}

MenuPlacement chatMenuPlacement(QSizeF window, QPointF pointer, double cardWidth) {
  MenuPlacement p;
  p.down = window.height() - pointer.y() - 8 > 56;
  p.edgeY = pointer.y();
  p.left = clampLeft(pointer.x(), window.width(), cardWidth);
  return p;
}

QString meetingLinkOf(const QString& html) {
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
  for (auto it = href.globalMatch(html); it.hasNext();) {
    // Ampersands in an HTML attribute are written as entities; they are restored so that the
    // link's query parameters work when it is opened.
    const QString link = it.next().captured(1).trimmed().replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (link.startsWith(MessageEntity::meetingLinkPrefix)) return link;
  }
  return {};
}

}  // namespace message_list
