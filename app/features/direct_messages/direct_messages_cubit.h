#pragma once

#include "domain/real_time_events/entities/live_change_entities.h"

#include "core/state/cubit.h"
#include "domain/users/entities/presence_entity.h"
#include "features/direct_messages/direct_messages_state.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class GetAllPresencesUseCase;
class MultiPollingService;
struct PresenceEventEntity;
class GetMessagesUseCase;
class GetUsersUseCase;

// Every user of the selected organization for the people pickers: those who
// wrote unread direct messages first, then by presence and name, narrowed by a
// search text.
class DirectMessagesCubit : public Cubit<DirectMessagesState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isUsersPending READ isUsersPending NOTIFY stateChanged)
  Q_PROPERTY(bool hasUsersError READ hasUsersError NOTIFY stateChanged)
  Q_PROPERTY(QString usersError READ usersErrorText NOTIFY stateChanged)

 public:
  static constexpr int kDirectMessagesToExamine = 1500;

  DirectMessagesCubit(std::shared_ptr<GetAllPresencesUseCase> getAllPresences,
                      std::shared_ptr<GetUsersUseCase> getUsers, std::shared_ptr<GetMessagesUseCase> getMessages,
                      QObject* parent = nullptr);

  // Loads the users, then their unread direct messages and presences, and sorts
  // them. Never fails; a newer call makes an older one's results go unused.
  QCoro::Task<> getUsers();
  // Views: loads again after a failure.
  Q_INVOKABLE void retry();
  // A non-empty query keeps the users whose lower-cased name, else e-mail,
  // contains the lower-cased query; an empty one shows every user.
  Q_INVOKABLE void searchUsers(const QString& query);

  bool isUsersPending() const { return state().isUsersPending; }
  bool hasUsersError() const { return state().usersError.has_value(); }
  QString usersErrorText() const { return state().usersError.value_or(QString()); }

  // The ids of the unread one-to-one messages of each sender among `messages`;
  // every user of `users` gets a fresh set (empty when none).
  static QList<DmUserEntity> mapUnreadToUsers(const QList<MessageEntity>& messages, QList<DmUserEntity> users);
  // Unread count (more first), active first, idle before offline, full name by code units.
  static QList<DmUserEntity> sortUsers(const QList<DmUserEntity>& users);
  // Takes each user's aggregated presence; users without one keep theirs.
  static void applyPresences(const QMap<QString, PresenceEntity>& presences, QList<DmUserEntity>& users);

  // Follows the presence events of the loaded organization from now on.
  void followPresence(const std::shared_ptr<MultiPollingService>& service);

  void close() override;

 private:
  // The users, sorted, with their search keys, filtered by the search in force.
  void publishSorted(QList<DmUserEntity> users);
  // The users of `users` (in step with the search keys) that the lower-cased query matches.
  QList<DmUserEntity> matching(const QList<DmUserEntity>& users, const QString& needle) const;
  void onPresence(const PresenceEventEntity& event);
  // New names, avatars, deactivations and statuses of listed users.
  void onRealmUser(const RealmUserEventEntity& event);
  void onUserStatus(const UserStatusEventEntity& event);
  bool current(quint64 generation) const;
  // After a lost queue: every user as the server has them now, without a loading state.
  QCoro::Task<> reloadUsersQuietly();

  std::shared_ptr<GetAllPresencesUseCase> getAllPresences_;
  std::shared_ptr<GetUsersUseCase> getUsers_;
  std::shared_ptr<GetMessagesUseCase> getMessages_;
  quint64 generation_ = 0;
  std::optional<qint64> organizationId_;
  // Lower-cased names and e-mails, by position in state().users.
  QList<QString> lowerNames_;
  QList<QString> lowerEmails_;
  // The lower-cased query of the search showing; empty for the full list.
  QString needle_;
};
