#pragma once

#include "core/state/cubit.h"
#include "data/database/watch_stream.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/organizations/organizations_state.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <memory>

class MultiPollingService;
class OrganizationSwitcherService;
class ProfileCubit;
class WatchOrganizationsUseCase;

// The organizations the user has added, which one is selected, and the unread
// message ids of each.
class OrganizationsCubit : public Cubit<OrganizationsState> {
  Q_OBJECT

 public:
  OrganizationsCubit(std::shared_ptr<WatchOrganizationsUseCase> watchOrganizations,
                     std::shared_ptr<OrganizationSwitcherService> switcher,
                     std::shared_ptr<MultiPollingService> multiPollingService, std::shared_ptr<ProfileCubit> profileCubit,
                     QObject* parent = nullptr);

  // Makes the organization selected and current, then reloads the own user.
  // On failure the previous selection comes back. Never fails.
  virtual QCoro::Task<> selectOrganization(OrganizationEntity organization);

  void close() override;

 private:
  void onOrganizationsUpdated(QList<OrganizationEntity> organizations);
  void onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onProfileStateChanged();

  std::shared_ptr<OrganizationSwitcherService> switcher_;
  std::shared_ptr<MultiPollingService> multiPollingService_;
  std::shared_ptr<ProfileCubit> profileCubit_;
  QMetaObject::Connection messagesEventsSubscription_;
  StreamSubscription organizationsSubscription_;
  QMetaObject::Connection messagesFlagsEventsSubscription_;
  QMetaObject::Connection profileStateSubscription_;
};
