/*
 * Loads a channel's members with their presence, keeps the loaded list current from live events
 * and subscribes further users. getUsers asks for the users first and the presences second, joins
 * the two by e-mail and emits the result as a new state, and each state change also refreshes the
 * list model. Since the requests are awaited, generation_ and organizationId_ decide whether a
 * reply still counts when it arrives. Live events act only on a loaded list of the same
 * organization, so they are dropped while a load runs.
 */
#include "features/channel_info/channel_members_info_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/widgets/snack_bars.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "domain/real_time_events/entities/live_change_entities.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>

ChannelMembersInfoCubit::ChannelMembersInfoCubit(std::shared_ptr<GetUsersUseCase> getUsers,
                                                 std::shared_ptr<GetAllPresencesUseCase> getAllPresences,
                                                 std::shared_ptr<AddSubscribersToChannelUseCase> addSubscribers,
                                                 QObject* parent)
    : Cubit(ChannelMembersInfoInitial{}, parent),
      getUsers_(std::move(getUsers)),
      getAllPresences_(std::move(getAllPresences)),
      addSubscribers_(std::move(addSubscribers)) {
  // Any state but the loaded one gives an empty list here, so the model is handed no members
  // during a load or after a failed one.
  connect(this, &CubitBase::stateChanged, this, [this] { model_.apply(loadedUsers()); });
}

void ChannelMembersInfoCubit::close() {
  // A load still waiting for a reply now finds current() false and emits nothing.
  ++generation_;
  Cubit::close();
}

QString ChannelMembersInfoCubit::errorText() const {
  const auto* failed = std::get_if<ChannelMembersInfoFailedState>(&state());
  return failed ? failed->message : QString();
}

QList<DmUserEntity> ChannelMembersInfoCubit::loadedUsers() const {
  const auto* loaded = std::get_if<ChannelMembersLoadedState>(&state());
  return loaded ? loaded->users : QList<DmUserEntity>();
}

QList<DmUserEntity> ChannelMembersInfoCubit::mapUsersWithPresence(const QMap<QString, PresenceEntity>& presences,
                                                                  const QList<UserEntity>& users) {
  QList<DmUserEntity> out;
  out.reserve(users.size());
  for (const UserEntity& user : users) {
    DmUserEntity dm = user.toDmUser();
    const auto found = presences.constFind(user.email);
    // An entry without the aggregated part leaves the user as toDmUser made it, whereas onPresence
    // falls back to the website part.
    if (found != presences.cend() && found->aggregated) {
      dm.presenceStatus = found->aggregated->status;
      dm.presenceTimestamp = found->aggregated->timestamp;
    }
    out.append(std::move(dm));
  }
  return out;
}

// With this as the context object the connections end with the cubit. A second call would connect
// again and run the handlers twice per event.
void ChannelMembersInfoCubit::followPresence(const std::shared_ptr<MultiPollingService>& service) {
  if (!service) return;
  connect(service.get(), &MultiPollingService::presenceEventsStream, this,
          [this](const std::shared_ptr<const PresenceEventEntity>& event) {
            if (event) onPresence(*event);
          });
  connect(service.get(), &MultiPollingService::realmUserEventsStream, this,
          [this](const std::shared_ptr<const RealmUserEventEntity>& event) {
            if (event) onRealmUser(*event);
          });
}

void ChannelMembersInfoCubit::onRealmUser(const RealmUserEventEntity& event) {
  const auto* loaded = std::get_if<ChannelMembersLoadedState>(&state());
  if (isClosed() || !loaded || !organizationId_ || event.organizationId != *organizationId_) return;
  if (!event.changesUser()) return;
  // The edit is made on a copy that replaces the whole state; if no member has the event's id,
  // nothing is emitted.
  QList<DmUserEntity> users = loaded->users;
  bool changed = false;
  for (DmUserEntity& user : users) {
    if (user.userId != event.userId) continue;
    event.applyTo(user);
    changed = true;
  }
  if (changed) emitState(ChannelMembersLoadedState{std::move(users)});
}

void ChannelMembersInfoCubit::onPresence(const PresenceEventEntity& event) {
  const auto* loaded = std::get_if<ChannelMembersLoadedState>(&state());
  if (isClosed() || !loaded || !organizationId_ || event.organizationId != *organizationId_) return;
  const auto& detail = event.presence.aggregated ? event.presence.aggregated : event.presence.website;
  if (!detail) return;
  QList<DmUserEntity> users = loaded->users;
  bool changed = false;
  for (DmUserEntity& user : users) {
    if (user.userId != event.userId) continue;
    // States never compare equal, so an emission without a real change would still reach the
    // views; a repeated status and time is skipped for that reason.
    if (user.presenceStatus == detail->status && user.presenceTimestamp == detail->timestamp) continue;
    user.presenceStatus = detail->status;
    user.presenceTimestamp = detail->timestamp;
    changed = true;
  }
  if (changed) emitState(ChannelMembersLoadedState{std::move(users)});
}

