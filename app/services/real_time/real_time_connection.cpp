#include "services/real_time/real_time_connection.h"

#include "core/async/signal_wait.h"

#include "core/async/spawn.h"
#include "core/network/cancel_token.h"
#include "core/json/format_exception.h"
#include "core/network/http_exception.h"
#include "domain/organizations/entities/server_feature_level.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/real_time_events/usecases/real_time_events_use_cases.h"
#include "services/real_time/backoff_clock.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace {

// No answer came: the network is down or the server cannot be reached.
bool gotNoAnswer(const HttpException& error) {
  return error.statusCode() == 0 && (error.kind() == HttpException::Kind::connectionError ||
                                     error.kind() == HttpException::Kind::connectionTimeout);
}

// The server's own words where it gave them, else the error's.
QString failureText(const std::exception& failure) {
  if (const auto* http = dynamic_cast<const HttpException*>(&failure)) {
    const auto body = http->bodyJsonObject();
    const QString serverText = body ? body->value(QStringLiteral("msg")).toString() : QString();
    return serverText.isEmpty() ? http->message() : serverText;
  }
  // The reader's own words name keys and types; the log keeps them.
  if (dynamic_cast<const FormatException*>(&failure)) {
    return QStringLiteral("The server's answer could not be read; it may be a server this program does not support");
  }
  return QString::fromUtf8(failure.what());
}

bool isBadEventQueue(const HttpException& error) {
  if (error.statusCode() != 400) return false;
  const auto body = error.bodyJsonObject();
  return body && body->value(QStringLiteral("code")).toString() == QLatin1String("BAD_EVENT_QUEUE_ID");
}

}  // namespace

RealTimeConnection::RealTimeConnection(qint64 organizationId, QString baseUrl,
                                       std::shared_ptr<RegisterQueueUseCase> registerQueue,
                                       std::shared_ptr<GetEventsByQueueIdUseCase> getEvents,
                                       std::shared_ptr<DeleteQueueUseCase> deleteQueue,
                                       std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl,
                                       std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl,
                                       std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings,
                                       QObject* parent)
    : QObject(parent),
      organizationId_(organizationId),
      baseUrl_(std::move(baseUrl)),
      registerQueue_(std::move(registerQueue)),
      getEvents_(std::move(getEvents)),
      deleteQueue_(std::move(deleteQueue)),
      updateEmojiServerUrl_(std::move(updateEmojiServerUrl)),
      updateMeetingUrl_(std::move(updateMeetingUrl)),
      updateStreamSettings_(std::move(updateStreamSettings)),
      clock_(std::make_shared<BackoffClock>()),
      cancel_(std::make_shared<CancelToken>()) {
  backoffTimer_.setSingleShot(true);
  connect(&backoffTimer_, &QTimer::timeout, this, &RealTimeConnection::backoffEnded);
}

RealTimeConnection::~RealTimeConnection() = default;

void RealTimeConnection::setBackoffClock(std::shared_ptr<BackoffClock> clock) {
  if (clock) clock_ = std::move(clock);
}

void RealTimeConnection::emitStatus(ConnectionStatus status) {
  const bool active = status == ConnectionStatus::active;
  Q_EMIT connectionStatusStream(ConnectionEntity{organizationId_, status, active ? QString() : lastError_,
                                                 !active && unreachable_, signedOut_});
}

void RealTimeConnection::noteFailure(const std::exception& failure, bool registering) {
  const auto* http = dynamic_cast<const HttpException*>(&failure);
  unreachable_ = http && gotNoAnswer(*http);
  if (http && http->statusCode() == 401) signedOut_ = true;
  if (registering) lastError_ = failureText(failure);
}

void RealTimeConnection::report(ConnectionStatus status) {
  if (!stopRequested_) emitStatus(status);
}

QCoro::Task<> RealTimeConnection::waitWhileConnecting() {
  auto self = shared_from_this();
  if (!connecting_) co_return;
  auto started = awaitSignal(this, &RealTimeConnection::startFinished);
  co_await std::move(started);
}

void RealTimeConnection::resumeAfter(qint64 messageId) {
  newestMessageId_ = std::max(newestMessageId_, messageId);
}

std::chrono::milliseconds RealTimeConnection::longPollTimeout() const {
  return serverLongPollTimeout_.value_or(kDefaultLongPollTimeout) + kLongPollMargin;
}

