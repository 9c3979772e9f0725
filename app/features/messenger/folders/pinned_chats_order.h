#pragma once

#include "domain/all_chats/entities/chat_entity.h"
#include "domain/korvane/entities/pinned_chat_entity.h"
#include "features/forward_message/forward_chats_model.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MessengerCubit;

// The pinned chats of `chats` in pin order: by the pins when there are any,
// else the chats marked pinned in list order.
QList<ChatEntity> pinnedChatsForEdit(const QList<ChatEntity>& chats, const QList<PinnedChatEntity>& pins);
// One update per pinned chat of the new order: its folder item and its place.
QList<PinnedChatOrderUpdate> buildPinnedOrderUpdates(const QList<ChatEntity>& chats,
                                                     const QList<PinnedChatEntity>& pins);
// The chats with the one at `oldIndex` dropped before `newIndex` (counted
// before the removal, as a drag reports it).
QList<ChatEntity> reorderedChats(QList<ChatEntity> chats, int oldIndex, int newIndex);

// The drag list of pin ordering: the shown folder's pinned chats in their
// order, or the order of the last drag. That copy is dropped when ordering
// starts, when another folder is shown and when the pins change, so the list
// always begins from the server's order.
class PinnedChatsOrder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* cubit READ cubit WRITE setCubit NOTIFY cubitChanged)
  // Pin-ordering mode of the screen.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool isReordering READ isReordering NOTIFY isReorderingChanged)
  Q_PROPERTY(QAbstractItemModel* chats READ chats CONSTANT)

 public:
  explicit PinnedChatsOrder(QObject* parent = nullptr);

  QObject* cubit() const;
  void setCubit(QObject* cubit);
  bool active() const { return active_; }
  void setActive(bool active);
  bool isReordering() const { return isReordering_; }
  ForwardChatsModel* chats() { return &model_; }

  // A drop: the row at `oldIndex` goes before `newIndex`; the updates of the
  // whole new order follow in orderChanged.
  Q_INVOKABLE void move(int oldIndex, int newIndex);

 Q_SIGNALS:
  void cubitChanged();
  void activeChanged();
  void isReorderingChanged();
  // Each entry {uuid, orderIndex}; the last list alone describes the order.
  void orderChanged(const QVariantList& updates);

 private:
  void sync();
  void setReordering(bool reordering);

  QPointer<MessengerCubit> cubit_;
  bool active_ = false;
  bool isReordering_ = false;
  std::optional<QList<ChatEntity>> editOrder_;
  std::optional<QString> folderUuid_;
  QList<PinnedChatEntity> pins_;
  ForwardChatsModel model_;
};
