#pragma once

#include "core/utils/ordered_id_set.h"
#include "features/direct_messages/user_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DirectMessagesCubit;

// The people list of a create dialog over a DirectMessagesCubit: active users
// of its search result, and for a multi-select list the ticked users first (in
// the search result's order), kept ticked while the search hides them. Ticking
// leaves the rows where they are; the ticked users move up with the next search
// result. A multi-select list leaves out the own user, who is a member anyway.
class UserPickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the create dialogs")
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool isPending READ isPending NOTIFY loadChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY loadChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY loadChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool multiSelect READ multiSelect CONSTANT)
  Q_PROPERTY(QObject* users READ users CONSTANT)

 public:
  UserPickerState(std::shared_ptr<DirectMessagesCubit> cubit, bool multiSelect, qint64 ownUserId = -1,
                  QObject* parent = nullptr);
  ~UserPickerState() override;

  QString searchText() const { return searchText_; }
  // Hands the text as typed to the holder's search.
  void setSearchText(const QString& text);
  bool isPending() const;
  bool hasError() const;
  QString errorText() const;
  bool multiSelect() const { return multiSelect_; }
  int selectedCount() const { return int(selected_.size()); }
  // Ticked ids in the order of ticking.
  const OrderedIdSet& selectedUserIds() const { return selected_; }
  UserListModel* users() { return &model_; }
  DirectMessagesCubit* cubit() const { return cubit_.get(); }

  Q_INVOKABLE void toggle(qint64 userId);
  Q_INVOKABLE void setChecked(qint64 userId, bool checked);
  Q_INVOKABLE void retry();
  // The dialog closed: the holder shows its full list again and is no longer followed.
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void searchTextChanged();
  void loadChanged();
  void selectionChanged();

 private:
  // reorder: the ticked users move up (a new search result); else the rows keep their places.
  void refresh(bool reorder);

  std::shared_ptr<DirectMessagesCubit> cubit_;
  bool multiSelect_ = false;
  qint64 ownUserId_ = -1;
  QList<DmUserEntity> shown_;
  bool dismissed_ = false;
  QString searchText_;
  OrderedIdSet selected_;
  UserListModel model_;
};
