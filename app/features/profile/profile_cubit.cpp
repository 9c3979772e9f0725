/*
 * Loads the signed-in user and its status, and sends the user's own presence and status changes.
 * getOwnUser emits the user and then runs getUserStatus, which needs a loaded user to start from.
 * Both note the selected organization before they wait and drop the answer if it has changed or
 * the cubit is gone. loadEarly can begin the same load ahead of time for getOwnUserAtStart to
 * take. Presence is kept in plain fields, outside the emitted state.
 */
#include "features/profile/profile_cubit.h"

#include "core/config/app_constants.h"
#include "domain/users/usecases/users_use_cases.h"

#include <QDebug>
#include <QPointer>

ProfileCubit::ProfileCubit(std::shared_ptr<GetOwnUserUseCase> getOwnUser,
                           std::shared_ptr<UpdatePresenceUseCase> updatePresence,
                           std::shared_ptr<GetUserStatusUseCase> getUserStatus,
                           std::shared_ptr<UpdateMyStatusUseCase> updateMyStatus, QObject* parent)
    : Cubit<ProfileState>(ProfileState{}, parent),
      getOwnUser_(std::move(getOwnUser)),
      updatePresence_(std::move(updatePresence)),
      getUserStatus_(std::move(getUserStatus)),
      updateMyStatus_(std::move(updateMyStatus)) {}

namespace {

// A status answer with none of its parts holds no status.
bool holdsStatus(const UserStatusEntity& status) {
  return status.emojiName || status.emojiCode || status.statusText;
}

}  // namespace

QString ProfileCubit::statusText() const {
  return hasUser() && state().user->status ? state().user->status->statusText.value_or(QString()) : QString();
}

QString ProfileCubit::statusEmojiName() const {
  return hasUser() && state().user->status ? state().user->status->emojiName.value_or(QString()) : QString();
}

QString ProfileCubit::statusEmojiCode() const {
  return hasUser() && state().user->status ? state().user->status->emojiCode.value_or(QString()) : QString();
}

QCoro::Task<> ProfileCubit::getOwnUser() {
  QPointer<ProfileCubit> self(this);
  // An answer that comes back after a switch belongs to the other organization.
  const auto organization = AppConstants::selectedOrganizationId;
  // The local copy keeps the use case alive through the wait, even if the cubit is destroyed
  // meanwhile.
  auto useCase = getOwnUser_;
  if (!useCase) co_return;
  try {
    auto task = useCase->call();
    UserEntity user = co_await std::move(task);
    if (!self || AppConstants::selectedOrganizationId != organization) co_return;
    // Emitted before the status is asked for, so the views have the user even when the status
    // request fails.
    emitState(state().copyWith(std::move(user)));
    auto statusTask = getUserStatus();
    co_await std::move(statusTask);
  } catch (const std::exception& e) {
    qDebug() << "getOwnUser failed:" << e.what();
  }
}

void ProfileCubit::loadEarly() {
  const auto organization = AppConstants::selectedOrganizationId;
  // A load already running or kept for this organization is enough; a repeated call begins no
  // second one.
  if (early_.isRunningFor(organization) || early_.isKeptFor(1, organization)) return;
  early_.begin(organization, 1, getOwnUser());
}

QCoro::Task<> ProfileCubit::getOwnUserAtStart() {
  // A kept load replaces the fresh one entirely: once it has finished, no further request is made
  // here.
  if (early_.isKeptFor(1, AppConstants::selectedOrganizationId)) {
    auto kept = early_.take(1);
    co_await std::move(kept);
    co_return;
  }
  auto load = getOwnUser();
  co_await std::move(load);
}

void ProfileCubit::forgetUser() {
  // Dropped before the check below, so an early load goes away even when no user has been loaded
  // yet.
  early_.drop();
  if (!state().user) return;
  ProfileState next = state();
  next.user.reset();
  emitState(std::move(next));
}

QCoro::Task<> ProfileCubit::getUserStatus() {
  if (!state().user) co_return;
  QPointer<ProfileCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  // A copy, because the state may be replaced during the wait.
  const UserEntity user = *state().user;
  auto useCase = getUserStatus_;
  try {
    UserStatusRequestEntity request{user.userId};
    auto task = useCase->call(request);
    UserStatusEntity status = co_await std::move(task);
    if (!self || AppConstants::selectedOrganizationId != organization) co_return;
    UserEntity updated = user;
    // An answer with no parts leaves the status the user already had; the state is emitted either
    // way.
    if (holdsStatus(status)) updated.status = std::move(status);
    emitState(state().copyWith(std::move(updated)));
  } catch (const std::exception& e) {
    qDebug() << "getUserStatus failed:" << e.what();
  }
}

QCoro::Task<> ProfileCubit::updatePresence(UpdatePresenceRequestEntity request) {
  // presenceStatus_ starts as idle, so a first report of idle ends here without a request.
  if (request.status == presenceStatus_) co_return;
  // Written before the request leaves, so a second report of the same status
  // started meanwhile sends nothing.
  presenceStatus_ = request.status;
  // Carries the id from the last answer that had one: -1 at first, then 42 after an answer with
  // 42, and still 42 after an answer without an id.
  request.lastUpdateId = lastPresenceUpdateId_;
  QPointer<ProfileCubit> self(this);
  auto useCase = updatePresence_;
  try {
    auto task = useCase->call(request);
    UpdatePresenceResponseEntity answer = co_await std::move(task);
    if (self && answer.presenceLastUpdateId) lastPresenceUpdateId_ = *answer.presenceLastUpdateId;
  } catch (const std::exception& e) {
    qDebug() << "updatePresence failed:" << e.what();
  }
}

QCoro::Task<> ProfileCubit::updateStatus(UpdateMyStatusRequestEntity request) {
  // Without a loaded user nothing is sent and the task ends normally.
  if (!state().user) co_return;
  QPointer<ProfileCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  const UserEntity before = *state().user;
  UserEntity changed = before;
  // Built whole from the request, so a part the request leaves out is cleared, not carried over
  // from the old status.
  changed.status = UserStatusEntity{request.emojiName, request.emojiCode, request.statusText};
  emitState(state().copyWith(std::move(changed)));
  auto useCase = updateMyStatus_;
  try {
    auto task = useCase->call(request);
    co_await std::move(task);
  } catch (...) {
    // Only onto the same user: after a switch the state holds another one.
    if (self && state().user && state().user->userId == before.userId &&
        AppConstants::selectedOrganizationId == organization) {
      emitState(state().copyWith(before));
    }
    // Rethrown even when nothing was put back, so the caller learns of the failure after a switch
    // too.
    throw;
  }
}
