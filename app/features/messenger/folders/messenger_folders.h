#pragma once

#include "features/messenger/folders/folder_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MessengerCubit;

// The folders of the messenger's state for the rail and the tab strip: the
// rows, the shown folder and the busy marks, folder selection, pins and the
// saving of a pin order. The dialogs open through FolderDialogs.
class MessengerFolders : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The MessengerCubit whose folders are shown (`Holders.messengerCubit`).
  Q_PROPERTY(QObject* cubit READ cubit WRITE setCubit NOTIFY cubitChanged)
  Q_PROPERTY(FolderListModel* model READ model CONSTANT)
  Q_PROPERTY(int selectedFolderIndex READ selectedFolderIndex NOTIFY changed)
  // The shown folder's uuid and title; "" when the index lies outside the folders.
  Q_PROPERTY(QString selectedFolderUuid READ selectedFolderUuid NOTIFY changed)
  Q_PROPERTY(QString selectedFolderTitle READ selectedFolderTitle NOTIFY changed)
  Q_PROPERTY(bool isFolderSaving READ isFolderSaving NOTIFY changed)
  Q_PROPERTY(bool isFolderDeleting READ isFolderDeleting NOTIFY changed)
  // A pin order is being saved.
  Q_PROPERTY(bool isSavingPinOrder READ isSavingPinOrder NOTIFY isSavingPinOrderChanged)

 public:
  explicit MessengerFolders(QObject* parent = nullptr);

  QObject* cubit() const;
  void setCubit(QObject* cubit);
  FolderListModel* model() { return &model_; }
  int selectedFolderIndex() const;
  QString selectedFolderUuid() const;
  QString selectedFolderTitle() const;
  bool isFolderSaving() const;
  bool isFolderDeleting() const;

  bool isSavingPinOrder() const { return isSavingPinOrder_; }

  Q_INVOKABLE void selectFolder(int index);
  // Pins or unpins the chat in the shown folder.
  Q_INVOKABLE void pinChat(qint64 chatId);
  Q_INVOKABLE void unpinChat(qint64 chatId);
  // Sends the updates of the last drag (PinnedChatsOrder.orderChanged) for the
  // folder, then reads its pins; pinOrderSaved follows, also after a failure.
  Q_INVOKABLE void savePinnedChatOrder(const QString& folderUuid, const QVariantList& updates);

 Q_SIGNALS:
  void cubitChanged();
  void changed();
  void isSavingPinOrderChanged();
  void pinOrderSaved();

 private:
  void sync();

  QPointer<MessengerCubit> cubit_;
  // What `changed` last announced: it is emitted only when one of them differs.
  QVariantList shown_;
  FolderListModel model_;
  bool isSavingPinOrder_ = false;
};
