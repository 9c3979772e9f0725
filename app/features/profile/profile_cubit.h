#pragma once

#include "core/state/cubit.h"
#include "domain/users/entities/user_request_entities.h"
#include "features/profile/profile_state.h"

#include <QCoro/QCoroTask>

#include <memory>

class GetOwnUserUseCase;
class GetUserStatusUseCase;
class UpdateMyStatusUseCase;
class UpdatePresenceUseCase;

// The signed-in user of the selected organization with its status; reports the
// user's own presence and changes the user's own status.
class ProfileCubit : public Cubit<ProfileState> {
  Q_OBJECT

 public:
  ProfileCubit(std::shared_ptr<GetOwnUserUseCase> getOwnUser, std::shared_ptr<UpdatePresenceUseCase> updatePresence,
               std::shared_ptr<GetUserStatusUseCase> getUserStatus,
               std::shared_ptr<UpdateMyStatusUseCase> updateMyStatus, QObject* parent = nullptr);

  // Loads the own user, then its status. Never fails.
  QCoro::Task<> getOwnUser();
  // Replaces the loaded user's status by the server's. Never fails.
  QCoro::Task<> getUserStatus();
  // Sends the report only when its status differs from the last one sent. Never fails.
  QCoro::Task<> updatePresence(UpdatePresenceRequestEntity request);
  // Shows the new status at once; on failure puts the old one back and rethrows.
  QCoro::Task<> updateStatus(UpdateMyStatusRequestEntity request);

  // The last presence status sent and the last presence update id the server
  // returned. They belong to the run of the application, not to an
  // organization, and change without a new state.
  PresenceStatus presenceStatus() const { return presenceStatus_; }
  qint64 lastPresenceUpdateId() const { return lastPresenceUpdateId_; }

 private:
  std::shared_ptr<GetOwnUserUseCase> getOwnUser_;
  std::shared_ptr<UpdatePresenceUseCase> updatePresence_;
  std::shared_ptr<GetUserStatusUseCase> getUserStatus_;
  std::shared_ptr<UpdateMyStatusUseCase> updateMyStatus_;
  PresenceStatus presenceStatus_ = PresenceStatus::idle;
  qint64 lastPresenceUpdateId_ = -1;
};
