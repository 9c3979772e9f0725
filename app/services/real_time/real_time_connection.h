#pragma once

#include "core/network/http_exception.h"
#include "domain/channels/entities/user_topic_entity.h"
#include "domain/real_time_events/entities/connection_entity.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "domain/real_time_events/entities/live_change_entities.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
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
// retries the same queue. Only when the server has lost the queue does it
// register a new one, and then it fetches the messages that arrived meanwhile
// and hands them on as message events, so that listeners miss none.
// While it retries it reports connecting; inactive means it has given up
// (a failed first registration, a refused sign-in, or stop()).
// A long poll is bounded by the server's heartbeat; one silent for
// kSilenceProbeAfter is checked by a request that does not wait, so a server
// that stops answering shows within seconds, not after the heartbeat.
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
  // What a long poll may take beyond the server's heartbeat before it counts as lost.
  static constexpr std::chrono::seconds kLongPollMargin{10};
  // The server's long-poll time-out where it does not name one.
  static constexpr std::chrono::seconds kDefaultLongPollTimeout{90};
  // How often the server sends a heartbeat on an idle queue, until one was seen.
  static constexpr std::chrono::seconds kDocumentedHeartbeat{60};
  // A long poll silent this long is checked by a request that does not wait.
  static constexpr std::chrono::milliseconds kSilenceProbeAfter{10'000};
  // That check unanswered this long reports connecting; unanswered kNoAnswerWait, the poll is given up.
  static constexpr std::chrono::milliseconds kDoubtAfter{3'000};
  // A registration unanswered this long counts as no answer: reported so while it still waits.
  static constexpr std::chrono::milliseconds kNoAnswerWait{10'000};
  // An answer without events comes back no sooner than this after the poll began.
  static constexpr std::chrono::milliseconds kMinPollInterval{1'000};
  // The most messages fetched after a lost queue, and per request.
  static constexpr int kMaxMissedMessages = 5'000;
  static constexpr int kMissedMessagesPage = 1'000;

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
  // A message sent with this local id has come back as an event of this connection
  // (the last few ids are kept).
  bool hasEcho(const QString& localId) const { return echoes_.contains(localId); }
  qint64 lastEventId() const { return lastEventId_; }
  bool isActive() const { return isActive_; }
  // A start() is registering.
  bool isConnecting() const { return connecting_; }
  qint64 maxStreamNameLength() const { return maxStreamNameLength_; }
  qint64 maxStreamDescriptionLength() const { return maxStreamDescriptionLength_; }
  // The snapshot of the last registration.
  const QList<UserTopicEntity>& userTopics() const { return userTopics_; }
  const QSet<qint64>& mutedChannelIds() const { return mutedChannelIds_; }
  const std::optional<QString>& serverEmojiDataUrl() const { return serverEmojiDataUrl_; }
  // The organization's own emoji by id, as the last registration or "update" event gave them.
  const QHash<QString, RealmEmojiEntity>& realmEmoji() const { return realmEmoji_; }
  // The server's feature level as the last registration gave it.
  const std::optional<qint64>& zulipFeatureLevel() const { return zulipFeatureLevel_; }
  // The newest message id this connection knows the user has: from the
  // registration or a delivered message; 0 when none is known.
  qint64 newestMessageId() const { return newestMessageId_; }
  // Before start(): messages newer than this are fetched after the registration
  // (a connection that takes over from one that lost its queue).
  void resumeAfter(qint64 messageId);
  // The poll loop runs (and recovers from failures by itself).
  bool isRunning() const { return loopRunning_; }
  // stop() was called: the connection never runs again, even while its loop winds down.
  bool isStopped() const { return stopRequested_; }
  // The server refused the credentials (401); the connection has given up.
  bool isSignedOut() const { return signedOut_; }
  // Why the last registration failed (in start() or after a lost queue); empty after a success.
  const QString& lastError() const { return lastError_; }
  // The last failed attempt got no answer at all (no network, server unreachable).
  bool isUnreachable() const { return unreachable_; }
  // Why, when it got none.
  NoAnswerReason noAnswerReason() const { return unreachable_ ? reason_ : NoAnswerReason::none; }
  // How long an idle poll waits for its heartbeat: the longest seen, else the documented minute
  // (never beyond the server's long-poll time-out).
  std::chrono::milliseconds heartbeat() const;
  // The receive time-out of a long poll: the heartbeat and a margin.
  std::chrono::milliseconds longPollTimeout() const;

  // Registers and starts the poll loop; completes when the registration has
  // succeeded or failed. Never fails.
  QCoro::Task<> start();
  // Ends the connection: reports inactive, aborts the outstanding poll or wait,
  // deletes the queue and waits for the loop. Fails with the deletion's error
  // or the loop's.
  QCoro::Task<> stop();
  // A poll that does not block: true and an active report when the queue
  // answers, false and an inactive report otherwise (unanswered within
  // kNoAnswerWait, it reports the server silent); false without a report
  // when the connection is not active.
  QCoro::Task<bool> checkConnection();
  // Completes once no start() is registering.
  QCoro::Task<> waitWhileConnecting();
  // The running loop gives up its outstanding long poll or back-off wait and asks the
  // queue again at once (the machine woke, the network came back, the user returned):
  // a poll lost on a dead connection is not waited out. Does nothing when no loop runs.
  void repoll();

 Q_SIGNALS:
  void connectionStatusStream(ConnectionEntity report);
  void typingEventsStream(std::shared_ptr<const TypingEventEntity> event);
  void messageEventsStream(std::shared_ptr<const MessageEventEntity> event);
  // A message event carried the local id its sender here gave it.
  void messageEchoed(const QString& localId);
  void messageFlagsEventsStream(std::shared_ptr<const UpdateMessageFlagsEventEntity> event);
  void reactionEventsStream(std::shared_ptr<const ReactionEventEntity> event);
  void presenceEventsStream(std::shared_ptr<const PresenceEventEntity> event);
  void deleteMessageEventsStream(std::shared_ptr<const DeleteMessageEventEntity> event);
  void updateMessageEventsStream(std::shared_ptr<const UpdateMessageEventEntity> event);
  void subscriptionEventsStream(std::shared_ptr<const SubscriptionEventEntity> event);
  void userTopicEventsStream(std::shared_ptr<const UserTopicEventEntity> event);
  void streamEventsStream(std::shared_ptr<const StreamEventEntity> event);
  void realmEmojiEventsStream(std::shared_ptr<const RealmEmojiEventEntity> event);
  void userStatusEventsStream(std::shared_ptr<const UserStatusEventEntity> event);
  void realmUserEventsStream(std::shared_ptr<const RealmUserEventEntity> event);
  // realmEmoji() was replaced.
  void realmEmojiChanged(qint64 organizationId);
  // A new queue took the place of one whose events were lost (the server lost
  // it, or this connection replaced another): what the user sees should be
  // loaded again. Emitted once the registration succeeded, before the messages
  // of the gap are handed on.
  void queueRenewedStream(qint64 organizationId);
  // After each registration whose answer listed them: the user's unread message ids.
  void unreadMessagesStream(qint64 organizationId, QList<qint64> messageIds);

  // Internal: a start() finished registering; the poll loop ended; a back-off wait ended.
  void startFinished();
  void loopFinished();
  void backoffEnded();

 private:
  QCoro::Task<> registerQueue();
  QCoro::Task<> pollLoop();
  // True when the answer held no events but heartbeats. `quick`: asks without waiting
  // for events (after a failure, or a poll that outlived the heartbeat).
  QCoro::Task<bool> fetchAndDispatch(bool quick);
  // The outstanding long poll has been silent a while: a request that does not wait
  // tells whether the server still answers; unanswered, the poll is given up as failed.
  QCoro::Task<> probeSilence();
  // A request that should have been answered at once is not: reports connecting once.
  void doubt();
  QCoro::Task<> fetchMissedMessages();
  QCoro::Task<> backoff(std::chrono::milliseconds delay);
  // Waits unless stop() ends the wait first.
  QCoro::Task<> pause(std::chrono::milliseconds wait);
  void dispatch(const std::shared_ptr<EventEntity>& event);
  // Reports a status unless the connection is stopping.
  void report(ConnectionStatus status);
  void emitStatus(ConnectionStatus status);
  // Keeps what the reports say about a failure; a registration's failure keeps its text.
  void noteFailure(const std::exception& failure, bool registering);
  void setRealmEmoji(const QList<RealmEmojiEntity>& emoji);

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
  QStringList echoes_;
  qint64 lastEventId_ = -1;
  bool isActive_ = false;
  qint64 maxStreamNameLength_ = kDefaultMaxStreamNameLength;
  qint64 maxStreamDescriptionLength_ = kDefaultMaxStreamDescriptionLength;
  QList<UserTopicEntity> userTopics_;
  QSet<qint64> mutedChannelIds_;
  std::optional<QString> serverEmojiDataUrl_;
  QHash<QString, RealmEmojiEntity> realmEmoji_;
  std::optional<qint64> zulipFeatureLevel_;
  std::optional<std::chrono::seconds> serverLongPollTimeout_;
  // The longest wait for a heartbeat seen on this connection.
  std::optional<std::chrono::milliseconds> heardHeartbeat_;
  qint64 newestMessageId_ = 0;
  // Messages newer than `after` (up to `upTo`, when known) are still to be fetched.
  struct MissedMessages {
    qint64 after = 0;
    std::optional<qint64> upTo;
  };
  std::optional<MissedMessages> missed_;
  // Ids handed on from a fetch after a lost queue; the new queue may bring them again.
  QSet<qint64> fetchedIds_;

  bool connecting_ = false;
  bool signedOut_ = false;
  QString lastError_;
  bool unreachable_ = false;
  NoAnswerReason reason_ = NoAnswerReason::none;
  bool stopRequested_ = false;
  bool loopRunning_ = false;
  std::exception_ptr loopError_;
  // Carried by the registration and the polls; stop() cancels it.
  std::shared_ptr<CancelToken> cancel_;
  // Carried by the current long poll alone; repoll() and stop() cancel it.
  std::shared_ptr<CancelToken> pollCancel_;
  bool repollAsked_ = false;
  QTimer backoffTimer_;
  // Runs while a long poll is outstanding; its end starts probeSilence().
  QTimer silenceTimer_;
  bool probing_ = false;
  // Carried by the probe alone; cancelled when the poll it watches ends.
  std::shared_ptr<CancelToken> probeCancel_;
  // Runs while a poll that should be answered at once is unanswered; its end calls doubt().
  QTimer doubtTimer_;
  // That was reported and nothing has answered since.
  bool doubted_ = false;
  // Why the probe gave up the outstanding poll.
  std::optional<HttpException> givenUp_;
};
