#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/user_entity.h"

class MessengerCubit;

// The popup of a mentioned user: the user, loaded once when the popup opens, and
// "Open chat" with that user.
class UserPopupProfileState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double dataUserId READ dataUserId WRITE setDataUserId NOTIFY userChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY userChanged)
  Q_PROPERTY(QString fullName READ fullName NOTIFY userChanged)
  Q_PROPERTY(QString email READ email NOTIFY userChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)

 public:
  explicit UserPopupProfileState(QObject* parent = nullptr);

  double dataUserId() const { return double(userId_); }
  void setDataUserId(double id);
  bool loading() const { return loading_; }
  QString fullName() const { return user_.fullName; }
  QString email() const { return user_.email; }
  QString avatarUrl() const { return user_.avatarUrl.value_or(QString()); }

  // On windows up to 1024 wide, the direct-chat route; wider, the messenger branch
  // with the chat opened beside the list.
  Q_INVOKABLE void openChat(QQuickItem* context, double windowWidth);

  // The chat whose members are exactly the signed-in user and `userId` (-1 when
  // none), and that member set.
  static std::pair<qint64, OrderedIdSet> directChatWith(const MessengerCubit* messenger, qint64 userId);

 Q_SIGNALS:
  void userChanged();

 private:
  QCoro::Task<> load(qint64 userId);

  qint64 userId_ = 0;
  bool loading_ = false;
  DmUserEntity user_;
};
