#pragma once

#include "core/state/cubit.h"
#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/presence_entity.h"
#include "features/channel_info/channel_members_info_state.h"
#include "features/direct_messages/user_list_model.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AddSubscribersToChannelUseCase;
class GetAllPresencesUseCase;
class GetUsersUseCase;
class MultiPollingService;
struct PresenceEventEntity;
struct RealmUserEventEntity;

// The members of one channel with their presence, for the channel info views;
// every user with presence for the add-participants dialog; and adding users.
class ChannelMembersInfoCubit : public Cubit<ChannelMembersInfoState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY stateChanged)
  Q_PROPERTY(bool isFailed READ isFailed NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(QObject* members READ members CONSTANT)

 public:
  ChannelMembersInfoCubit(std::shared_ptr<GetUsersUseCase> getUsers,
                          std::shared_ptr<GetAllPresencesUseCase> getAllPresences,
                          std::shared_ptr<AddSubscribersToChannelUseCase> addSubscribers, QObject* parent = nullptr);

  // Loads these users, then the presences. Never fails: a failure ends in the
  // failed state. The latest call decides what is shown.
  QCoro::Task<> getUsers(OrderedIdSet ids);
  // Every user of the organization with presence; the state stays. Failures reach the caller.
  QCoro::Task<QList<DmUserEntity>> getAllUsersForDialog();
  // Subscribes the users; a loaded list then reloads with them appended.
  // Failures reach the caller (ServerExceptionEntity for a refusal).
  QCoro::Task<> addSubscribersToChannel(QString channelName, QList<qint64> userIds);

  // Users in their order with the presence of their e-mail's entry; idle and
  // time 0 without an entry or without its aggregated part.
  static QList<DmUserEntity> mapUsersWithPresence(const QMap<QString, PresenceEntity>& presences,
                                                  const QList<UserEntity>& users);

  // Loaded members follow the presence and user events of their organization.
  void followPresence(const std::shared_ptr<MultiPollingService>& service);

  // Views.
  Q_INVOKABLE void load(const QVariantList& userIds);
  // Loads the last asked ids again.
  Q_INVOKABLE void retry();

  bool isLoading() const { return std::holds_alternative<ChannelMembersInfoLoadingState>(state()); }
  bool isLoaded() const { return std::holds_alternative<ChannelMembersLoadedState>(state()); }
  bool isFailed() const { return std::holds_alternative<ChannelMembersInfoFailedState>(state()); }
  QString errorText() const;
  // The loaded members; empty otherwise.
  QList<DmUserEntity> loadedUsers() const;
  UserListModel* members() { return &model_; }

  void close() override;

 private:
  void onPresence(const PresenceEventEntity& event);
  // A member's new name, avatar or deactivation.
  void onRealmUser(const RealmUserEventEntity& event);

  std::shared_ptr<GetUsersUseCase> getUsers_;
  std::shared_ptr<GetAllPresencesUseCase> getAllPresences_;
  std::shared_ptr<AddSubscribersToChannelUseCase> addSubscribers_;
  quint64 generation_ = 0;
  std::optional<qint64> organizationId_;
  OrderedIdSet lastIds_;
  UserListModel model_;
};
