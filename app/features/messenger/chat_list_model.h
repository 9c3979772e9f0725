#pragma once

#include "domain/all_chats/entities/chat_entity.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <memory>

class MessengerCubit;

// The chats the list shows (the search result, else the shown folder's chats,
// else all), keyed by chat id. Each new state reaches the rows as inserts,
// moves, changes and removals, once per event-loop turn; never as a reset.
class ChatListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    ChatIdRole = Qt::UserRole + 1,
    TypeRole,
    DisplayTitleRole,
    AvatarUrlRole,
    LastMessageIdRole,
    LastMessagePreviewRole,
    LastMessageSenderNameRole,
    LastMessageDateRole,
    UnreadCountRole,
    IsPinnedRole,
    IsMutedRole,
    ChannelIdRole,
    ColorStringRole,
    IsChannelRole,
    BackgroundColorRole,
  };

  explicit ChatListModel(std::shared_ptr<MessengerCubit> cubit, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<ChatEntity>& rows() const { return rows_; }
  // Brings the rows to the cubit's current state now.
  void sync();
  // Brings the rows to this list with the fewest row operations it finds.
  void apply(const QList<ChatEntity>& next);

 private:
  void scheduleSync();
  // Applies a list that holds the same chats with at most one moved; false when it does not.
  bool applyOneMove(const QList<ChatEntity>& next);

  std::shared_ptr<MessengerCubit> cubit_;
  QList<ChatEntity> rows_;
  bool syncScheduled_ = false;
};