QCoro::Task<> RealTimeConnection::registerQueue() {
  auto self = shared_from_this();
  // Aggregates are built outside co_await expressions (GCC 12 destroys such temporaries twice).
  // Of the initial state only what is read: the newest message, the organization's settings,
  // topic settings and the channels' mutes.
  RegisterQueueRequestBodyEntity body{allHandledEventTypes(),
                                      {QStringLiteral("message"), QStringLiteral("realm"), QStringLiteral("user_topic"),
                                       QStringLiteral("subscription"), QStringLiteral("realm_emoji")},
                                      cancel_};
  const RegisterQueueEntity answer = co_await registerQueue_->call(std::move(body));
  lastError_.clear();
  unreachable_ = false;
  queueId_ = answer.queueId;
  lastEventId_ = answer.lastEventId;
  zulipFeatureLevel_ = answer.zulipFeatureLevel;
  if (zulipFeatureLevel_) ServerFeatureLevel::record(baseUrl_, int(*zulipFeatureLevel_));
  if (answer.longpollTimeoutSeconds && *answer.longpollTimeoutSeconds > 0) {
    serverLongPollTimeout_ = std::chrono::seconds(*answer.longpollTimeoutSeconds);
  }
  // What the answer leaves out keeps its earlier value.
  if (answer.maxStreamNameLength) maxStreamNameLength_ = *answer.maxStreamNameLength;
  if (answer.maxStreamDescriptionLength) maxStreamDescriptionLength_ = *answer.maxStreamDescriptionLength;
  if (answer.userTopics) userTopics_ = *answer.userTopics;
  if (answer.mutedChannelIds) mutedChannelIds_ = QSet<qint64>(answer.mutedChannelIds->cbegin(), answer.mutedChannelIds->cend());
  if (answer.serverEmojiDataUrl) serverEmojiDataUrl_ = answer.serverEmojiDataUrl;
  if (answer.realmEmoji) setRealmEmoji(*answer.realmEmoji);

  // Messages that came while no queue was registered are fetched before the new queue's events.
  fetchedIds_.clear();
  const qint64 known = newestMessageId_;
  if (known > 0 && (!answer.maxMessageId || *answer.maxMessageId > known)) {
    missed_ = MissedMessages{known, answer.maxMessageId};
  }
  if (answer.maxMessageId) newestMessageId_ = std::max(newestMessageId_, *answer.maxMessageId);

  // The updates run together; each is awaited, the first failure fails the registration.
  std::vector<QCoro::Task<>> updates;
  if (answer.serverEmojiDataUrl) updates.push_back(updateEmojiServerUrl_->call(serverEmojiDataUrl_, organizationId_));
  if (answer.meetingUrlGiven) updates.push_back(updateMeetingUrl_->call(answer.realmJitsiServerUrl, organizationId_));
  if (answer.maxStreamNameLength || answer.maxStreamDescriptionLength) {
    updates.push_back(updateStreamSettings_->call(maxStreamDescriptionLength_, maxStreamNameLength_, organizationId_));
  }
  std::exception_ptr failure;
  for (auto& update : updates) {
    try {
      co_await std::move(update);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  // Events of the gap were lost: flags, deletions, edits, reactions and settings too.
  if (known > 0 && !stopRequested_) Q_EMIT queueRenewedStream(organizationId_);
  if (answer.unreadMessageIds) Q_EMIT unreadMessagesStream(organizationId_, *answer.unreadMessageIds);
}

void RealTimeConnection::setRealmEmoji(const QList<RealmEmojiEntity>& emoji) {
  QHash<QString, RealmEmojiEntity> byId;
  for (const RealmEmojiEntity& entry : emoji) byId.insert(entry.id, entry);
  if (byId == realmEmoji_) return;
  realmEmoji_ = std::move(byId);
  if (!stopRequested_) Q_EMIT realmEmojiChanged(organizationId_);
}

QCoro::Task<> RealTimeConnection::start() {
  auto self = shared_from_this();
  if (stopRequested_) co_return;
  if (isActive_) {
    report(ConnectionStatus::active);
    co_return;
  }
  if (connecting_) {
    co_await waitWhileConnecting();
    co_return;
  }
  connecting_ = true;
  report(ConnectionStatus::connecting);
  // A server that accepts the connection and then stays silent shows as such, not as connecting forever.
  QTimer noAnswer;
  noAnswer.setSingleShot(true);
  connect(&noAnswer, &QTimer::timeout, this, [this] {
    if (!connecting_ || stopRequested_ || unreachable_) return;
    unreachable_ = true;
    report(ConnectionStatus::connecting);
  });
  noAnswer.start(kNoAnswerWait);
  bool registered = false;
  try {
    co_await registerQueue();
    registered = true;
  } catch (const std::exception& error) {
    if (!stopRequested_) {
      noteFailure(error, true);
      if (dynamic_cast<const FormatException*>(&error)) {
        qWarning().noquote() << "Registration answer of organization" << organizationId_ << "unreadable:" << error.what();
      }
    }
  } catch (...) {
    unreachable_ = false;
    lastError_ = QStringLiteral("Unknown error");
  }
  if (!registered && !stopRequested_) {
    qWarning().noquote() << "Registration of organization" << organizationId_ << "failed:" << lastError_;
  }
  noAnswer.stop();
  connecting_ = false;
  if (!registered) {
    report(ConnectionStatus::inactive);
  } else if (!stopRequested_) {
    isActive_ = true;
    report(ConnectionStatus::active);
    spawn(pollLoop(), "RealTimeConnection poll loop");
  }
  Q_EMIT startFinished();
}

QCoro::Task<> RealTimeConnection::pollLoop() {
  auto self = shared_from_this();
  loopRunning_ = true;
  auto delay = kInitialRetryDelay;
  bool previousFailed = false;
  // What the last report of this outage said; a new reason is reported again.
  QString shownError;
  bool shownUnreachable = false;
  try {
    while (isActive_ && !stopRequested_) {
      bool failed = false;
      bool lostQueue = false;
      bool unauthorized = false;
      bool empty = false;
      bool repolled = false;
      const auto began = std::chrono::steady_clock::now();
      const bool registering = !queueId_;
      try {
        empty = co_await fetchAndDispatch();
      } catch (const HttpException& error) {
        // Given up by repoll(): no failure, asked again at once.
        repolled = repollAsked_ && !stopRequested_ && error.kind() == HttpException::Kind::cancel;
        failed = !repolled;
        lostQueue = isBadEventQueue(error);
        unauthorized = error.statusCode() == 401;
        if (!stopRequested_ && !repolled) {
          noteFailure(error, registering);
          qWarning().noquote() << "Event poll of organization" << organizationId_ << "failed:" << error.what();
        }
      } catch (const std::exception& error) {
        failed = true;
        if (!stopRequested_) noteFailure(error, registering);
        qWarning().noquote() << "Event poll of organization" << organizationId_ << "failed:" << error.what();
      }
      if (stopRequested_) break;
      if (repolled) {
        repollAsked_ = false;
        delay = kInitialRetryDelay;
        continue;
      }
      if (!failed) {
        unreachable_ = false;
        if (previousFailed) report(ConnectionStatus::active);
        shownError.clear();
        shownUnreachable = false;
        delay = kInitialRetryDelay;
        previousFailed = false;
        // An answer that comes back empty at once is not asked for again at once.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (empty && elapsed < kMinPollInterval) co_await pause(kMinPollInterval - elapsed);
        continue;
      }
      if (unauthorized) {
        // The credentials were refused: retrying cannot help.
        signedOut_ = true;
        isActive_ = false;
        report(ConnectionStatus::inactive);
        break;
      }
      const bool newReason = (!lastError_.isEmpty() && lastError_ != shownError) || (unreachable_ && !shownUnreachable);
      if (!previousFailed || newReason) {
        report(ConnectionStatus::connecting);
        shownError = lastError_;
        shownUnreachable = unreachable_;
      }
      previousFailed = true;
      if (lostQueue) {
        // The next pass registers a new queue at once and fetches what the old one held.
        queueId_.reset();
        continue;
      }
      co_await backoff(delay);
      delay = std::min(delay * 2, kMaxRetryDelay);
      // The wait was cut short to ask again at once: the next failure waits from the start.
      if (repollAsked_) {
        repollAsked_ = false;
        delay = kInitialRetryDelay;
      }
    }
  } catch (const std::exception& error) {
    // A registration aborted by stop() is no failure.
    if (!stopRequested_) {
      loopError_ = std::current_exception();
      qWarning().noquote() << "Event loop of organization" << organizationId_ << "ended:" << error.what();
    }
  } catch (...) {
    if (!stopRequested_) loopError_ = std::current_exception();
  }
  loopRunning_ = false;
  Q_EMIT loopFinished();
}

QCoro::Task<> RealTimeConnection::backoff(std::chrono::milliseconds delay) {
  co_await pause(clock_->realWait(delay + std::chrono::milliseconds(clock_->jitterMilliseconds())));
}

QCoro::Task<> RealTimeConnection::pause(std::chrono::milliseconds wait) {
  auto self = shared_from_this();
  if (stopRequested_) co_return;
  backoffTimer_.start(wait);
  auto ended = awaitSignal(this, &RealTimeConnection::backoffEnded);
  co_await std::move(ended);
}

QCoro::Task<> RealTimeConnection::fetchMissedMessages() {
  auto self = shared_from_this();
  int fetched = 0;
  while (missed_ && !stopRequested_) {
    const MessagesResponseEntity page = co_await getEvents_->missedMessages(missed_->after, kMissedMessagesPage, cancel_);
    if (stopRequested_ || !missed_) co_return;
    bool done = page.foundNewest || page.messages.isEmpty();
    for (const MessageEntity& message : page.messages) {
      if (message.id <= missed_->after) continue;
      // Newer ones come on the new queue.
      if (missed_->upTo && message.id > *missed_->upTo) {
        done = true;
        break;
      }
      missed_->after = message.id;
      fetchedIds_.insert(message.id);
      newestMessageId_ = std::max(newestMessageId_, message.id);
      auto event = std::make_shared<MessageEventEntity>(lastEventId_, EventType::message, message,
                                                        message.flags.value_or(QStringList()));
      event->organizationId = organizationId_;
      Q_EMIT messageEventsStream(event);
      if (stopRequested_) co_return;
      ++fetched;
    }
    if (fetched >= kMaxMissedMessages) {
      qWarning().noquote() << "Organization" << organizationId_ << "missed more than" << kMaxMissedMessages
                           << "messages; the older ones are left to the history";
      done = true;
    }
    if (done) missed_.reset();
  }
}

QCoro::Task<bool> RealTimeConnection::fetchAndDispatch() {
  auto self = shared_from_this();
  if (!queueId_) {
    co_await registerQueue();
    co_return false;
  }
  if (missed_) co_await fetchMissedMessages();
  if (stopRequested_) co_return false;
  repollAsked_ = false;
  auto pollCancel = std::make_shared<CancelToken>();
  pollCancel_ = pollCancel;
  EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, false, pollCancel, longPollTimeout()};
  const EventsByQueueIdResponseEntity answer = co_await getEvents_->call(std::move(request));
  if (stopRequested_) co_return false;
  if (answer.queueId) queueId_ = answer.queueId;
  if (answer.events.isEmpty()) co_return true;
  // An answer of heartbeats alone is paced like an empty one.
  bool onlyHeartbeats = true;
  for (const auto& event : answer.events) {
    // A listener may have stopped the connection.
    if (stopRequested_) co_return false;
    event->organizationId = organizationId_;
    if (event->type != EventType::heartbeat && event->type != EventType::unsupported) onlyHeartbeats = false;
    dispatch(event);
  }
  lastEventId_ = answer.events.last()->id;
  co_return onlyHeartbeats;
}

void RealTimeConnection::dispatch(const std::shared_ptr<EventEntity>& event) {
  switch (event->type) {
    case EventType::typing:
      if (auto e = std::dynamic_pointer_cast<const TypingEventEntity>(event)) Q_EMIT typingEventsStream(e);
      break;
    case EventType::message:
      if (auto e = std::dynamic_pointer_cast<const MessageEventEntity>(event)) {
        // Already handed on by the fetch after a lost queue.
        if (fetchedIds_.remove(e->message.id)) break;
        newestMessageId_ = std::max(newestMessageId_, e->message.id);
        if (e->localMessageId) {
          static constexpr int kKeptEchoes = 64;
          if (echoes_.size() >= kKeptEchoes) echoes_.removeFirst();
          echoes_.append(*e->localMessageId);
        }
        Q_EMIT messageEventsStream(e);
        if (e->localMessageId) Q_EMIT messageEchoed(*e->localMessageId);
      }
      break;
    case EventType::updateMessageFlags:
      if (auto e = std::dynamic_pointer_cast<const UpdateMessageFlagsEventEntity>(event)) {
        Q_EMIT messageFlagsEventsStream(e);
      }
      break;
    case EventType::reaction:
      if (auto e = std::dynamic_pointer_cast<const ReactionEventEntity>(event)) Q_EMIT reactionEventsStream(e);
      break;
    case EventType::presence:
      if (auto e = std::dynamic_pointer_cast<const PresenceEventEntity>(event)) Q_EMIT presenceEventsStream(e);
      break;
    case EventType::deleteMessage:
      if (auto e = std::dynamic_pointer_cast<const DeleteMessageEventEntity>(event)) {
        Q_EMIT deleteMessageEventsStream(e);
      }
      break;
    case EventType::updateMessage:
      if (auto e = std::dynamic_pointer_cast<const UpdateMessageEventEntity>(event)) {
        Q_EMIT updateMessageEventsStream(e);
      }
      break;
    case EventType::subscription:
      if (auto e = std::dynamic_pointer_cast<const SubscriptionEventEntity>(event)) {
        Q_EMIT subscriptionEventsStream(e);
      }
      break;
    case EventType::userTopic:
      if (auto e = std::dynamic_pointer_cast<const UserTopicEventEntity>(event)) Q_EMIT userTopicEventsStream(e);
      break;
    case EventType::stream:
      if (auto e = std::dynamic_pointer_cast<const StreamEventEntity>(event)) Q_EMIT streamEventsStream(e);
      break;
    case EventType::realmEmoji:
      if (auto e = std::dynamic_pointer_cast<const RealmEmojiEventEntity>(event)) {
        if (e->emoji) setRealmEmoji(*e->emoji);
        Q_EMIT realmEmojiEventsStream(e);
      }
      break;
    case EventType::userStatus:
      if (auto e = std::dynamic_pointer_cast<const UserStatusEventEntity>(event)) Q_EMIT userStatusEventsStream(e);
      break;
    case EventType::realmUser:
      if (auto e = std::dynamic_pointer_cast<const RealmUserEventEntity>(event)) {
        // Older servers tell a deactivation as a "remove" (and a reactivation as an "add").
        if (e->op == RealmUserEventOp::remove &&
            zulipFeatureLevel_.value_or(0) < ServerFeatureLevel::kUserActivationUpdates) {
          auto deactivation = std::make_shared<RealmUserEventEntity>(*e);
          deactivation->op = RealmUserEventOp::update;
          deactivation->isActive = false;
          e = std::move(deactivation);
        }
        Q_EMIT realmUserEventsStream(e);
      }
      break;
    case EventType::heartbeat:
    case EventType::unsupported:
      break;
  }
}

QCoro::Task<bool> RealTimeConnection::checkConnection() {
  auto self = shared_from_this();
  if (!isActive_ || !queueId_) co_return false;
  bool healthy = false;
  try {
    EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, true, {}};
    const auto answer = co_await getEvents_->call(std::move(request));
    healthy = answer.result == QLatin1String("success");
  } catch (...) {
  }
  report(healthy ? ConnectionStatus::active : ConnectionStatus::inactive);
  co_return healthy && !stopRequested_;
}

void RealTimeConnection::repoll() {
  if (!loopRunning_ || stopRequested_) return;
  repollAsked_ = true;
  if (pollCancel_) pollCancel_->cancel(QStringLiteral("Asked again"));
  if (backoffTimer_.isActive()) {
    backoffTimer_.stop();
    Q_EMIT backoffEnded();
  }
}

QCoro::Task<> RealTimeConnection::stop() {
  auto self = shared_from_this();
  stopRequested_ = true;
  isActive_ = false;
  emitStatus(ConnectionStatus::inactive);
  // Ends an outstanding registration or poll and a back-off wait at once.
  cancel_->cancel(QStringLiteral("Connection stopped"));
  if (pollCancel_) pollCancel_->cancel(QStringLiteral("Connection stopped"));
  backoffTimer_.stop();
  Q_EMIT backoffEnded();
  co_await waitWhileConnecting();
  if (queueId_) co_await deleteQueue_->call(*queueId_);
  if (loopRunning_) {
    auto finished = awaitSignal(this, &RealTimeConnection::loopFinished);
    co_await std::move(finished);
  }
  if (loopError_) std::rethrow_exception(loopError_);
  queueId_.reset();
}
