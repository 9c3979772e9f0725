/*
 * Turns one chat's topics, as held by the chat list controller, into rows for a view. The setters
 * of controller, chat, limit and active, and the controller's chatsUpdated, lead to refresh(),
 * which picks empty, placeholder or real rows and hands them to apply(). That edits the current
 * rows step by step instead of resetting the model, so views can keep delegates for topics that
 * stay.
 */
#include "features/messenger/topic_list_model.h"

#include "features/messenger/chat_list_controller.h"

#include <QHash>
#include <algorithm>

TopicListModel::TopicListModel(QObject* parent) : QAbstractListModel(parent) {}

int TopicListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant TopicListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const TopicEntity& topic = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case TopicNameRole:
      return topic.topicName;
    case MaxIdRole:
      return double(topic.maxId);
    case LastSenderRole:
      return topic.lastMessageSenderName;
    case PreviewRole:
      return topic.lastMessagePreview;
    case IsMutedRole:
      return topic.visibilityPolicy == TopicVisibilityPolicy::muted;
    case UnreadCountRole:
      return int(topic.unreadMessages.size());
    case FirstUnreadIdRole: {
      const auto first = topic.firstUnreadMessageId();
      return first ? QVariant(double(*first)) : QVariant();
    }
    case PlaceholderRole:
      return placeholders_;
    default:
      return {};
  }
}

QHash<int, QByteArray> TopicListModel::roleNames() const {
  return {{TopicNameRole, "topicName"},     {MaxIdRole, "maxId"},
          {LastSenderRole, "lastSender"},   {PreviewRole, "preview"},
          {IsMutedRole, "isTopicMuted"},    {UnreadCountRole, "unreadCount"},
          {FirstUnreadIdRole, "firstUnreadId"}, {PlaceholderRole, "placeholder"}};
}

void TopicListModel::setController(ChatListController* controller) {
  if (controller_ == controller) return;
  // Without this the previous controller's updates would go on refreshing a list that no longer
  // reads from it.
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  if (controller_) connect(controller_, &ChatListController::chatsUpdated, this, &TopicListModel::refresh);
  Q_EMIT controllerChanged();
  refresh();
}

void TopicListModel::setChatId(double chatId) {
  if (chatId_ == qint64(chatId)) return;
  chatId_ = qint64(chatId);
  Q_EMIT chatIdChanged();
  refresh();
}

void TopicListModel::setLimit(int limit) {
  if (limit_ == limit) return;
  limit_ = limit;
  Q_EMIT limitChanged();
  refresh();
}

void TopicListModel::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
  refresh();
}

QList<TopicEntity> TopicListModel::sortedTopics(const std::optional<QList<TopicEntity>>& topics) {
  QList<TopicEntity> sorted = topics.value_or(QList<TopicEntity>());
  // Stable, so topics with equal ids keep the order they came in and don't swap rows between
  // refreshes.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TopicEntity& a, const TopicEntity& b) { return a.maxId > b.maxId; });
  return sorted;
}

void TopicListModel::refresh() {
  const ChatEntity* chat = active_ && controller_ ? controller_->chat(chatId_) : nullptr;
  if (!chat) {
    // The loaded flag and the total are set before apply() in each branch, because its closing
    // topicsChanged makes bindings read them.
    loaded_ = false;
    totalCount_ = 0;
    apply({}, false);
    return;
  }
  // Unset topics mean not loaded yet; an empty list counts as loaded and gives no rows. The limit
  // doesn't apply to placeholders.
  if (!chat->topics) {
    QList<TopicEntity> fakes;
    for (int i = 0; i < placeholderCount; ++i) fakes.append(TopicEntity::fake(i));
    loaded_ = false;
    totalCount_ = 0;
    apply(fakes, true);
    return;
  }
  QList<TopicEntity> sorted = sortedTopics(chat->topics);
  loaded_ = true;
  totalCount_ = int(sorted.size());
  // The total is taken before the cut: 10 topics with a limit of 3 give 3 rows and a total of 10.
  // A negative limit keeps them all.
  if (limit_ >= 0 && sorted.size() > limit_) sorted.resize(limit_);
  apply(sorted, false);
}

namespace {

// Compares the fields behind the roles. A role reading another field needs it here too, or its
// change raises no dataChanged.
bool sameRow(const TopicEntity& a, const TopicEntity& b) {
  return a.topicName == b.topicName && a.maxId == b.maxId && a.lastMessageSenderName == b.lastMessageSenderName &&
         a.lastMessagePreview == b.lastMessagePreview && a.visibilityPolicy == b.visibilityPolicy &&
         a.unreadMessages == b.unreadMessages;
}

}  // namespace

// Makes the rows equal to next, matching by topic name, which has to be unique. From A, B, C to C,
// A, D: B is removed, C moves to the front, A already fits, D is inserted.
void TopicListModel::apply(const QList<TopicEntity>& next, bool placeholders) {
  if (placeholders != placeholders_ && !rows_.isEmpty()) {
    // Placeholders and topics share no rows.
    beginRemoveRows(QModelIndex(), 0, int(rows_.size() - 1));
    rows_.clear();
    endRemoveRows();
  }
  placeholders_ = placeholders;

  QHash<QString, qsizetype> target;
  for (qsizetype i = 0; i < next.size(); ++i) target.insert(next[i].topicName, i);
  // Runs backwards so that a removal doesn't shift the rows still to be checked.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (target.contains(rows_[i].topicName)) continue;
    beginRemoveRows(QModelIndex(), int(i), int(i));
    rows_.removeAt(i);
    endRemoveRows();
  }
  for (qsizetype i = 0; i < next.size(); ++i) {
    if (i < rows_.size() && rows_[i].topicName == next[i].topicName) {
      if (!sameRow(rows_[i], next[i])) {
        rows_[i] = next[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
      }
      continue;
    }
    qsizetype j = -1;
    for (qsizetype k = i + 1; k < rows_.size(); ++k) {
      if (rows_[k].topicName == next[i].topicName) {
        j = k;
        break;
      }
    }
    if (j < 0) {
      beginInsertRows(QModelIndex(), int(i), int(i));
      rows_.insert(i, next[i]);
      endInsertRows();
      continue;
    }
    // Rows before i are already final, so j is always greater than i and the move goes upwards,
    // where Qt takes the destination as the final row.
    beginMoveRows(QModelIndex(), int(j), int(j), QModelIndex(), int(i));
    rows_.move(j, i);
    endMoveRows();
    if (!sameRow(rows_[i], next[i])) {
      rows_[i] = next[i];
      Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
  }
  // Sent even if no row changed, since the total or the loaded flag may have.
  Q_EMIT topicsChanged();
}
