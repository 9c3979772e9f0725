#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/user_entity.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "features/direct_messages/user_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickItem;

// What the add-participants dialog shows and does: the users who are not yet
// members and match the search (ticked ones first), the choice in the order it
// was made, and the addition. The dialog draws it.
class AddSubscriberToChannelDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel info views")
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY submittingChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(QObject* users READ users CONSTANT)

 public:
  AddSubscriberToChannelDialogState(QString channelName, QList<DmUserEntity> allUsers,
                                    QList<DmUserEntity> currentMembers, ChannelMembersInfoCubit* membersCubit,
                                    QObject* parent = nullptr);

  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  // The search text trimmed and lower-cased.
  QString searchQuery() const { return searchQuery_; }
  int selectedCount() const { return int(selectedUserIds_.size()); }
  const OrderedIdSet& selectedUserIds() const { return selectedUserIds_; }
  bool isSubmitting() const { return isSubmitting_; }
  QString errorText() const { return errorText_; }
  UserListModel* users() { return &model_; }

  // Matching users who are not members, ticked ones first, each group in the given order.
  QList<DmUserEntity> availableUsers() const;

  Q_INVOKABLE void toggle(qint64 userId);
  Q_INVOKABLE void setChecked(qint64 userId, bool checked);
  // Adds the chosen users; closes on success, shows the reason on failure.
  Q_INVOKABLE void submit();
  QCoro::Task<> submitChoice();
  // The dialog has closed.
  Q_INVOKABLE void dismiss();

  // Loads every user with presence, then opens the dialog over the channel's
  // loaded members; a failed load shows an error snack bar. `usersLoaded` runs
  // when the load has ended, either way. Completes when closed.
  static QCoro::Task<> open(QQuickItem* context, ChannelMembersInfoCubit* membersCubit, QString channelName,
                            std::function<void()> usersLoaded);

 Q_SIGNALS:
  void searchChanged();
  void selectionChanged();
  void submittingChanged();
  void errorTextChanged();
  void closeRequested();

 private:
  void refresh();
  void setSubmitting(bool submitting);
  void setErrorText(const QString& text);

  QString channelName_;
  QList<DmUserEntity> allUsers_;
  QSet<qint64> memberIds_;
  QPointer<ChannelMembersInfoCubit> membersCubit_;
  QString searchText_;
  QString searchQuery_;
  OrderedIdSet selectedUserIds_;
  bool isSubmitting_ = false;
  bool dismissed_ = false;
  QString errorText_;
  UserListModel model_;
};

// Opens the add-participants dialog from the channel info views.
class ChannelMembersDialogs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void openAddSubscribers(QQuickItem* context, ChannelMembersInfoCubit* membersCubit,
                                      const QString& channelName);
};
