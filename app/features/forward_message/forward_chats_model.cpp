/*
 * Keeps the dialog's chats in `rows_` and serves them by role. The list changes only in `apply`,
 * which compares the new list with the old by chat id and announces each step to the views.
 * Unfolded marks live apart in `expanded_`, also by id, so a chat that one filter drops and a
 * later one brings back is still unfolded. Pointers from `chat` lead into `rows_` and hold only
 * until the next `apply`.
 */
#include "features/forward_message/forward_chats_model.h"

#include <QVariantMap>

namespace {

// Topics are equal by name; a row shows more of them.
bool sameTopics(const std::optional<QList<TopicEntity>>& a, const std::optional<QList<TopicEntity>>& b) {
  // Topics not loaded yet differ from a loaded empty list, so the change from one to the other
  // still refreshes the row and its TopicsLoadedRole.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (qsizetype i = 0; i < a->size(); ++i) {
    // Compared position by position: the same topics in another order count as a change.
    const TopicEntity& x = (*a)[i];
    const TopicEntity& y = (*b)[i];
    if (x.topicName != y.topicName || x.lastMessageSenderName != y.lastMessageSenderName ||
        x.lastMessagePreview != y.lastMessagePreview || x.unreadMessages != y.unreadMessages) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The list is flat, so a valid parent, which would be one of the rows, has no children.
int ForwardChatsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> ForwardChatsModel::roleNames() const {
  return {{ChatIdRole, "chatId"},         {IsChannelRole, "isChannel"},   {TitleRole, "title"},
          {AvatarUrlRole, "avatarUrl"},   {ColorRole, "chatColor"},       {LastSenderRole, "lastSender"},
          {PreviewRole, "preview"},       {TimeRole, "time"},             {IsPinnedRole, "isPinned"},
          {IsMutedRole, "isMuted"},       {UnreadCountRole, "unreadCount"}, {ExpandedRole, "expanded"},
          {TopicsLoadedRole, "topicsLoaded"}, {TopicsRole, "topics"}};
}

QColor ForwardChatsModel::chatColor(const ChatEntity& chat) {
  // fromRgba reads the literal as ARGB; its leading FF makes the fallback opaque.
  return chat.backgroundColor().value_or(QColor::fromRgba(0xFFFF8438));
}

QVariant ForwardChatsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const ChatEntity& chat = rows_[index.row()];
  switch (role) {
    case ChatIdRole:
      return chat.chatId;
    case IsChannelRole:
      return chat.type == ChatType::channel;
    case TitleRole:
      return chat.displayTitle;
    case AvatarUrlRole:
      return chat.avatarUrl.value_or(QString());
    case ColorRole:
      return QVariant::fromValue(chatColor(chat));
    case LastSenderRole:
      return chat.lastMessageSenderName;
    case PreviewRole:
      return chat.lastMessagePreview;
    case TimeRole:
      return chat.lastMessageDate.isValid() ? chat.lastMessageDate.toLocalTime().toString(QStringLiteral("HH:mm"))
                                            : QString();
    case IsPinnedRole:
      return chat.isPinned;
    case IsMutedRole:
      return chat.isMuted;
    case UnreadCountRole:
      return int(chat.unreadMessages.size());
    case ExpandedRole:
      return expanded_.contains(chat.chatId);
    case TopicsLoadedRole:
      return chat.topics.has_value();
    // QML gets the topics as plain maps, built anew at each read; topics not loaded give an empty
    // list, which only TopicsLoadedRole tells apart.
    case TopicsRole: {
      QVariantList topics;
      for (const TopicEntity& topic : chat.topics.value_or(QList<TopicEntity>())) {
        topics.append(QVariantMap{{QStringLiteral("name"), topic.topicName},
                                  {QStringLiteral("lastSender"), topic.lastMessageSenderName},
                                  {QStringLiteral("preview"), topic.lastMessagePreview},
                                  {QStringLiteral("unreadCount"), int(topic.unreadMessages.size())}});
      }
      return topics;
    }
  }
  return {};
}

const ChatEntity* ForwardChatsModel::chat(qint64 chatId) const {
  for (const ChatEntity& chat : rows_) {
    if (chat.chatId == chatId) return &chat;
  }
  return nullptr;
}

// The mark is kept even for a chat that no row shows; only the signal needs a row.
void ForwardChatsModel::setExpanded(qint64 chatId, bool expanded) {
  if (expanded == expanded_.contains(chatId)) return;
  if (expanded) expanded_.insert(chatId);
  else expanded_.remove(chatId);
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (rows_[i].chatId != chatId) continue;
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at, {ExpandedRole});
  }
}

// Two passes: first the rows whose chat is gone are removed, then `next` is walked from the front
// while rows are inserted or moved into place. With rows 1,2,3,4 and next 4,1, the first pass
// removes 2 and 3 as one run, leaving 1,4; the second moves 4 from row 1 to row 0. Chat ids in
// `next` should be unique, since rows are matched by id alone.
void ForwardChatsModel::apply(const QList<ChatEntity>& next) {
  QHash<qint64, qsizetype> target;
  target.reserve(next.size());
  for (qsizetype i = 0; i < next.size(); ++i) target.insert(next[i].chatId, i);

  // Goes backwards so that a removal doesn't shift the rows still to be checked.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (target.contains(rows_[i].chatId)) continue;
    // Widens the removal to the whole run of missing chats, so that views get one removal for
    // neighbouring rows.
    qsizetype first = i;
    while (first > 0 && !target.contains(rows_[first - 1].chatId)) --first;
    beginRemoveRows(QModelIndex(), int(first), int(i));
    rows_.remove(first, i - first + 1);
    endRemoveRows();
    // The loop's own decrement then steps to the row before the run.
    i = first;
  }

  const auto changeIfNeeded = [&](qsizetype i) {
    // The entity's own equality isn't enough: a new preview or unread count inside a topic must
    // refresh the row too.
    if (rows_[i] == next[i] && sameTopics(rows_[i].topics, next[i].topics)) return;
    rows_[i] = next[i];
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  };

  qsizetype i = 0;
  // Invariant: rows before `i` already match `next` in id, order and content.
  while (i < next.size()) {
    const qint64 id = next[i].chatId;
    if (i < rows_.size() && rows_[i].chatId == id) {
      changeIfNeeded(i);
      ++i;
      continue;
    }
    qsizetype j = -1;
    // The search starts after `i`, because the rows before it are settled and row `i` has just
    // failed the match.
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
    // The destination is always above the source (i < j), so `i` is the final row in both Qt's
    // numbering and QList's.
    beginMoveRows(QModelIndex(), int(j), int(j), QModelIndex(), int(i));
    rows_.move(j, i);
    endMoveRows();
    // Only after the move has ended does row `i` hold this chat, and its content may differ as
    // well as its place.
    changeIfNeeded(i);
    ++i;
  }
}
