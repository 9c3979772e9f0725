#pragma once

#include "core/async/kept_load.h"
#include "core/state/cubit.h"
#include "domain/users/entities/user_request_entities.h"
#include "features/profile/profile_state.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <memory>

class GetOwnUserUseCase;
class MultiPollingService;
class GetUserStatusUseCase;
class UpdateMyStatusUseCase;
class UpdatePresenceUseCase;

// The signed-in user of the selected organization with its status; reports the
// user's own presence and changes the user's own status.
class ProfileCubit : public Cubit<ProfileState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY stateChanged)
  Q_PROPERTY(qint64 userId READ userId NOTIFY stateChanged)
  Q_PROPERTY(QString fullName READ fullName NOTIFY stateChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY stateChanged)
  Q_PROPERTY(QString email READ email NOTIFY stateChanged)
  Q_PROPERTY(QString timezone READ timezone NOTIFY stateChanged)
  Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY stateChanged)
  Q_PROPERTY(QString bossName READ bossName NOTIFY stateChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
  Q_PROPERTY(QString statusEmojiName READ statusEmojiName NOTIFY stateChanged)
  Q_PROPERTY(QString statusEmojiCode READ statusEmojiCode NOTIFY stateChanged)

 public:
  ProfileCubit(std::shared_ptr<GetOwnUserUseCase> getOwnUser, std::shared_ptr<UpdatePresenceUseCase> updatePresence,
               std::shared_ptr<GetUserStatusUseCase> getUserStatus,
               std::shared_ptr<UpdateMyStatusUseCase> updateMyStatus, QObject* parent = nullptr);

  // Loads the own user, then its status. Never fails.
  QCoro::Task<> getOwnUser();
  // Begins that load for the selected organization ahead of the shell (while the
  // splash shows); the shell takes it once as it starts.
  void loadEarly();
  // The own user as the starting shell loads it: the early load while one is kept
  // for the selected organization, otherwise a fresh load.
  QCoro::Task<> getOwnUserAtStart();
  // Replaces the loaded user's status by the server's. Never fails.
  QCoro::Task<> getUserStatus();
  // The user belongs to an organization that is no longer current: none is shown
  // until the next getOwnUser.
  void forgetUser();
  // Follows the own user's name, avatar and status changes of the selected organization.
  void followLiveChanges(const std::shared_ptr<MultiPollingService>& service);
  // Sends the report only when its status differs from the last one sent. Never fails.
  QCoro::Task<> updatePresence(UpdatePresenceRequestEntity request);
  // Shows the new status at once; on failure puts the old one back and rethrows.
  QCoro::Task<> updateStatus(UpdateMyStatusRequestEntity request);

  // The last presence status sent and the last presence update id the server
  // returned. They belong to the run of the application, not to an
  // organization, and change without a new state.
  PresenceStatus presenceStatus() const { return presenceStatus_; }
  qint64 lastPresenceUpdateId() const { return lastPresenceUpdateId_; }

  // The loaded user as the views read it; empty texts and 0 while there is none.
  bool hasUser() const { return state().user.has_value(); }
  qint64 userId() const { return hasUser() ? state().user->userId : 0; }
  QString fullName() const { return hasUser() ? state().user->fullName : QString(); }
  QString avatarUrl() const { return hasUser() ? state().user->avatarUrl.value_or(QString()) : QString(); }
  QString email() const { return hasUser() ? state().user->email : QString(); }
  QString timezone() const { return hasUser() ? state().user->timezone : QString(); }
  QString jobTitle() const { return hasUser() ? state().user->jobTitle : QString(); }
  QString bossName() const { return hasUser() ? state().user->bossName : QString(); }
  QString statusText() const;
  QString statusEmojiName() const;
  QString statusEmojiCode() const;

 private:
  bool isOwnUserEvent(qint64 organizationId, qint64 userId) const;

  std::shared_ptr<GetOwnUserUseCase> getOwnUser_;
  KeptLoad early_;
  std::shared_ptr<UpdatePresenceUseCase> updatePresence_;
  std::shared_ptr<GetUserStatusUseCase> getUserStatus_;
  std::shared_ptr<UpdateMyStatusUseCase> updateMyStatus_;
  PresenceStatus presenceStatus_ = PresenceStatus::idle;
  qint64 lastPresenceUpdateId_ = -1;
};
