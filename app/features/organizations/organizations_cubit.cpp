#include "features/organizations/organizations_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/drafts/local_draft_store.h"
#include "features/profile/profile_cubit.h"
#include "services/organizations/organization_switcher_service.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>

namespace {

void inspect(const char* where, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qDebug().noquote() << "OrganizationsCubit." << where << "failed:" << e.what();
  } catch (...) {
    qDebug().noquote() << "OrganizationsCubit." << where << "failed";
  }
}

}  // namespace

OrganizationsCubit::OrganizationsCubit(std::shared_ptr<WatchOrganizationsUseCase> watchOrganizations,
                                       std::shared_ptr<AddOrganizationUseCase> addOrganization,
                                       std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings,
                                       std::shared_ptr<RemoveOrganizationUseCase> removeOrganization,
                                       std::shared_ptr<OrganizationSwitcherService> switcher,
                                       std::shared_ptr<MultiPollingService> multiPollingService,
                                       std::shared_ptr<ProfileCubit> profileCubit,
                                       std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : Cubit<OrganizationsState>(OrganizationsState{}, parent),
      addOrganization_(std::move(addOrganization)),
      getOrganizationSettings_(std::move(getOrganizationSettings)),
      removeOrganization_(std::move(removeOrganization)),
      switcher_(std::move(switcher)),
      multiPollingService_(std::move(multiPollingService)),
      profileCubit_(std::move(profileCubit)),
      preferences_(std::move(preferences)) {
  QPointer<OrganizationsCubit> self(this);
  organizationsSubscription_ = watchOrganizations->call().listen(
      [self](QList<OrganizationEntity> organizations) {
        if (self) self->onOrganizationsUpdated(std::move(organizations));
      },
      [](std::exception_ptr error) { inspect("watch", error); });
  messagesEventsSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::messageEventsStream, this,
                                        &OrganizationsCubit::onMessageEvent);
  messagesFlagsEventsSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::messageFlagsEventsStream,
                                             this, &OrganizationsCubit::onMessageFlagsEvent);
  deleteMessageEventsSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::deleteMessageEventsStream,
                                             this, &OrganizationsCubit::onDeleteMessageEvent);
  unreadMessagesSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::unreadMessagesStream, this,
                                        &OrganizationsCubit::onUnreadMessages);
  profileStateSubscription_ =
      connect(profileCubit_.get(), &CubitBase::stateChanged, this, &OrganizationsCubit::onProfileStateChanged);
  onProfileStateChanged();
}

void OrganizationsCubit::onOrganizationsUpdated(QList<OrganizationEntity> organizations) {
  std::optional<qint64> candidate = state().selectedOrganizationId;
  if (!candidate) candidate = AppConstants::selectedOrganizationId;
  if (candidate) {
    const bool listed = std::any_of(organizations.cbegin(), organizations.cend(),
                                    [&](const OrganizationEntity& o) { return o.id == *candidate; });
    if (!listed) candidate = organizations.isEmpty() ? std::nullopt : std::optional<qint64>(organizations.first().id);
  }
  OrganizationsState next = state();
  // The stored rows carry no live counts: each organization keeps the unread ids it has.
  for (auto& organization : organizations) {
    if (earlyUnread_.contains(organization.id)) organization.unreadMessages = earlyUnread_.take(organization.id);
    for (const auto& held : std::as_const(next.organizations)) {
      if (held.id == organization.id) organization.unreadMessages = held.unreadMessages;
    }
  }
  // Composer texts an older version kept under these rows' ids go to their
  // servers, with the rows as the first list after the start has them.
  if (!state().isLoaded && Container::instance().isRegistered<LocalDraftStore>()) {
    QList<std::pair<qint64, QString>> servers;
    for (const auto& organization : std::as_const(organizations)) servers.append({organization.id, organization.baseUrl});
    Container::instance().get<LocalDraftStore>()->adoptRowIds(servers);
  }
  next.organizations = std::move(organizations);
  next.selectedOrganizationId = candidate;
  next.isLoaded = true;
  emitState(std::move(next));
}

void OrganizationsCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  // The own user is known for the selected organization only; user ids of other servers are unrelated.
  const auto& self = state().selfUser;
  if (self && event->organizationId == state().selectedOrganizationId &&
      self->userId == event->message.senderId) {
    return;
  }
  if (event->flags.contains(QStringLiteral("read"))) return;
  OrganizationsState next = state();
  for (auto& organization : next.organizations) {
    if (organization.id != event->organizationId) continue;
    organization.unreadMessages.insert(event->message.id);
    emitState(std::move(next));
    return;
  }
}

void OrganizationsCubit::onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  if (event->flag != MessageFlag::read) return;
  OrganizationsState next = state();
  // Message ids are per server: only the event's own organization is touched.
  for (auto& organization : next.organizations) {
    if (organization.id != event->organizationId) continue;
    for (qint64 id : event->messages) {
      // Marked as unread again ("read" removed), whoever sent it.
      if (event->op == UpdateMessageFlagsOp::add) {
        organization.unreadMessages.remove(id);
      } else {
        organization.unreadMessages.insert(id);
      }
    }
  }
  emitState(std::move(next));
}

void OrganizationsCubit::onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  OrganizationsState next = state();
  for (auto& organization : next.organizations) {
    if (organization.id != event->organizationId || !organization.unreadMessages.contains(event->messageId)) continue;
    organization.unreadMessages.remove(event->messageId);
    emitState(std::move(next));
    return;
  }
}

void OrganizationsCubit::onUnreadMessages(qint64 organizationId, const QList<qint64>& messageIds) {
  // A registration's list is the whole truth at that moment; later events change it.
  OrganizationsState next = state();
  for (auto& organization : next.organizations) {
    if (organization.id != organizationId) continue;
    organization.unreadMessages = OrderedIdSet::fromList(messageIds);
    emitState(std::move(next));
    return;
  }
  // Registered before the stored list was read: kept for its row.
  earlyUnread_.insert(organizationId, OrderedIdSet::fromList(messageIds));
}

void OrganizationsCubit::onProfileStateChanged() {
  const auto& user = profileCubit_->state().user;
  if (!user) {
    // Forgotten on a switch: it tells nothing about the messages of the new organization.
    if (!state().selfUser) return;
    OrganizationsState next = state();
    next.selfUser.reset();
    emitState(std::move(next));
    return;
  }
  if (state().selfUser && state().selfUser->userId == user->userId) return;
  OrganizationsState next = state();
  next.selfUser = *user;
  emitState(std::move(next));
}

QCoro::Task<> OrganizationsCubit::selectOrganization(OrganizationEntity organization) {
  if (state().selectedOrganizationId == organization.id) co_return;
  const std::optional<qint64> previous = state().selectedOrganizationId;
  const quint64 generation = ++switchGeneration_;
  QPointer<OrganizationsCubit> self(this);
  auto switcher = switcher_;
  auto profile = profileCubit_;
  // The switch points the services to the new server before its first wait; only then
  // is the new id shown, so views that reload on it ask the new server, not the old one.
  auto switchTask = switcher->selectOrganization(organization);
  // The user of the organization left behind is nobody here; the new one is loaded below.
  if (profile) profile->forgetUser();
  {
    OrganizationsState next = state();
    next.selectedOrganizationId = organization.id;
    emitState(std::move(next));
  }
  try {
    co_await std::move(switchTask);
    // An organization not signed in yet (just added) is not asked anything without its key.
    if (switcher->isSignedIn()) {
      auto userTask = profile->getOwnUser();
      co_await std::move(userTask);
    }
  } catch (...) {
    inspect("selectOrganization", std::current_exception());
    if (self && self->switchGeneration_ == generation) {
      OrganizationsState next = self->state();
      next.selectedOrganizationId = previous;
      self->emitState(std::move(next));
    }
  }
}

