#pragma once

#include "domain/channels/entities/topic_entity.h"

#include "features/messenger/chat_list_controller.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>


// The topics of one channel chat, newest first, keyed by topic name: while the
// chat's topics are not loaded, `placeholderCount` placeholder topics; with a
// `limit` of 0 or more, at most that many topics. Follows the chat list.
class TopicListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatListController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(double chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY topicsChanged)
  Q_PROPERTY(int totalCount READ totalCount NOTIFY topicsChanged)
  Q_PROPERTY(int count READ count NOTIFY topicsChanged)

 public:
  enum Role {
    TopicNameRole = Qt::UserRole + 1,
    MaxIdRole,
    LastSenderRole,
    PreviewRole,
    IsMutedRole,
    UnreadCountRole,
    FirstUnreadIdRole,
    PlaceholderRole,
  };

  static constexpr int placeholderCount = 4;

  explicit TopicListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  ChatListController* controller() const { return controller_; }
  void setController(ChatListController* controller);
  double chatId() const { return double(chatId_); }
  void setChatId(double chatId);
  int limit() const { return limit_; }
  void setLimit(int limit);
  // An inactive list keeps no rows and does no work.
  bool active() const { return active_; }
  void setActive(bool active);
  bool loaded() const { return loaded_; }
  // All topics of the chat, whatever the limit.
  int totalCount() const { return totalCount_; }
  int count() const { return int(rows_.size()); }

  const QList<TopicEntity>& rows() const { return rows_; }

  // The chat's topics sorted by newest message id, highest first; empty while none.
  static QList<TopicEntity> sortedTopics(const std::optional<QList<TopicEntity>>& topics);

 public Q_SLOTS:
  void refresh();

 Q_SIGNALS:
  void controllerChanged();
  void chatIdChanged();
  void limitChanged();
  void activeChanged();
  void topicsChanged();

 private:
  void apply(const QList<TopicEntity>& next, bool placeholders);

  QPointer<ChatListController> controller_;
  qint64 chatId_ = 0;
  int limit_ = -1;
  bool active_ = true;
  bool loaded_ = false;
  bool placeholders_ = false;
  int totalCount_ = 0;
  QList<TopicEntity> rows_;
};
