#pragma once

#include "domain/channels/entities/user_topic_entity.h"
#include "domain/real_time_events/entities/connection_entity.h"
#include "domain/real_time_events/entities/event_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class BackoffClock;
class CancelToken;
class DeleteQueueUseCase;
class GetEventsByQueueIdUseCase;
class RegisterQueueUseCase;
class UpdateOrganizationEmojiServerUrlUseCase;
class UpdateOrganizationMeetingUrlUseCase;
class UpdateStreamSettingsUseCase;

// One live event connection to one organization's server: registers a queue,
// long-polls it while active, stamps each event with the organization and emits
// it on the signal of its kind, reports its status, backs off after failures and
// registers a new queue when the server has lost the old one.
//
// Always owned by a std::shared_ptr: its coroutines keep it alive until they end.
// Signals are emitted synchronously, in the order the events arrived. Once stop()
// has been called it emits nothing further but stop's own status report.
class RealTimeConnection : public QObject, public std::enable_shared_from_this<RealTimeConnection> {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kInitialRetryDelay{1'000};
  static constexpr std::chrono::milliseconds kMaxRetryDelay{20'000};
  static constexpr qint64 kDefaultMaxStreamNameLength = 20;
  static constexpr qint64 kDefaultMaxStreamDescriptionLength = 256;

  RealTimeConnection(qint64 organizationId, QString baseUrl, std::shared_ptr<RegisterQueueUseCase> registerQueue,
                     std::shared_ptr<GetEventsByQueueIdUseCase> getEvents, std::shared_ptr<DeleteQueueUseCase> deleteQueue,
                     std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl,
                     std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl,
                     std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings, QObject* parent = nullptr);
  ~RealTimeConnection() override;

  void setBackoffClock(std::shared_ptr<BackoffClock> clock);

  qint64 organizationId() const { return organizationId_; }
  const QString& baseUrl() const { return baseUrl_; }
  const std::optional<QString>& queueId() const { return queueId_; }
  qint64 lastEventId() const { return lastEventId_; }
  bool isActive() const { return isActive_; }
  // A start() is registering.
  bool isConnecting() const { return connecting_; }
  qint64 maxStreamNameLength() const { return maxStreamNameLength_; }
  qint64 maxStreamDescriptionLength() const { return maxStreamDescriptionLength_; }
  // The snapshot of the last registration.
  const QList<UserTopicEntity>& userTopics() const { return userTopics_; }
  const std::optional<QString>& serverEmojiDataUrl() const { return serverEmojiDataUrl_; }

  // Registers and starts the poll loop; completes when the registration has
  // succeeded or failed. Never fails.
  QCoro::Task<> start();
  // Ends the connection: reports inactive, aborts the outstanding poll or wait,
  // deletes the queue and waits for the loop. Fails with the deletion's error
  // or the loop's.
  QCoro::Task<> stop();
  // A poll that does not block: true and an active report when the queue
  // answers, false and an inactive report otherwise; false without a report
  // when the connection is not active.
  QCoro::Task<bool> checkConnection();
  // Completes once no start() is registering.
  QCoro::Task<> waitWhileConnecting();

 Q_SIGNALS:
  void connectionStatusStream(ConnectionEntity report);
  void typingEventsStream(std::shared_ptr<const TypingEventEntity> event);
  void messageEventsStream(std::shared_ptr<const MessageEventEntity> event);
  void messageFlagsEventsStream(std::shared_ptr<const UpdateMessageFlagsEventEntity> event);
  void reactionEventsStream(std::shared_ptr<const ReactionEventEntity> event);
  void presenceEventsStream(std::shared_ptr<const PresenceEventEntity> event);
  void deleteMessageEventsStream(std::shared_ptr<const DeleteMessageEventEntity> event);
  void updateMessageEventsStream(std::shared_ptr<const UpdateMessageEventEntity> event);
  void subscriptionEventsStream(std::shared_ptr<const SubscriptionEventEntity> event);
  void userTopicEventsStream(std::shared_ptr<const UserTopicEventEntity> event);

  // Internal: a start() finished registering; the poll loop ended; a back-off wait ended.
  void startFinished();
  void loopFinished();
  void backoffEnded();

 private:
  QCoro::Task<> registerQueue();
  QCoro::Task<> pollLoop();
  QCoro::Task<> fetchAndDispatch();
  QCoro::Task<> backoff(std::chrono::milliseconds delay);
  void dispatch(const std::shared_ptr<EventEntity>& event);
  // Reports a status unless the connection is stopping.
  void report(ConnectionStatus status);
  void emitStatus(ConnectionStatus status);

  const qint64 organizationId_;
  const QString baseUrl_;
  std::shared_ptr<RegisterQueueUseCase> registerQueue_;
  std::shared_ptr<GetEventsByQueueIdUseCase> getEvents_;
  std::shared_ptr<DeleteQueueUseCase> deleteQueue_;
  std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl_;
  std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl_;
  std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings_;
  std::shared_ptr<BackoffClock> clock_;

  std::optional<QString> queueId_;
  qint64 lastEventId_ = -1;
  bool isActive_ = false;
  qint64 maxStreamNameLength_ = kDefaultMaxStreamNameLength;
  qint64 maxStreamDescriptionLength_ = kDefaultMaxStreamDescriptionLength;
  QList<UserTopicEntity> userTopics_;
  std::optional<QString> serverEmojiDataUrl_;

  bool connecting_ = false;
  bool stopRequested_ = false;
  bool loopRunning_ = false;
  std::exception_ptr loopError_;
  // Carried by the registration and the polls; stop() cancels it.
  std::shared_ptr<CancelToken> cancel_;
  QTimer backoffTimer_;
};