QCoro::Task<> OrganizationsCubit::addOrganization(QString link) {
  QPointer<OrganizationsCubit> self(this);
  auto getSettings = getOrganizationSettings_;
  auto add = addOrganization_;
  try {
    auto settingsTask = getSettings->call(link.trimmed());
    const ServerSettingsEntity settings = co_await std::move(settingsTask);
    OrganizationRequestEntity request;
    request.name = settings.realmName;
    request.icon = settings.realmIcon;
    // Stored without surrounding blanks and a trailing "/", as every other base URL.
    QString baseUrl = link.trimmed();
    if (baseUrl.endsWith(QLatin1Char('/'))) baseUrl.chop(1);
    request.baseUrl = baseUrl;
    auto addTask = add->call(request);
    const OrganizationEntity added = co_await std::move(addTask);
    // The user goes on to the organization just added (its sign-in when new).
    if (self) {
      auto selecting = self->selectOrganization(added);
      co_await std::move(selecting);
    }
  } catch (...) {
    inspect("addOrganization", std::current_exception());
  }
}

QCoro::Task<> OrganizationsCubit::removeOrganization(qint64 organizationId) {
  QPointer<OrganizationsCubit> self(this);
  auto remove = removeOrganization_;
  auto preferences = preferences_;
  auto polling = multiPollingService_;
  auto switcher = switcher_;
  auto profile = profileCubit_;
  try {
    const QList<OrganizationEntity> organizations = state().organizations;
    // Only the selected one hands the selection on; removing another keeps it.
    const bool selected = state().selectedOrganizationId == organizationId;
    const bool last = std::none_of(organizations.cbegin(), organizations.cend(),
                                   [&](const OrganizationEntity& o) { return o.id != organizationId; });
    if (selected && !last) {
      for (const OrganizationEntity& other : organizations) {
        if (other.id == organizationId) continue;
        auto selectTask = selectOrganization(other);
        co_await std::move(selectTask);
        break;
      }
    }
    // Nothing asks its server with the credentials about to go. A server that cannot be
    // reached, or does not answer, to drop its queue does not keep the organization.
    auto closeTask = polling->closeConnection(organizationId);
    auto closing = waitAtMost(std::move(closeTask), kCloseWait, "OrganizationsCubit close connection");
    co_await std::move(closing);
    // Its credentials, then its rows: a later "add" of the same link signs in anew.
    auto removeTask = remove->call(organizationId);
    co_await std::move(removeTask);
    if (Container::instance().isRegistered<LocalDraftStore>()) {
      for (const OrganizationEntity& o : organizations) {
        if (o.id == organizationId) Container::instance().get<LocalDraftStore>()->removeAccount(o.baseUrl, o.id);
      }
    }
    if (selected) preferences->remove(QStringLiteral("selectedOrganizationId"));
    if (last) {
      // No organization is left: nothing of it stays current, and the sign-in starts at the link.
      if (profile) profile->forgetUser();
      if (switcher) {
        auto clearTask = switcher->clearSelection();
        co_await std::move(clearTask);
      }
    }
  } catch (...) {
    inspect("removeOrganization", std::current_exception());
  }
}

void OrganizationsCubit::selectOrganizationById(qint64 organizationId) {
  for (const OrganizationEntity& organization : state().organizations) {
    if (organization.id != organizationId) continue;
    spawn(selectOrganization(organization), "OrganizationsCubit.selectOrganization");
    return;
  }
}

void OrganizationsCubit::addOrganizationAsync(const QString& link) {
  spawn(addOrganization(link), "OrganizationsCubit.addOrganization");
}

void OrganizationsCubit::removeOrganizationAsync(qint64 organizationId) {
  spawn(removeOrganization(organizationId), "OrganizationsCubit.removeOrganization");
}

void OrganizationsCubit::close() {
  disconnect(messagesEventsSubscription_);
  organizationsSubscription_.cancel();
  disconnect(messagesFlagsEventsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  disconnect(unreadMessagesSubscription_);
  disconnect(profileStateSubscription_);
  Cubit<OrganizationsState>::close();
}
