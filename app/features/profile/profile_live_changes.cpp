// The own user's name, avatar and status as other devices change them.

#include "features/profile/profile_cubit.h"

#include "core/config/app_constants.h"
#include "services/real_time/multi_polling_service.h"

namespace {

// Empty text clears a part of a status.
std::optional<QString> statusPart(const std::optional<QString>& sent, const std::optional<QString>& held) {
  // An absent part keeps the held one: nothing sent over "Away" stays "Away", "" gives no value,
  // and "Lunch" replaces it.
  if (!sent) return held;
  return sent->isEmpty() ? std::nullopt : sent;
}

}  // namespace

// Each call adds its own pair of connections, so following the same service twice would handle
// each event twice. They end with the cubit, which is their context object.
void ProfileCubit::followLiveChanges(const std::shared_ptr<MultiPollingService>& service) {
  if (!service) return;
  connect(service.get(), &MultiPollingService::realmUserEventsStream, this,
          [this](const std::shared_ptr<const RealmUserEventEntity>& event) {
            if (!event || !isOwnUserEvent(event->organizationId, event->userId)) return;
            // ProfileState has no equality, so an event that changes neither name nor avatar would
            // still notify the listeners if it got past here.
            if (event->op != RealmUserEventOp::update || (!event->fullName && !event->avatarChanged)) return;
            UserEntity user = *state().user;
            if (event->fullName) user.fullName = *event->fullName;
            if (event->avatarChanged) user.avatarUrl = event->avatarUrl;
            emitState(state().copyWith(std::move(user)));
          });
  connect(service.get(), &MultiPollingService::userStatusEventsStream, this,
          [this](const std::shared_ptr<const UserStatusEventEntity>& event) {
            if (!event || !isOwnUserEvent(event->organizationId, event->userId)) return;
            UserEntity user = *state().user;
            // A user without a status starts from an empty one, so an event with only a text
            // leaves both emoji parts unset.
            const UserStatusEntity held = user.status.value_or(UserStatusEntity{});
            user.status = UserStatusEntity{statusPart(event->emojiName, held.emojiName),
                                           statusPart(event->emojiCode, held.emojiCode),
                                           statusPart(event->statusText, held.statusText)};
            emitState(state().copyWith(std::move(user)));
          });
}

// The id alone is not enough: an event for the same number in another organization is ignored.
// hasUser() must come before the dereference, and both callers rely on it when they copy the user.
bool ProfileCubit::isOwnUserEvent(qint64 organizationId, qint64 userId) const {
  return !isClosed() && hasUser() && state().user->userId == userId &&
         AppConstants::selectedOrganizationId == organizationId;
}
