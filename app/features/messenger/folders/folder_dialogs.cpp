/*
 * Opens each folder dialog by pairing a QML view with a newly made state object. An opener finds
 * the messenger, checks its input, creates the state as a child of the context item and spawns
 * show, so it returns without waiting for the dialog to close. Missing messengers, contexts or
 * folders end the call silently.
 */
#include "features/messenger/folders/folder_dialogs.h"

#include "core/async/spawn.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "features/app/app_holders.h"
#include "features/messenger/folders/folder_dialog_state.h"
#include "features/messenger/folders/select_folders_dialog_state.h"
#include "features/messenger/messenger_cubit.h"

#include <QPointer>
#include <QQuickItem>

FolderDialogs* FolderDialogs::instance() {
  // Created on first use and not destroyed, so C++ and QML share one object.
  static FolderDialogs* dialogs = new FolderDialogs(nullptr);
  return dialogs;
}

FolderDialogs* FolderDialogs::create(QQmlEngine*, QJSEngine*) {
  // Without C++ ownership the QML engine could delete the shared instance while C++ still holds
  // its pointer.
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}

std::shared_ptr<MessengerCubit> FolderDialogs::messenger() const {
  if (cubit_) return cubit_;
  return AppHolders::instance()->shared<MessengerCubit>();
}

namespace {

// Returns a copy, so an open dialog does not depend on the state's folder list, which may be
// replaced meanwhile.
std::optional<FolderEntity> folderOf(const MessengerCubit& cubit, const QString& uuid) {
  for (const FolderEntity& folder : cubit.state().folders) {
    if (folder.uuid == uuid) return folder;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<> FolderDialogs::show(QQuickItem* context, QString path, QObject* state) {
  return showStateDialog(context, tavrelViewUrl(path), state);
}

void FolderDialogs::openCreateFolder(QQuickItem* context) {
  auto cubit = messenger();
  if (!cubit || !context) return;
  // The context item is the parent, so the state does not outlive the view the dialog was opened
  // over.
  auto* state = new FolderDialogState(cubit, FolderDialogState::Create, {}, context);
  spawn(show(context, QStringLiteral("features/messenger/view/folders/CreateFolderDialog.qml"), state),
        "FolderDialogs::openCreateFolder");
}

void FolderDialogs::openEditFolder(QQuickItem* context, const QString& folderUuid) {
  auto cubit = messenger();
  if (!cubit || !context) return;
  const auto folder = folderOf(*cubit, folderUuid);
  // The folder may have vanished since the menu was shown, and the one of type all is not open to
  // editing.
  if (!folder || folder->systemType == FolderSystemType::all) return;
  auto* state = new FolderDialogState(cubit, FolderDialogState::Edit, *folder, context);
  spawn(show(context, QStringLiteral("features/messenger/view/folders/UpdateFolderDialog.qml"), state),
        "FolderDialogs::openEditFolder");
}

void FolderDialogs::openDeleteFolder(QQuickItem* context, const QString& folderUuid) {
  auto cubit = messenger();
  if (!cubit || !context) return;
  const auto folder = folderOf(*cubit, folderUuid);
  // The same check keeps the folder of type all from being deleted.
  if (!folder || folder->systemType == FolderSystemType::all) return;
  auto* state = new FolderDialogState(cubit, FolderDialogState::Delete, *folder, context);
  spawn(show(context, QStringLiteral("features/messenger/view/folders/DeleteFolderDialog.qml"), state),
        "FolderDialogs::openDeleteFolder");
}

void FolderDialogs::openSelectFolders(QQuickItem* context, qint64 chatId) {
  auto cubit = messenger();
  if (!cubit || !context) return;
  auto* state = new SelectFoldersDialogState(cubit, chatId, context);
  spawn(show(context, QStringLiteral("features/messenger/view/folders/SelectFoldersDialog.qml"), state),
        "FolderDialogs::openSelectFolders");
}
