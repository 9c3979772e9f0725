#pragma once

#include "domain/korvane/entities/folder_entity.h"
#include "features/messenger/folders/folder_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MessengerCubit;

// The folder choice of one chat: the folders the user made, ticked where the
// server says the chat is, and the save. A failed read keeps "Save" off, since
// saving the unticked list would take the chat out of every folder.
class SelectFoldersDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the folder dialog openers")
  Q_PROPERTY(FolderListModel* folders READ folders CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // Why the chat's folders could not be read; "" when they were.
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(bool isSavingSelection READ isSavingSelection NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

 public:
  // Starts reading the chat's folders at once.
  SelectFoldersDialogState(std::shared_ptr<MessengerCubit> cubit, qint64 chatId, QObject* parent = nullptr);
  ~SelectFoldersDialogState() override;

  FolderListModel* folders() { return &model_; }
  bool loading() const { return loading_; }
  QString loadError() const { return loadError_; }
  bool isSavingSelection() const { return saving_; }
  bool canSave() const { return !loading_ && loadError_.isEmpty() && !saving_; }
  const QStringList& chosenFolderIds() const { return chosen_; }

  Q_INVOKABLE void setChecked(const QString& uuid, bool checked);
  Q_INVOKABLE void save();
  Q_INVOKABLE void dismiss();

  QCoro::Task<> load();
  QCoro::Task<> run();

 Q_SIGNALS:
  void changed();
  void closeRequested();
  void errorOccurred(const QString& message);

 private:
  void showRows();

  std::shared_ptr<MessengerCubit> cubit_;
  qint64 chatId_;
  QList<FolderEntity> folders_;
  QStringList chosen_;
  FolderListModel model_;
  bool loading_ = true;
  QString loadError_;
  bool saving_ = false;
  bool dismissed_ = false;
};
