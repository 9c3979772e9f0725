#pragma once

#include "domain/users/entities/user_entity.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ChatCubit;
class Translations;

// The presence line under a direct-chat partner: "Bot" for a bot, "Online" in the
// chat with oneself, none while no presence is known (time 0), else from the time.
std::optional<QString> privateInfoPresenceLine(const Translations& tr, const DmUserEntity& user, qint64 myUserId,
                                               const QDateTime& now);

// What the direct-chat panel and page show of ChatCubit's state.
class PrivateInfoModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The application's ChatCubit unless set.
  Q_PROPERTY(QObject* chatCubit READ chatCubitObject WRITE setChatCubitObject NOTIFY changed)
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
  // A group conversation has no single partner: nothing to show and nothing to wait for.
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString fullName READ fullName NOTIFY changed)
  Q_PROPERTY(bool hasPresence READ hasPresence NOTIFY changed)
  Q_PROPERTY(QString presenceText READ presenceText NOTIFY changed)
  Q_PROPERTY(QString userId READ userId NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString timezone READ timezone NOTIFY changed)
  Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY changed)
  Q_PROPERTY(QString bossName READ bossName NOTIFY changed)

 public:
  using Clock = std::function<QDateTime()>;

  explicit PrivateInfoModel(QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;
  void setClock(Clock clock) { clock_ = std::move(clock); }

  QObject* chatCubitObject() const;
  void setChatCubitObject(QObject* cubit);

  bool hasUser() const { return user_.has_value(); }
  bool isGroup() const { return isGroup_; }
  QString avatarUrl() const { return user_ ? user_->avatarUrl.value_or(QString()) : QString(); }
  QString fullName() const { return user_ ? user_->fullName : QString(); }
  bool hasPresence() const { return presence_.has_value(); }
  QString presenceText() const { return presence_.value_or(QString()); }
  QString userId() const { return user_ ? QString::number(user_->userId) : QString(); }
  QString email() const { return user_ ? user_->email : QString(); }
  QString timezone() const { return user_ ? user_->timezone : QString(); }
  QString jobTitle() const { return user_ ? user_->jobTitle : QString(); }
  QString bossName() const { return user_ ? user_->bossName : QString(); }

 Q_SIGNALS:
  void changed();

 private:
  void attach(ChatCubit* cubit);
  void rebuild();

  QPointer<ChatCubit> cubit_;
  QMetaObject::Connection subscription_;
  Clock clock_;
  std::optional<DmUserEntity> user_;
  std::optional<QString> presence_;
  bool isGroup_ = false;
};
