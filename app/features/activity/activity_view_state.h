#pragma once

#include "features/activity/activity_list_cubit.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MessagesListModel;
class ProfileCubit;

// What an activity page keeps beside its view: its own list holder (made from
// the container for its kind, closed with the page), the own user id, the
// first load, and the message list fed from the holder row by row.
class ActivityViewState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
  // The list holder; made for `kind` when none is given before the page completes.
  Q_PROPERTY(ActivityListCubit* cubit READ cubit WRITE setCubit NOTIFY cubitChanged)
  // A ProfileCubit; the application's own unless given.
  Q_PROPERTY(QObject* profile READ profile WRITE setProfile NOTIFY ownUserIdChanged)
  // -1 while the profile holds no user.
  Q_PROPERTY(qint64 ownUserId READ ownUserId NOTIFY ownUserIdChanged)
  // The first page is being loaded (for reactions: or waits for the own user).
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  // The MessagesListModel that shows the holder's messages and asks it for older pages.
  Q_PROPERTY(QObject* listModel READ listModel WRITE setListModel NOTIFY listModelChanged)

 public:
  enum Kind { Starred, Mentions, Reactions };
  Q_ENUM(Kind)

  explicit ActivityViewState(QObject* parent = nullptr);
  ~ActivityViewState() override;

  void classBegin() override {}
  void componentComplete() override;

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  ActivityListCubit* cubit() const { return cubit_; }
  void setCubit(ActivityListCubit* cubit);
  QObject* profile() const;
  void setProfile(QObject* profile);
  qint64 ownUserId() const { return ownUserId_; }
  bool loading() const { return loading_; }
  QObject* listModel() const;
  void setListModel(QObject* model);

  // The holder's older page.
  Q_INVOKABLE void loadMore();
  // {senderFullName, content} of a loading placeholder row.
  Q_INVOKABLE static QVariantMap placeholder(bool isMe);

 Q_SIGNALS:
  void kindChanged();
  void cubitChanged();
  void ownUserIdChanged();
  void loadingChanged();
  void listModelChanged();

 private:
  void readOwnUserId();
  void start();
  QCoro::Task<> runFirstLoad();
  void feedList();

  Kind kind_ = Starred;
  QPointer<ActivityListCubit> cubit_;
  std::shared_ptr<ActivityListCubit> owned_;
  QPointer<ProfileCubit> profile_;
  bool profileGiven_ = false;
  QMetaObject::Connection profileState_;
  QMetaObject::Connection cubitState_;
  QPointer<MessagesListModel> listModel_;
  // The messages the list was last given.
  QList<MessageEntity> lastFed_;
  qint64 ownUserId_ = -1;
  bool complete_ = false;
  bool started_ = false;
  bool loading_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
