/*
 * Turns the messenger cubit's state into list rows and tells the attached views which rows came,
 * went, moved or changed. A state change queues a sync; sync picks the list to show and hands it
 * to apply, which first tries the cheap one-move path and otherwise removes stale rows, then walks
 * the new list from the top, moving and inserting. Both paths compare contents before emitting
 * dataChanged, so untouched rows are not redrawn. Insertions, moves and removals in rows_ must
 * stay between the matching begin and end calls, or views lose track of their indexes.
 */
#include "features/messenger/chat_list_model.h"

#include "features/messenger/messenger_cubit.h"

#include <QHash>
#include <algorithm>
#include <QSet>

ChatListModel::ChatListModel(std::shared_ptr<MessengerCubit> cubit, QObject* parent)
    : QAbstractListModel(parent), cubit_(std::move(cubit)) {
  if (!cubit_) return;
  connect(cubit_.get(), &CubitBase::stateChanged, this, &ChatListModel::scheduleSync);
  // Fills the rows at once, so a view attached right after construction does not start empty.
  sync();
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
  // A flat list has children only under the invalid root index; a valid parent is a row and has
  // none.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const ChatEntity& chat = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case DisplayTitleRole:
      return chat.displayTitle;
    case ChatIdRole:
      return chat.chatId;
    case TypeRole:
      return int(chat.type);
    case AvatarUrlRole:
      return chat.avatarUrl.value_or(QString());
    case LastMessageIdRole:
      return chat.lastMessageId;
    case LastMessagePreviewRole:
      return chat.lastMessagePreview;
    case LastMessageSenderNameRole:
      return chat.lastMessageSenderName;
    case LastMessageDateRole:
      return chat.lastMessageDate.toLocalTime();
    case UnreadCountRole:
      return int(chat.unreadMessages.size());
    case IsPinnedRole:
      return chat.isPinned;
    case IsMutedRole:
      return chat.isMuted;
    case ChannelIdRole:
      // An absent channel id becomes undefined in QML, so it cannot be mistaken for a real id,
      // while an absent avatar or colour string becomes an empty string.
      return chat.channelId ? QVariant(*chat.channelId) : QVariant();
    case ColorStringRole:
      return chat.colorString.value_or(QString());
    case IsChannelRole:
      return chat.type == ChatType::channel;
    case BackgroundColorRole:
      // Undefined when the chat has no colour.
      return chat.backgroundColor() ? QVariant(*chat.backgroundColor()) : QVariant();
    default:
      return {};
  }
}

QHash<int, QByteArray> ChatListModel::roleNames() const {
  return {
      {ChatIdRole, "chatId"},
      {TypeRole, "chatType"},
      {DisplayTitleRole, "displayTitle"},
      {AvatarUrlRole, "avatarUrl"},
      {LastMessageIdRole, "lastMessageId"},
      {LastMessagePreviewRole, "lastMessagePreview"},
      {LastMessageSenderNameRole, "lastMessageSenderName"},
      {LastMessageDateRole, "lastMessageDate"},
      {UnreadCountRole, "unreadCount"},
      {IsPinnedRole, "isPinned"},
      {IsMutedRole, "isMuted"},
      {ChannelIdRole, "channelId"},
      {ColorStringRole, "colorString"},
      {IsChannelRole, "isChannel"},
      {BackgroundColorRole, "backgroundColor"},
  };
}

// Several state changes within one event-loop turn share a single queued sync, which reads the
// state as it stands when it runs. A direct sync() in between clears the flag, and the queued call
// then finds nothing to do.
void ChatListModel::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!syncScheduled_) return;
        sync();
      },
      Qt::QueuedConnection);
}

void ChatListModel::sync() {
  syncScheduled_ = false;
  if (!cubit_) return;
  const auto& state = cubit_->state();
  // A present but empty search result still wins and shows no rows; only an absent one falls
  // through to the folder filter.
  if (state.filteredChats) {
    apply(*state.filteredChats);
  } else if (state.filteredChatIds) {
    QList<ChatEntity> shown;
    // Walking state.chats rather than the id set keeps the order of the full list.
    for (const auto& chat : state.chats) {
      if (state.filteredChatIds->contains(chat.chatId)) shown.append(chat);
    }
    apply(shown);
  } else {
    apply(state.chats);
  }
}

