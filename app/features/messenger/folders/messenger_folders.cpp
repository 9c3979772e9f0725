/*
 * Mirrors the cubit's folder state for QML and forwards folder and pin actions to it. Each state
 * change runs sync, which updates the row model first and then emits changed if the selection or a
 * busy mark differs from the last announced values. The cubit is held by a weak pointer, so the
 * actions check it before use. Saving a pin order is guarded by a flag that lets one save run at a
 * time.
 */
#include "features/messenger/folders/messenger_folders.h"

#include "core/async/spawn.h"
#include "features/messenger/messenger_cubit.h"

#include <QSet>
#include <QVariantMap>

MessengerFolders::MessengerFolders(QObject* parent) : QObject(parent) {}

QObject* MessengerFolders::cubit() const { return cubit_; }

void MessengerFolders::setCubit(QObject* cubit) {
  // An object of another type casts to null and so counts as having no cubit.
  auto* messenger = qobject_cast<MessengerCubit*>(cubit);
  if (messenger == cubit_) return;
  if (cubit_) disconnect(cubit_, nullptr, this, nullptr);
  cubit_ = messenger;
  if (cubit_) connect(cubit_, &CubitBase::stateChanged, this, &MessengerFolders::sync);
  // Emptied, the list cannot equal the five values sync builds, so changed is emitted for the new
  // cubit even when its values match the old one's.
  shown_.clear();
  sync();
  Q_EMIT cubitChanged();
}

void MessengerFolders::sync() {
  QList<FolderListModel::Row> rows;
  if (cubit_) {
    const MessengerState& state = cubit_->state();
    for (const FolderEntity& folder : state.folders) rows.append(FolderListModel::rowOf(folder));
    // Until the folders are read (or when reading them fails) the "All" entry
    // still stands first: it shows the whole list, with all its unread ids.
    if (rows.isEmpty()) {
      // A set counts an id found in several chats once: unread ids 1, 2 and 2, 3 give 3, not 4.
      QSet<qint64> unread;
      for (const ChatEntity& chat : state.chats) {
        for (qint64 id : chat.unreadMessages) unread.insert(id);
      }
      rows.append(FolderListModel::Row{QString(), QStringLiteral("All"), QColor(0xFF, 0x84, 0x38),
                                       int(unread.size()), true, false});
    }
  }
  // The rows go first, so a handler of changed that looks up the selected index already finds the
  // new rows.
  model_.apply(rows);
  QVariantList shown{selectedFolderIndex(), selectedFolderUuid(), selectedFolderTitle(), isFolderSaving(),
                     isFolderDeleting()};
  if (shown == shown_) return;
  shown_ = std::move(shown);
  Q_EMIT changed();
}

int MessengerFolders::selectedFolderIndex() const { return cubit_ ? cubit_->state().selectedFolderIndex : 0; }

QString MessengerFolders::selectedFolderUuid() const {
  if (!cubit_) return {};
  const auto& s = cubit_->state();
  // The index and the folder list can disagree, for instance while no folders are loaded, so the
  // index is checked before use.
  if (s.selectedFolderIndex < 0 || s.selectedFolderIndex >= s.folders.size()) return {};
  return s.folders[s.selectedFolderIndex].uuid;
}

QString MessengerFolders::selectedFolderTitle() const {
  if (!cubit_) return {};
  const auto& s = cubit_->state();
  if (s.selectedFolderIndex < 0 || s.selectedFolderIndex >= s.folders.size()) return {};
  return s.folders[s.selectedFolderIndex].title;
}

bool MessengerFolders::isFolderSaving() const { return cubit_ && cubit_->state().isFolderSaving; }

bool MessengerFolders::isFolderDeleting() const { return cubit_ && cubit_->state().isFolderDeleting; }

void MessengerFolders::selectFolder(int index) {
  if (!cubit_) return;
  spawn(cubit_->selectFolder(index), "MessengerCubit::selectFolder");
}

void MessengerFolders::pinChat(qint64 chatId) {
  if (cubit_) spawn(cubit_->pinChat(chatId), "MessengerCubit::pinChat");
}

void MessengerFolders::unpinChat(qint64 chatId) {
  if (cubit_) spawn(cubit_->unpinChat(chatId), "MessengerCubit::unpinChat");
}

void MessengerFolders::savePinnedChatOrder(const QString& folderUuid, const QVariantList& updates) {
  // A call made during a save is dropped, not queued.
  if (isSavingPinOrder_) return;
  QList<PinnedChatOrderUpdate> order;
  for (const QVariant& entry : updates) {
    const QVariantMap update = entry.toMap();
    // A missing key yields an empty uuid or an order index of 0; entries are not filtered here.
    order.append(PinnedChatOrderUpdate{update.value(QStringLiteral("uuid")).toString(),
                                       update.value(QStringLiteral("orderIndex")).toLongLong()});
  }
  isSavingPinOrder_ = true;
  Q_EMIT isSavingPinOrderChanged();
  // The lambda captures nothing and takes its data as parameters: those are copied into the
  // coroutine frame, while captures would vanish with the local lambda once this function returns.
  auto run = [](QPointer<MessengerFolders> self, QPointer<MessengerCubit> cubit, QString folderUuid,
                QList<PinnedChatOrderUpdate> order) -> QCoro::Task<> {
    if (cubit) {
      auto task = cubit->reorderPinnedChats(std::move(folderUuid), std::move(order));
      co_await std::move(task);
    }
    if (!self) co_return;
    // The flag is cleared before pinOrderSaved, so a handler of that signal can start the next
    // save at once.
    self->isSavingPinOrder_ = false;
    Q_EMIT self->isSavingPinOrderChanged();
    Q_EMIT self->pinOrderSaved();
  };
  spawn(run(this, cubit_, folderUuid, std::move(order)), "MessengerFolders::savePinnedChatOrder");
}
