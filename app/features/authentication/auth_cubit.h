#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "core/state/cubit.h"
#include "features/authentication/auth_state.h"

class DeleteCsrftokenUseCase;
class DeleteSessionIdUseCase;
class DeleteTokenUseCase;
class MultiPollingService;
class UpdatePresenceUseCase;

// The sign-in state of the selected organization.
class AuthCubit : public Cubit<AuthState> {
  Q_OBJECT

 public:
  AuthCubit(std::shared_ptr<DeleteTokenUseCase> deleteToken, std::shared_ptr<MultiPollingService> multiPolling,
            std::shared_ptr<UpdatePresenceUseCase> updatePresence, std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId,
            std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken, QObject* parent = nullptr);

  // Reports "idle", closes the selected organization's event connection and deletes
  // its three credentials (together), then emits signed out. Fails, after that emit,
  // only when a deletion failed.
  QCoro::Task<> logout();

 private:
  std::shared_ptr<DeleteTokenUseCase> deleteToken_;
  std::shared_ptr<MultiPollingService> multiPolling_;
  std::shared_ptr<UpdatePresenceUseCase> updatePresence_;
  std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId_;
  std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken_;
};
