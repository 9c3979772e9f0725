#pragma once

#include "domain/all_chats/entities/chat_entity.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The rows of the forward dialog, keyed by chat id: each new filter reaches
// them as inserts, moves, changes and removals, never as a reset. A row's
// unfolded mark follows its chat.
class ForwardChatsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    ChatIdRole = Qt::UserRole + 1,
    IsChannelRole,
    TitleRole,
    AvatarUrlRole,
    ColorRole,
    LastSenderRole,
    PreviewRole,
    TimeRole,
    IsPinnedRole,
    IsMutedRole,
    UnreadCountRole,
    ExpandedRole,
    TopicsLoadedRole,
    TopicsRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void apply(const QList<ChatEntity>& next);
  const QList<ChatEntity>& rows() const { return rows_; }
  // The row's chat; null when the chat is not listed.
  const ChatEntity* chat(qint64 chatId) const;
  bool isExpanded(qint64 chatId) const { return expanded_.contains(chatId); }
  void setExpanded(qint64 chatId, bool expanded);

  // The chat's colour, else the fallback orange of topic bars.
  static QColor chatColor(const ChatEntity& chat);

 private:
  QList<ChatEntity> rows_;
  QSet<qint64> expanded_;
};
