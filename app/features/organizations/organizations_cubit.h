#pragma once

#include "core/state/cubit.h"
#include "data/database/watch_stream.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/organizations/organizations_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>

#include <chrono>
#include <memory>

class AddOrganizationUseCase;
class GetOrganizationSettingsUseCase;
class MultiPollingService;
class OrganizationSwitcherService;
class PreferenceStore;
class ProfileCubit;
class RemoveOrganizationUseCase;
class WatchOrganizationsUseCase;

// The organizations the user has added, which one is selected, and the unread
// message ids of each.
class OrganizationsCubit : public Cubit<OrganizationsState> {
  Q_OBJECT
  // -1 while none is selected.
  Q_PROPERTY(qint64 selectedOrganizationId READ selectedOrganizationIdOrNone NOTIFY stateChanged)

 public:
  OrganizationsCubit(std::shared_ptr<WatchOrganizationsUseCase> watchOrganizations,
                     std::shared_ptr<AddOrganizationUseCase> addOrganization,
                     std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings,
                     std::shared_ptr<RemoveOrganizationUseCase> removeOrganization,
                     std::shared_ptr<OrganizationSwitcherService> switcher,
                     std::shared_ptr<MultiPollingService> multiPollingService, std::shared_ptr<ProfileCubit> profileCubit,
                     std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);

  // Makes the organization selected and current, then reloads the own user.
  // On failure the previous selection comes back, unless a later switch began.
  // Never fails.
  virtual QCoro::Task<> selectOrganization(OrganizationEntity organization);
  // Probes the link's server and stores the organization without selecting it.
  // Never fails.
  QCoro::Task<> addOrganization(QString link);
  // Moves the selection away when the selected one goes and others remain, closes
  // its live connection and deletes its credentials, rows and local drafts. When it
  // was the last, nothing stays selected or current. Never fails.
  QCoro::Task<> removeOrganization(qint64 organizationId);

  // Views: run the operation without waiting.
  Q_INVOKABLE void selectOrganizationById(qint64 organizationId);
  Q_INVOKABLE void addOrganizationAsync(const QString& link);
  Q_INVOKABLE void removeOrganizationAsync(qint64 organizationId);

  qint64 selectedOrganizationIdOrNone() const { return state().selectedOrganizationId.value_or(-1); }

  void close() override;

  // How long a removal waits for the organization's server to drop its event queue.
  static constexpr std::chrono::milliseconds kCloseWait{3'000};

 private:
  void onOrganizationsUpdated(QList<OrganizationEntity> organizations);
  void onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event);
  void onUnreadMessages(qint64 organizationId, const QList<qint64>& messageIds);
  void onProfileStateChanged();

  std::shared_ptr<AddOrganizationUseCase> addOrganization_;
  std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings_;
  std::shared_ptr<RemoveOrganizationUseCase> removeOrganization_;
  std::shared_ptr<OrganizationSwitcherService> switcher_;
  std::shared_ptr<MultiPollingService> multiPollingService_;
  std::shared_ptr<ProfileCubit> profileCubit_;
  std::shared_ptr<PreferenceStore> preferences_;
  QMetaObject::Connection messagesEventsSubscription_;
  StreamSubscription organizationsSubscription_;
  QMetaObject::Connection messagesFlagsEventsSubscription_;
  QMetaObject::Connection deleteMessageEventsSubscription_;
  QMetaObject::Connection unreadMessagesSubscription_;
  // Unread ids of registrations that came before their organization was listed.
  QHash<qint64, OrderedIdSet> earlyUnread_;
  QMetaObject::Connection profileStateSubscription_;
  // Bumped by every switch; a failed switch restores only while it is still the latest.
  quint64 switchGeneration_ = 0;
};