namespace {

// Same memory and length: the same content, known without reading it.
template <class Container>
bool sameBuffer(const Container& a, const Container& b) {
  // Empty containers count as the same whatever their pointers are, since they have no content to
  // differ in.
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

template <class T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || sameBuffer(*a, *b));
}

// True when b holds the very data of a, as an untouched copy does; cheap, so
// the rows a state change did not touch cost no field comparisons. False says
// nothing: the caller compares the values then.
bool sameData(const ChatEntity& a, const ChatEntity& b) {
  return a.chatId == b.chatId && a.type == b.type && a.lastMessageId == b.lastMessageId && a.isPinned == b.isPinned &&
         a.isMuted == b.isMuted && a.channelId == b.channelId && sameBuffer(a.displayTitle, b.displayTitle) &&
         sameBuffer(a.lastMessagePreview, b.lastMessagePreview) &&
         sameBuffer(a.lastMessageSenderName, b.lastMessageSenderName) &&
         sameBuffer(a.unreadMessages.toList(), b.unreadMessages.toList()) && sameOptional(a.topics, b.topics) &&
         sameOptional(a.userIds, b.userIds) && sameOptional(a.avatarUrl, b.avatarUrl) &&
         sameOptional(a.colorString, b.colorString) && a.lastMessageDate == b.lastMessageDate;
}

