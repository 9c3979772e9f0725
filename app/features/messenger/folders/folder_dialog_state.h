#pragma once

#include "domain/korvane/entities/folder_entity.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MessengerCubit;

// The eight colours the folder dialogs offer, the first one a new folder's.
const QList<QColor>& folderColorPalette();

// What the new-folder, edit-folder and delete-folder dialogs decide: the
// trimmed name, the colour marked in the palette, whether submitting is
// allowed, and the submit itself, which closes the dialog when the messenger's
// action is done and reports its failure otherwise.
class FolderDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the folder dialog openers")
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  Q_PROPERTY(QString folderTitle READ folderTitle CONSTANT)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString trimmedName READ trimmedName NOTIFY nameChanged)
  Q_PROPERTY(QColor selectedColor READ selectedColor WRITE setSelectedColor NOTIFY selectedColorChanged)
  // The palette entry equal to the selected colour by ARGB value; -1 for none.
  Q_PROPERTY(int selectedPaletteIndex READ selectedPaletteIndex NOTIFY selectedColorChanged)
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY busyChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY busyChanged)

 public:
  enum Kind { Create, Edit, Delete };
  Q_ENUM(Kind)

  // `folder` is the folder edited or deleted; ignored when creating.
  FolderDialogState(std::shared_ptr<MessengerCubit> cubit, Kind kind, FolderEntity folder = {},
                    QObject* parent = nullptr);
  ~FolderDialogState() override;

  Kind kind() const { return kind_; }
  QString folderTitle() const { return folder_.title; }
  QString name() const { return name_; }
  void setName(const QString& name);
  QString trimmedName() const { return name_.trimmed(); }
  QColor selectedColor() const { return selectedColor_; }
  void setSelectedColor(const QColor& color);
  int selectedPaletteIndex() const;
  QVariantList palette() const;
  // The messenger's saving (create, edit) or deleting (delete) mark.
  bool isSaving() const;
  // Not while saving; a name is needed to create or edit.
  bool canSubmit() const;

  // Runs the action when allowed; the dialog's button and Enter both come here.
  Q_INVOKABLE void submit();
  // The dialog has closed: nothing more is reported.
  Q_INVOKABLE void dismiss();

  QCoro::Task<> run();

 Q_SIGNALS:
  void nameChanged();
  void selectedColorChanged();
  void busyChanged();
  void closeRequested();
  void errorOccurred(const QString& message);

 private:
  std::shared_ptr<MessengerCubit> cubit_;
  Kind kind_;
  FolderEntity folder_;
  QString name_;
  QColor selectedColor_;
  bool dismissed_ = false;
};
