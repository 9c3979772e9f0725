#include "features/authentication/auth_cubit.h"

#include <QDebug>
#include <QPointer>

#include <exception>

#include "core/config/app_constants.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/multi_polling_service.h"

AuthCubit::AuthCubit(std::shared_ptr<DeleteTokenUseCase> deleteToken, std::shared_ptr<MultiPollingService> multiPolling,
                     std::shared_ptr<UpdatePresenceUseCase> updatePresence,
                     std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId,
                     std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken, QObject* parent)
    : Cubit<AuthState>(AuthState{}, parent),
      deleteToken_(std::move(deleteToken)),
      multiPolling_(std::move(multiPolling)),
      updatePresence_(std::move(updatePresence)),
      deleteSessionId_(std::move(deleteSessionId)),
      deleteCsrftoken_(std::move(deleteCsrftoken)) {}

QCoro::Task<> AuthCubit::logout() {
  QPointer<AuthCubit> self(this);
  auto deleteToken = deleteToken_;
  auto multiPolling = multiPolling_;
  auto updatePresence = updatePresence_;
  auto deleteSessionId = deleteSessionId_;
  auto deleteCsrftoken = deleteCsrftoken_;
  // The organization signed out of is the one selected when the sign-out began.
  const QString scope = AppConstants::baseUrl.trimmed();
  const qint64 organizationId = AppConstants::selectedOrganizationId.value_or(-1);
  AuthState pending = state();
  pending.isPending = true;
  emitState(pending);

  // Neither of these keeps the credentials from being deleted.
  try {
    UpdatePresenceRequestEntity idle;
    idle.status = PresenceStatus::idle;
    co_await updatePresence->call(idle);
  } catch (const std::exception& error) {
    qDebug().noquote() << "AuthCubit.logout: presence report failed:" << error.what();
  }
  try {
    co_await multiPolling->closeConnection(organizationId);
  } catch (const std::exception& error) {
    qDebug().noquote() << "AuthCubit.logout: closing the connection failed:" << error.what();
  }

  // All three start at once; each is awaited so none is left running unobserved.
  auto tokenDeleted = deleteToken->call(scope);
  auto sessionDeleted = deleteSessionId->call(scope);
  auto csrfDeleted = deleteCsrftoken->call(scope);
  std::exception_ptr failure;
  for (auto* deletion : {&tokenDeleted, &sessionDeleted, &csrfDeleted}) {
    try {
      co_await std::move(*deletion);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }

  if (self) {
    AuthState done = self->state();
    done.isAuthorized = false;
    done.errorMessage.reset();
    done.isPending = false;
    self->emitState(done);
  }
  if (failure) std::rethrow_exception(failure);
}