// Equal chats compare their topics by name only; a row shows each topic's
// unread count, last message and mute state, so those count here too.
bool sameRow(const ChatEntity& a, const ChatEntity& b) {
  // The loop below indexes both topic lists with one range, so it relies on this equality having
  // matched them in number and order.
  if (!(a == b)) return false;
  if (!a.topics) return true;
  const auto& x = *a.topics;
  const auto& y = *b.topics;
  for (qsizetype i = 0; i < x.size(); ++i) {
    if (x[i].maxId != y[i].maxId || x[i].visibilityPolicy != y[i].visibilityPolicy ||
        x[i].lastMessageSenderName != y[i].lastMessageSenderName ||
        x[i].lastMessagePreview != y[i].lastMessagePreview || !(x[i].unreadMessages == y[i].unreadMessages)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Strips the ids that already match at both ends, then checks whether the span between differs by
// one row moved to its other end. False is returned only before anything has changed, so apply can
// start over from the same rows.
bool ChatListModel::applyOneMove(const QList<ChatEntity>& next) {
  // The common live case: the same chats, one of them moved (a new message
  // lifts a chat to the top). Found with id comparisons only.
  if (rows_.size() != next.size()) return false;
  const qsizetype n = rows_.size();
  qsizetype lo = 0;
  while (lo < n && rows_[lo].chatId == next[lo].chatId) ++lo;
  if (lo < n) {
    qsizetype hi = n - 1;
    while (hi > lo && rows_[hi].chatId == next[hi].chatId) --hi;
    const auto shifted = [&](qsizetype rowsFrom, qsizetype nextFrom, qsizetype count) {
      for (qsizetype k = 0; k < count; ++k) {
        if (rows_[rowsFrom + k].chatId != next[nextFrom + k].chatId) return false;
      }
      return true;
    };
    // Upward move: rows A B C D and next C A B D give lo 0 and hi 2; C heads the new span and A B
    // sit one place lower, so row 2 moves to 0.
    if (rows_[hi].chatId == next[lo].chatId && shifted(lo, lo + 1, hi - lo)) {
      beginMoveRows(QModelIndex(), int(hi), int(hi), QModelIndex(), int(lo));
      rows_.move(hi, lo);
      endMoveRows();
    } else if (rows_[lo].chatId == next[hi].chatId && shifted(lo + 1, lo, hi - lo)) {
      // The destination of beginMoveRows is the row to insert before, counted before the move,
      // hence hi + 1; QList::move takes the final index, hence hi. For A B C D to B C A D these
      // are 3 and 2.
      beginMoveRows(QModelIndex(), int(lo), int(lo), QModelIndex(), int(hi + 1));
      rows_.move(lo, hi);
      endMoveRows();
    } else {
      return false;
    }
  }
  // The ids now agree at each position, so what is left is to refresh the contents. The cheap
  // buffer check goes first and the field comparison runs only when it fails.
  for (qsizetype i = 0; i < n; ++i) {
    if (sameData(rows_[i], next[i]) || sameRow(rows_[i], next[i])) continue;
    rows_[i] = next[i];
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  }
  return true;
}

void ChatListModel::apply(const QList<ChatEntity>& next) {
  if (applyOneMove(next)) return;
  if (rows_.isEmpty()) {
    if (next.isEmpty()) return;
    // Filling an empty model is announced as one insertion instead of one per chat.
    beginInsertRows(QModelIndex(), 0, int(next.size() - 1));
    rows_.reserve(next.size());
    // Element copies: the rows never share the state's list buffer.
    for (const auto& chat : next) rows_.append(chat);
    endInsertRows();
    return;
  }
  // Maps a chat id to its row in the new list: the removal pass uses it to see what stays, the
  // walk below to see how far a row has to go down.
  QHash<qint64, qsizetype> target;
  target.reserve(next.size());
  for (qsizetype i = 0; i < next.size(); ++i) target.insert(next[i].chatId, i);

  // Going from the bottom up keeps the indexes still to visit valid after a removal. Neighbouring
  // stale rows are gathered into one range and removed together.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (target.contains(rows_[i].chatId)) continue;
    qsizetype first = i;
    while (first > 0 && !target.contains(rows_[first - 1].chatId)) --first;
    beginRemoveRows(QModelIndex(), int(first), int(i));
    rows_.remove(first, i - first + 1);
    endRemoveRows();
    i = first;
  }

  const auto changeIfNeeded = [&](qsizetype i) {
    if (sameData(rows_[i], next[i]) || sameRow(rows_[i], next[i])) return;
    rows_[i] = next[i];
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  };

  qsizetype i = 0;
  // Rows above i already match next in id and content. Each pass either settles row i and
  // advances, or moves a blocking row away and looks at i again.
  while (i < next.size()) {
    const qint64 id = next[i].chatId;
    if (i < rows_.size() && rows_[i].chatId == id) {
      changeIfNeeded(i);
      ++i;
      continue;
    }
    qsizetype j = -1;
    // The search starts below i because the rows above are settled; not finding the id means the
    // chat is new.
    for (qsizetype k = i + 1; k < rows_.size(); ++k) {
      if (rows_[k].chatId == id) {
        j = k;
        break;
      }
    }
    if (j < 0) {
      beginInsertRows(QModelIndex(), int(i), int(i));
      rows_.insert(i, next[i]);
      endInsertRows();
      ++i;
      continue;
    }
    // The row here moved down by more than one place: move it, not all those below it.
    const qsizetype down = i < rows_.size() ? target.value(rows_[i].chatId, -1) : -1;
    if (j == i + 1 && down > i + 1) {
      // The target may lie past the current end while insertions are pending. Rows A B C and next
      // B C X A give A the target 3, cut to 2; after that single move B and C match, and X goes in
      // before A.
      const qsizetype to = std::min(down, rows_.size() - 1);
      beginMoveRows(QModelIndex(), int(i), int(i), QModelIndex(), int(to + 1));
      rows_.move(i, to);
      endMoveRows();
      // i stays put: the wanted chat has just slid into this row, and the next pass refreshes its
      // contents.
      continue;
    }
    beginMoveRows(QModelIndex(), int(j), int(j), QModelIndex(), int(i));
    rows_.move(j, i);
    endMoveRows();
    // A chat that moved may carry new contents too, and the move alone does not make views reread
    // its data.
    changeIfNeeded(i);
    ++i;
  }
}
