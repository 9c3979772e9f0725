#include "features/organizations/organizations_cubit.h"

#include "core/config/app_constants.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/profile/profile_cubit.h"
#include "services/organizations/organization_switcher_service.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>

OrganizationsCubit::OrganizationsCubit(std::shared_ptr<WatchOrganizationsUseCase> watchOrganizations,
                                       std::shared_ptr<OrganizationSwitcherService> switcher,
                                       std::shared_ptr<MultiPollingService> multiPollingService,
                                       std::shared_ptr<ProfileCubit> profileCubit, QObject* parent)
    : Cubit<OrganizationsState>(OrganizationsState{}, parent),
      switcher_(std::move(switcher)),
      multiPollingService_(std::move(multiPollingService)),
      profileCubit_(std::move(profileCubit)) {
  QPointer<OrganizationsCubit> self(this);
  organizationsSubscription_ = watchOrganizations->call().listen(
      [self](QList<OrganizationEntity> organizations) {
        if (self) self->onOrganizationsUpdated(std::move(organizations));
      },
      [](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          qDebug() << "organizations watch failed:" << e.what();
        }
      });
  messagesEventsSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::messageEventsStream, this,
                                        &OrganizationsCubit::onMessageEvent);
  messagesFlagsEventsSubscription_ = connect(multiPollingService_.get(), &MultiPollingService::messageFlagsEventsStream,
                                             this, &OrganizationsCubit::onMessageFlagsEvent);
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
  next.organizations = std::move(organizations);
  next.selectedOrganizationId = candidate;
  emitState(std::move(next));
}

void OrganizationsCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  const auto& self = state().selfUser;
  if (self && self->userId == event->message.senderId) return;
  OrganizationsState next = state();
  for (auto& organization : next.organizations) {
    if (organization.id != event->organizationId) continue;
    organization.unreadMessages.insert(event->message.id);
    emitState(std::move(next));
    return;
  }
}

void OrganizationsCubit::onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  OrganizationsState next = state();
  if (event->op == UpdateMessageFlagsOp::add && event->flag == MessageFlag::read) {
    for (auto& organization : next.organizations) {
      for (qint64 id : event->messages) organization.unreadMessages.remove(id);
    }
  }
  emitState(std::move(next));
}

void OrganizationsCubit::onProfileStateChanged() {
  const auto& user = profileCubit_->state().user;
  if (!user) return;
  if (state().selfUser && state().selfUser->userId == user->userId) return;
  OrganizationsState next = state();
  next.selfUser = *user;
  emitState(std::move(next));
}

QCoro::Task<> OrganizationsCubit::selectOrganization(OrganizationEntity organization) {
  if (state().selectedOrganizationId == organization.id) co_return;
  const std::optional<qint64> previous = state().selectedOrganizationId;
  {
    OrganizationsState next = state();
    next.selectedOrganizationId = organization.id;
    emitState(std::move(next));
  }
  QPointer<OrganizationsCubit> self(this);
  auto switcher = switcher_;
  auto profile = profileCubit_;
  try {
    auto switchTask = switcher->selectOrganization(organization);
    co_await std::move(switchTask);
    auto userTask = profile->getOwnUser();
    co_await std::move(userTask);
  } catch (const std::exception& e) {
    qDebug() << "organization switch failed:" << e.what();
    if (self) {
      OrganizationsState next = self->state();
      next.selectedOrganizationId = previous;
      self->emitState(std::move(next));
    }
  }
}

void OrganizationsCubit::close() {
  disconnect(messagesEventsSubscription_);
  organizationsSubscription_.cancel();
  disconnect(messagesFlagsEventsSubscription_);
  disconnect(profileStateSubscription_);
  Cubit<OrganizationsState>::close();
}
