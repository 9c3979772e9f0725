#pragma once

#include "domain/organizations/entities/organization_entity.h"
#include "domain/real_time_events/entities/connection_entity.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "domain/real_time_events/entities/live_change_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class BackoffClock;
class GetAllOrganizationsUseCase;
class GetCsrftokenUseCase;
class GetSessionIdUseCase;
class GetTokenUseCase;
class RealTimeConnection;
class RealTimeConnectionFactory;
class UpdateOrganizationEmojiServerUrlUseCase;
class UpdateOrganizationMeetingUrlUseCase;
class UpdateStreamSettingsUseCase;

// Keeps one event connection per signed-in organization and merges their
// signals into its own, so that a listener subscribes once and hears every
// organization's events, each stamped with its organization id.
//
// Always owned by a std::shared_ptr: its coroutines keep it alive until they end.
class MultiPollingService : public QObject, public std::enable_shared_from_this<MultiPollingService> {
  Q_OBJECT

 public:
  MultiPollingService(std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations,
                      std::shared_ptr<GetTokenUseCase> getToken, std::shared_ptr<GetCsrftokenUseCase> getCsrftoken,
                      std::shared_ptr<GetSessionIdUseCase> getSessionId,
                      std::shared_ptr<RealTimeConnectionFactory> connectionFactory,
                      std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl,
                      std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl,
                      std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings, QObject* parent = nullptr);
  ~MultiPollingService() override;

  // Handed to every connection made from now on.
  void setBackoffClock(std::shared_ptr<BackoffClock> clock);

  // The connections in the order their organizations were added.
  QList<std::shared_ptr<RealTimeConnection>> connections() const;
  std::shared_ptr<RealTimeConnection> connection(qint64 organizationId) const;

  // Adds a connection for every authorized organization; they start together.
  QCoro::Task<> init();
  // As init, but waits only for the start of `awaited` (the selected organization),
  // at most `longest`, and no longer once its server is known to give no answer; the
  // others start beside it and report on connectionStatusStream. Never fails.
  QCoro::Task<> startAll(std::optional<qint64> awaited, std::chrono::milliseconds longest);
  // How long start-up waits for the selected organization's connection.
  static constexpr std::chrono::milliseconds kStartupWait{15'000};
  // Nothing when the organization's connection is active or still registering;
  // otherwise a new connection takes the place of the old one, and this waits
  // for its start.
  QCoro::Task<> addConnection(qint64 organizationId, QString baseUrl);
  // Adds a connection when there is none; leaves one whose loop runs (it recovers
  // by itself) or whose sign-in was refused; otherwise probes it and replaces it
  // when the probe fails.
  QCoro::Task<> ensureConnection(qint64 organizationId, QString baseUrl);
  // ensureConnection for every authorized organization, all together; fails
  // with the first failure once all have finished.
  QCoro::Task<> ensureAllConnections();
  // Every running loop asks its queue again at once (see RealTimeConnection::repoll).
  void repollAll();
  // Removes the organization's connection and stops it.
  QCoro::Task<> closeConnection(qint64 organizationId);
  // Stops the organization's connection but keeps it listed.
  QCoro::Task<> deleteConnection(qint64 organizationId);
  // Closes every connection (at the program's end): each poll is aborted, each
  // queue deleted; completes when all have stopped, with the first failure.
  QCoro::Task<> closeAll();

  // True when the organization has a stored token, or both a CSRF token and a session id.
  // The others count as signed out from then on.
  QCoro::Task<QList<OrganizationEntity>> authorizedOrganizations();

  // The server refused the organization's credentials, or none are stored: nothing
  // should ask it until it is signed in again (a new connection for it).
  bool isSignedOut(qint64 organizationId) const { return signedOut_.contains(organizationId); }
  // Records a sign-out and reports it once on connectionStatusStream.
  void markSignedOut(qint64 organizationId);

 Q_SIGNALS:
  // An organization's server refused its credentials on the event connection; once
  // per sign-out. Its credentials should go, as on a sign-out.
  void organizationSignedOut(qint64 organizationId, QString baseUrl);
  void connectionStatusStream(ConnectionEntity report);
  void typingEventsStream(std::shared_ptr<const TypingEventEntity> event);
  void messageEventsStream(std::shared_ptr<const MessageEventEntity> event);
  void messageFlagsEventsStream(std::shared_ptr<const UpdateMessageFlagsEventEntity> event);
  void reactionEventsStream(std::shared_ptr<const ReactionEventEntity> event);
  void presenceEventsStream(std::shared_ptr<const PresenceEventEntity> event);
  void deleteMessageEventsStream(std::shared_ptr<const DeleteMessageEventEntity> event);
  void updateMessageEventsStream(std::shared_ptr<const UpdateMessageEventEntity> event);
  void subscriptionEventsStream(std::shared_ptr<const SubscriptionEventEntity> event);
  void unreadMessagesStream(qint64 organizationId, QList<qint64> messageIds);
  void userTopicEventsStream(std::shared_ptr<const UserTopicEventEntity> event);
  void streamEventsStream(std::shared_ptr<const StreamEventEntity> event);
  void realmEmojiEventsStream(std::shared_ptr<const RealmEmojiEventEntity> event);
  void userStatusEventsStream(std::shared_ptr<const UserStatusEventEntity> event);
  void realmUserEventsStream(std::shared_ptr<const RealmUserEventEntity> event);
  // An organization's custom emoji (its connection's realmEmoji()) changed.
  void realmEmojiChanged(qint64 organizationId);
  // An organization's events of a while were lost; see RealTimeConnection.
  void queueRenewedStream(qint64 organizationId);
  // startAll's awaited start ended, or its server gave no answer in time.
  void awaitedStartSettled();

 private:
  struct Entry {
    qint64 organizationId = 0;
    std::shared_ptr<RealTimeConnection> connection;
    QList<QMetaObject::Connection> forwarding;
  };

  std::shared_ptr<RealTimeConnection> makeConnection(qint64 organizationId, const QString& baseUrl,
                                                     QList<QMetaObject::Connection>& forwarding);
  qsizetype indexOf(qint64 organizationId) const;
  void onStatus(const ConnectionEntity& report, const QString& baseUrl);
  // Removes the entry when it still holds this connection.
  bool removeIfCurrent(qint64 organizationId, const std::shared_ptr<RealTimeConnection>& connection);

  std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations_;
  std::shared_ptr<GetTokenUseCase> getToken_;
  std::shared_ptr<GetCsrftokenUseCase> getCsrftoken_;
  std::shared_ptr<GetSessionIdUseCase> getSessionId_;
  std::shared_ptr<RealTimeConnectionFactory> connectionFactory_;
  std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl_;
  std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl_;
  std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings_;
  std::shared_ptr<BackoffClock> clock_;
  QList<Entry> entries_;
  // The newest message of a connection that was replaced, for the one that takes its place.
  QMap<qint64, qint64> newestMessageIds_;
  QSet<qint64> signedOut_;
  // Closed by closeConnection and not added again since: the repair leaves them alone.
  QSet<qint64> closed_;
};
