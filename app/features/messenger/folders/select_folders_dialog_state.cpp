/*
 * Holds the folder ticks of one chat from the first read to the save. The constructor lists the
 * folders unticked and spawns load(), whose answer becomes chosen_; setChecked() edits that list,
 * and save() spawns run() to hand the whole of it to the cubit. Both coroutines can outlive the
 * dialog, so after their await they go on only if it still exists and was not dismissed.
 */
#include "features/messenger/folders/select_folders_dialog_state.h"

#include "core/async/spawn.h"
#include "core/widgets/snack_bars.h"
#include "features/messenger/messenger_cubit.h"

#include <QPointer>

SelectFoldersDialogState::SelectFoldersDialogState(std::shared_ptr<MessengerCubit> cubit, qint64 chatId,
                                                   QObject* parent)
    : QObject(parent), cubit_(std::move(cubit)), chatId_(chatId) {
  if (cubit_) {
    for (const FolderEntity& folder : cubit_->state().folders) {
      // The folders are copied once, so later changes to the cubit's list do not reach an open
      // dialog.
      if (folder.systemType != FolderSystemType::all) folders_.append(folder);
    }
  }
  showRows();
  spawn(load(), "SelectFoldersDialogState::load");
}

SelectFoldersDialogState::~SelectFoldersDialogState() { dismiss(); }

void SelectFoldersDialogState::dismiss() { dismissed_ = true; }

void SelectFoldersDialogState::showRows() {
  QList<FolderListModel::Row> rows;
  for (const FolderEntity& folder : std::as_const(folders_)) {
    FolderListModel::Row row = FolderListModel::rowOf(folder);
    row.isChecked = chosen_.contains(folder.uuid);
    rows.append(row);
  }
  model_.apply(rows);
}

QCoro::Task<> SelectFoldersDialogState::load() {
  QPointer<SelectFoldersDialogState> self(this);
  // The local copy keeps the cubit alive during the await even if the dialog is destroyed.
  auto cubit = cubit_;
  QStringList uuids;
  QString error;
  try {
    // A missing cubit takes the path of a failed read: loading ends, with an error text.
    if (!cubit) throw std::runtime_error("no messenger");
    auto task = cubit->getFolderIdsForChat(chatId_);
    uuids = co_await std::move(task);
  } catch (...) {
    error = errorSnackBarText(std::current_exception());
  }
  if (!self || self->dismissed_) co_return;
  self->loading_ = false;
  self->loadError_ = error;
  if (error.isEmpty()) self->chosen_ = uuids;
  self->showRows();
  Q_EMIT self->changed();
}

void SelectFoldersDialogState::setChecked(const QString& uuid, bool checked) {
  // A tick made now would be overwritten when load() stores its answer.
  if (loading_) return;
  if (checked && !chosen_.contains(uuid)) chosen_.append(uuid);
  if (!checked) chosen_.removeAll(uuid);
  showRows();
}

void SelectFoldersDialogState::save() {
  if (!canSave() || !cubit_) return;
  // Set before the spawn, so a second save() is turned away by canSave().
  saving_ = true;
  Q_EMIT changed();
  spawn(run(), "SelectFoldersDialogState::save");
}

QCoro::Task<> SelectFoldersDialogState::run() {
  QPointer<SelectFoldersDialogState> self(this);
  auto cubit = cubit_;
  const QStringList chosen = chosen_;
  auto task = cubit->setFoldersForChat(chosen, chatId_);
  const FolderActionResult result = co_await std::move(task);
  const std::exception_ptr failure = result.error;
  if (!self || self->dismissed_) co_return;
  // After a failure the ticks are still there and save() can be tried again.
  self->saving_ = false;
  Q_EMIT self->changed();
  if (failure) {
    Q_EMIT self->errorOccurred(errorSnackBarText(failure));
  } else {
    Q_EMIT self->closeRequested();
  }
}