QCoro::Task<> ChannelMembersInfoCubit::getUsers(OrderedIdSet ids) {
  // Of two overlapping loads only the later may emit: if the first took 1 and the second raises
  // the number to 2, the first compares 2 with its 1 and stops.
  const quint64 generation = ++generation_;
  organizationId_ = AppConstants::selectedOrganizationId;
  lastIds_ = ids;
  QPointer<ChannelMembersInfoCubit> self(this);
  // Has to be asked after each await and before self is used, because the cubit may be destroyed,
  // closed or reloaded, or the organization switched, in the meantime.
  const auto current = [self, generation, organization = organizationId_] {
    return self && !self->isClosed() && self->generation_ == generation &&
           AppConstants::selectedOrganizationId == organization;
  };
  emitState(ChannelMembersInfoLoadingState{});
  // No ids end in an empty loaded list without a request; older loads are already outdated by the
  // new number.
  if (ids.isEmpty()) {
    emitState(ChannelMembersLoadedState{});
    co_return;
  }
  auto usersUseCase = getUsers_;
  auto presencesUseCase = getAllPresences_;
  try {
    UsersRequestEntity request;
    request.userIds = ids.toList();
    auto usersTask = usersUseCase->call(std::move(request));
    const QList<UserEntity> users = co_await std::move(usersTask);
    if (!current()) co_return;
    auto presencesTask = presencesUseCase->call();
    const PresencesResponseEntity presences = co_await std::move(presencesTask);
    if (!current()) co_return;
    self->emitState(ChannelMembersLoadedState{mapUsersWithPresence(presences.presences, users)});
  } catch (const std::exception& e) {
    qDebug() << "channel members failed:" << e.what();
    if (!current()) co_return;
    self->emitState(ChannelMembersInfoFailedState{errorSnackBarText(std::current_exception())});
  }
}

QCoro::Task<QList<DmUserEntity>> ChannelMembersInfoCubit::getAllUsersForDialog() {
  // The local copies keep the use cases alive across the awaits and the mapping is static, so
  // nothing after the first await reads the cubit.
  auto usersUseCase = getUsers_;
  auto presencesUseCase = getAllPresences_;
  UsersRequestEntity request;
  auto usersTask = usersUseCase->call(std::move(request));
  const QList<UserEntity> users = co_await std::move(usersTask);
  auto presencesTask = presencesUseCase->call();
  const PresencesResponseEntity presences = co_await std::move(presencesTask);
  co_return mapUsersWithPresence(presences.presences, users);
}

QCoro::Task<> ChannelMembersInfoCubit::addSubscribersToChannel(QString channelName, QList<qint64> userIds) {
  if (userIds.isEmpty()) co_return;
  // Copied before the await because the state may change during the request. The reload starts
  // from these members: with 4 and 7 loaded and 9 added, it asks for 4, 7 and 9. From any other
  // state the users are subscribed without a reload.
  const ChannelMembersInfoState before = state();
  QPointer<ChannelMembersInfoCubit> self(this);
  auto useCase = addSubscribers_;
  AddSubscribersToChannelEntity request{channelName, userIds};
  auto task = useCase->call(std::move(request));
  co_await std::move(task);
  const auto* loaded = std::get_if<ChannelMembersLoadedState>(&before);
  if (!loaded || !self || self->isClosed()) co_return;
  OrderedIdSet ids;
  for (const DmUserEntity& user : loaded->users) ids.insert(user.userId);
  for (qint64 id : userIds) ids.insert(id);
  auto reload = self->getUsers(std::move(ids));
  co_await std::move(reload);
}

void ChannelMembersInfoCubit::load(const QVariantList& userIds) {
  OrderedIdSet ids;
  for (const QVariant& id : userIds) ids.insert(id.toLongLong());
  spawn(getUsers(std::move(ids)), "ChannelMembersInfoCubit::getUsers");
}

// Before the first load lastIds_ is empty, so a retry then ends in an empty loaded list.
void ChannelMembersInfoCubit::retry() { spawn(getUsers(lastIds_), "ChannelMembersInfoCubit::getUsers"); }
