#pragma once

// The message list's rules that need no view: a message's place in a run of
// one sender, the separators between neighbours, day labels, the first unread
// message, and where the pop-up menus of a conversation open.

#include "domain/messages/entities/message_entity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace message_list {
Q_NAMESPACE

// The place of a message in a run of consecutive messages by one sender, as seen
// on screen (older above newer).
enum class MessageUIOrder { single, first, middle, last, lastSingle };
Q_ENUM_NS(MessageUIOrder)

// What a row shows besides its message, derived from its neighbours.
struct RowDerived {
  MessageUIOrder order = MessageUIOrder::single;
  bool isNewDay = false;
  bool isMyMessage = false;
  bool isSelected = false;
  bool isFocused = false;
  // The separator above the row (between it and its older neighbour).
  bool showUnreadMarker = false;
  bool topicChanged = false;
  bool dayChanged = false;
  QString dayLabel;  // of the row's own date

  friend bool operator==(const RowDerived&, const RowDerived&) = default;
};

// Inputs of the derived values besides the messages.
struct DeriveInputs {
  qint64 ownUserId = -1;  // -1: every message is someone else's
  QList<qint64> selectedIds;
  std::optional<qint64> focusedMessageId;
  std::optional<qint64> unreadMarkerId;  // the first unread id of the selected chat
  QDateTime now;
  QLocale locale;
  QString today;
  QString yesterday;
};

// "Today", "Yesterday" (as given) or the long date "yMMMMd" in the locale.
QString dayLabel(const QDate& date, const QDateTime& now, const QLocale& locale, const QString& today,
                 const QString& yesterday);

// The derived values of every row of `reversed` (newest first).
std::vector<RowDerived> derive(const QList<MessageEntity>& reversed, const DeriveInputs& in);

// The row of the oldest message, by the "read" flag, that is not from `myUserId`; none when none is.
std::optional<int> firstUnreadIndex(const QList<MessageEntity>& reversed, qint64 myUserId);

// Unread messages of the list (no flags, or no "read" flag).
int unreadCount(const QList<MessageEntity>& reversed);

// Where a pop-up menu card goes in a window of `window` size for a pointer at
// `pointer`: its left edge, and its top edge when opening down or its bottom
// edge when opening up.
struct MenuPlacement {
  bool down = true;
  double left = 8;
  double edgeY = 0;  // top edge when down, bottom edge when up
  bool anchoredRight = false;
};

// The message menu: down when more than 340 is left under the pointer; an own
// message's card hangs left of the pointer, another's right of it; the card
// (`cardWidth`, 300 at most) stays 8 inside the window.
MenuPlacement messageMenuPlacement(QSizeF window, QPointF pointer, bool isMyMessage, double cardWidth = 300);
// The chat menu (270 wide): down when more than 56 is left under the pointer.
MenuPlacement chatMenuPlacement(QSizeF window, QPointF pointer, double cardWidth = 270);

// The first link of the content that starts with the meeting-link prefix; "" when none.
QString meetingLinkOf(const QString& html);

}  // namespace message_list
