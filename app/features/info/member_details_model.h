#pragma once

#include "domain/users/entities/user_entity.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ChannelMembersInfoCubit;
class Translations;

// A member's presence text; none while no presence is known (time 0) and the
// member is neither a bot nor active.
QString memberPresenceText(const Translations& tr, const DmUserEntity& user,
                           const QDateTime& now = QDateTime::currentDateTime());

// One channel member's personal information: the member given, else the user
// of `userId` from the loaded members, else from the server.
class MemberDetailsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // A DmUserEntity; null when the view was reached with the id alone.
  Q_PROPERTY(QVariant member READ member WRITE setMember NOTIFY changed)
  Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY changed)
  // Where to look for the user before asking the server.
  Q_PROPERTY(ChannelMembersInfoCubit* membersCubit READ membersCubit WRITE setMembersCubit NOTIFY changed)
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString fullName READ fullName NOTIFY changed)
  Q_PROPERTY(QString presenceText READ presenceText NOTIFY changed)
  Q_PROPERTY(QString userIdText READ userIdText NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString timezone READ timezone NOTIFY changed)
  Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY changed)
  Q_PROPERTY(QString bossName READ bossName NOTIFY changed)

 public:
  explicit MemberDetailsModel(QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  QVariant member() const;
  void setMember(const QVariant& member);
  qint64 userId() const { return userId_; }
  void setUserId(qint64 id);
  ChannelMembersInfoCubit* membersCubit() const { return members_; }
  void setMembersCubit(ChannelMembersInfoCubit* cubit);

  bool hasUser() const { return user_.has_value(); }
  bool isLoading() const { return isLoading_; }
  QString errorText() const { return errorText_; }
  QString avatarUrl() const { return user_ ? user_->avatarUrl.value_or(QString()) : QString(); }
  QString fullName() const { return user_ ? user_->fullName : QString(); }
  QString presenceText() const;
  QString userIdText() const { return user_ ? QString::number(user_->userId) : QString(); }
  QString email() const { return user_ ? user_->email : QString(); }
  QString timezone() const { return user_ ? user_->timezone : QString(); }
  QString jobTitle() const { return user_ ? user_->jobTitle : QString(); }
  QString bossName() const { return user_ ? user_->bossName : QString(); }

  // Looks the user up again after a failure.
  Q_INVOKABLE void retry();
  QCoro::Task<> lookUp();

 Q_SIGNALS:
  void changed();

 private:
  // The member's presence as the members list now has it.
  void followMembers();

  std::optional<DmUserEntity> user_;
  qint64 userId_ = -1;
  QPointer<ChannelMembersInfoCubit> members_;
  QMetaObject::Connection membersSubscription_;
  bool complete_ = false;
  bool isLoading_ = false;
  QString errorText_;
  quint64 generation_ = 0;
};
