/*
 * Keeps the drag list for ordering the selected folder's pinned chats and turns each drop into
 * order updates. A state change of the cubit runs sync(), which fills the model from the chats and
 * pins, or from the order of the last drop while folder and pins stay the same. move() reorders
 * the model's own rows, remembers them in editOrder_ and reports the new places through
 * orderChanged. Nothing is stored from here, so the dragged order lasts until one of the resets in
 * setCubit(), setActive() or sync().
 */
#include "features/messenger/folders/pinned_chats_order.h"

#include "features/messenger/messenger_cubit.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace {

QHash<qint64, PinnedChatEntity> pinsByChat(const QList<PinnedChatEntity>& pins) {
  QHash<qint64, PinnedChatEntity> byChat;
  for (const auto& pin : pins) byChat.insert(pin.chatId, pin);  // a later pin wins
  return byChat;
}

}  // namespace

QList<ChatEntity> pinnedChatsForEdit(const QList<ChatEntity>& chats, const QList<PinnedChatEntity>& pins) {
  QList<ChatEntity> out;
  if (pins.isEmpty()) {
    for (const auto& chat : chats) {
      if (chat.isPinned) out.append(chat);
    }
    return out;
  }
  const auto byChat = pinsByChat(pins);
  for (const auto& chat : chats) {
    if (byChat.contains(chat.chatId)) out.append(chat);
  }
  // Both lookups succeed here, so the order comes from orderIndex, then from the later updatedAt;
  // indexes 0, 2 and none come out in that order. Pins that compare equal keep their places from
  // the chat list, which needs the stable sort.
  std::stable_sort(out.begin(), out.end(), [&](const ChatEntity& a, const ChatEntity& b) {
    return comparePinnedMeta(byChat.value(a.chatId), byChat.value(b.chatId)) < 0;
  });
  return out;
}

QList<PinnedChatOrderUpdate> buildPinnedOrderUpdates(const QList<ChatEntity>& chats,
                                                     const QList<PinnedChatEntity>& pins) {
  QList<PinnedChatOrderUpdate> updates;
  if (chats.isEmpty() || pins.isEmpty()) return updates;
  const auto byChat = pinsByChat(pins);
  // The place counts chats without a pin too: of A, B, C with only A and C pinned, the updates are
  // 0 and 2.
  for (qsizetype i = 0; i < chats.size(); ++i) {
    const auto it = byChat.constFind(chats[i].chatId);
    if (it != byChat.cend()) updates.append(PinnedChatOrderUpdate{it->uuid, qint64(i)});
  }
  return updates;
}

QList<ChatEntity> reorderedChats(QList<ChatEntity> chats, int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= chats.size()) return chats;
  const ChatEntity moved = chats.takeAt(oldIndex);
  // takeAt() moved everything behind oldIndex one place forward, so a target further down shrinks
  // by one. In A, B, C a move from 0 to 3 inserts at 2 and gives B, C, A; from 2 to 0 it gives C,
  // A, B.
  const int at = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(chats.size()));
  chats.insert(at, moved);
  return chats;
}

PinnedChatsOrder::PinnedChatsOrder(QObject* parent) : QObject(parent) {}

QObject* PinnedChatsOrder::cubit() const { return cubit_; }

void PinnedChatsOrder::setCubit(QObject* cubit) {
  // An object of another type becomes null here and counts as no cubit.
  auto* messenger = qobject_cast<MessengerCubit*>(cubit);
  if (messenger == cubit_) return;
  if (cubit_) disconnect(cubit_, nullptr, this, nullptr);
  cubit_ = messenger;
  if (cubit_) connect(cubit_, &CubitBase::stateChanged, this, &PinnedChatsOrder::sync);
  editOrder_.reset();
  sync();
  Q_EMIT cubitChanged();
}

void PinnedChatsOrder::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // Each ordering begins from the pins as they are now.
  if (active_) editOrder_.reset();
  sync();
  Q_EMIT activeChanged();
}

void PinnedChatsOrder::setReordering(bool reordering) {
  if (reordering == isReordering_) return;
  isReordering_ = reordering;
  Q_EMIT isReorderingChanged();
}

void PinnedChatsOrder::sync() {
  // Nothing shows the list outside ordering; it is built afresh when ordering starts.
  if (!active_) return;
  QList<ChatEntity> chats;
  QList<PinnedChatEntity> pins;
  std::optional<QString> folderUuid;
  if (cubit_) {
    const MessengerState& s = cubit_->state();
    chats = s.shownChats();
    pins = s.pinnedChats;
    if (s.selectedFolderIndex >= 0 && s.selectedFolderIndex < s.folders.size()) {
      folderUuid = s.folders[s.selectedFolderIndex].uuid;
    }
  }
  // Other state changes, such as a new message, must not undo a drop, so only these two
  // differences clear it.
  if (folderUuid != folderUuid_ || pins != pins_) editOrder_.reset();
  folderUuid_ = folderUuid;
  pins_ = pins;
  model_.apply(editOrder_ ? *editOrder_ : pinnedChatsForEdit(chats, pins));
}

void PinnedChatsOrder::move(int oldIndex, int newIndex) {
  if (isReordering_ || oldIndex < 0 || oldIndex >= model_.rows().size()) return;
  setReordering(true);
  const QList<ChatEntity> next = reorderedChats(model_.rows(), oldIndex, newIndex);
  const QList<PinnedChatOrderUpdate> updates = buildPinnedOrderUpdates(next, pins_);
  // Kept before the pins catch up; without it the next sync() would put the old order back.
  editOrder_ = next;
  model_.apply(next);
  // Lowered before orderChanged, so a handler of that signal may call move() again.
  setReordering(false);
  QVariantList out;
  for (const auto& update : updates) {
    out.append(QVariantMap{{QStringLiteral("uuid"), update.uuid}, {QStringLiteral("orderIndex"), update.orderIndex}});
  }
  Q_EMIT orderChanged(out);
}
