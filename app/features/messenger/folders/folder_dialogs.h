#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

class MessengerCubit;
class QQuickItem;

// Opens the folder dialogs over a view: new folder, edit folder, delete folder
// and the folder choice of a chat. Each dialog runs the messenger's action and
// closes when it is done; a failure keeps it open with an error snack bar.
class FolderDialogs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static FolderDialogs* instance();
  static FolderDialogs* create(QQmlEngine*, QJSEngine*);

  // The messenger the dialogs act on; the application's when none is set.
  void setCubit(std::shared_ptr<MessengerCubit> cubit) { cubit_ = std::move(cubit); }

  Q_INVOKABLE void openCreateFolder(QQuickItem* context);
  Q_INVOKABLE void openEditFolder(QQuickItem* context, const QString& folderUuid);
  Q_INVOKABLE void openDeleteFolder(QQuickItem* context, const QString& folderUuid);
  Q_INVOKABLE void openSelectFolders(QQuickItem* context, qint64 chatId);

 private:
  explicit FolderDialogs(QObject* parent = nullptr) : QObject(parent) {}
  std::shared_ptr<MessengerCubit> messenger() const;
  // Shows the dialog with its state and waits until it is closed.
  static QCoro::Task<> show(QQuickItem* context, QString path, QObject* state);

  std::shared_ptr<MessengerCubit> cubit_;
};
