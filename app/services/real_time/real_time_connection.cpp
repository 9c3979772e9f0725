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
#include <QNetworkInformation>

#include <algorithm>
#include <vector>

namespace {

// No answer came: the network is down or the server cannot be reached.
bool gotNoAnswer(const HttpException& error) {
  return error.statusCode() == 0 && (error.kind() == HttpException::Kind::connectionError ||
                                     error.kind() == HttpException::Kind::connectionTimeout ||
                                     error.kind() == HttpException::Kind::receiveTimeout);
}

// The system says it has no network (where it can tell).
bool systemOffline() {
  const QNetworkInformation* info = QNetworkInformation::instance();
  return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

// Why a request got no answer. Only a missing network, route or name is "no network":
// a refusal or silence comes from the server's side.
NoAnswerReason reasonOf(const HttpException& error) {
  if (systemOffline()) return NoAnswerReason::noNetwork;
  switch (error.networkError()) {
    case QNetworkReply::ConnectionRefusedError:
      return NoAnswerReason::refused;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:  // the socket's "network unreachable", "no route to host"
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return NoAnswerReason::noNetwork;
    default:
      return NoAnswerReason::silent;
  }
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
  silenceTimer_.setSingleShot(true);
  connect(&silenceTimer_, &QTimer::timeout, this, [this] { spawn(probeSilence(), "RealTimeConnection probe"); });
  doubtTimer_.setSingleShot(true);
  connect(&doubtTimer_, &QTimer::timeout, this, &RealTimeConnection::doubt);
}

RealTimeConnection::~RealTimeConnection() = default;

void RealTimeConnection::setBackoffClock(std::shared_ptr<BackoffClock> clock) {
  if (clock) clock_ = std::move(clock);
}

void RealTimeConnection::emitStatus(ConnectionStatus status) {
  const bool active = status == ConnectionStatus::active;
  const bool unreachable = !active && unreachable_;
  Q_EMIT connectionStatusStream(ConnectionEntity{organizationId_, status, active ? QString() : lastError_, unreachable,
                                                 signedOut_, unreachable ? reason_ : NoAnswerReason::none});
}

void RealTimeConnection::noteFailure(const std::exception& failure, bool registering) {
  const auto* http = dynamic_cast<const HttpException*>(&failure);
  unreachable_ = http && gotNoAnswer(*http);
  reason_ = unreachable_ ? reasonOf(*http) : NoAnswerReason::none;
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

std::chrono::milliseconds RealTimeConnection::heartbeat() const {
  const std::chrono::milliseconds serverTimeout = serverLongPollTimeout_.value_or(kDefaultLongPollTimeout);
  return std::min<std::chrono::milliseconds>(heardHeartbeat_.value_or(kDocumentedHeartbeat), serverTimeout);
}

std::chrono::milliseconds RealTimeConnection::longPollTimeout() const {
  return heartbeat() + kLongPollMargin;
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
  reason_ = NoAnswerReason::none;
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
    reason_ = systemOffline() ? NoAnswerReason::noNetwork : NoAnswerReason::silent;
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
    reason_ = NoAnswerReason::none;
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
  // The next fetch asks without waiting: after a failure, or a poll that outlived the heartbeat.
  bool quick = false;
  // What the last report of this outage said; a new reason is reported again.
  QString shownError;
  bool shownUnreachable = false;
  NoAnswerReason shownReason = NoAnswerReason::none;
  try {
    while (isActive_ && !stopRequested_) {
      bool failed = false;
      bool lostQueue = false;
      bool unauthorized = false;
      bool empty = false;
      bool repolled = false;
      bool overdue = false;
      const auto began = std::chrono::steady_clock::now();
      const bool registering = !queueId_;
      const bool quickNow = quick && !registering;
      // Asking again after a lost poll should be answered at once; while failing, the reason stands.
      if (quickNow && !previousFailed) doubtTimer_.start(kDoubtAfter);
      try {
        empty = co_await fetchAndDispatch(quickNow);
        doubtTimer_.stop();
      } catch (const HttpException& error) {
        doubtTimer_.stop();
        // The probe gave the poll up: its failure stands for the poll's.
        const bool givenUp = error.kind() == HttpException::Kind::cancel && givenUp_ && !stopRequested_;
        const HttpException cause = givenUp ? *givenUp_ : error;
        givenUp_.reset();
        // A long poll that outlived the heartbeat was lost on the way: asked again without waiting,
        // which tells whether the server still answers.
        overdue = !registering && !quickNow && error.kind() == HttpException::Kind::receiveTimeout;
        // Given up by repoll(): no failure, asked again at once.
        repolled = !givenUp && ((repollAsked_ && !stopRequested_ && error.kind() == HttpException::Kind::cancel) || overdue);
        failed = !repolled;
        lostQueue = isBadEventQueue(cause);
        unauthorized = cause.statusCode() == 401;
        if (!stopRequested_ && !repolled) {
          noteFailure(cause, registering);
          qWarning().noquote() << "Event poll of organization" << organizationId_ << "failed:" << cause.what();
        }
      } catch (const std::exception& error) {
        doubtTimer_.stop();
        failed = true;
        if (!stopRequested_) noteFailure(error, registering);
        qWarning().noquote() << "Event poll of organization" << organizationId_ << "failed:" << error.what();
      }
      if (stopRequested_) break;
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      if (repolled) {
        repollAsked_ = false;
        delay = kInitialRetryDelay;
        if (overdue) {
          // The heartbeat may be longer than thought: the next poll waits a margin more.
          const auto serverTimeout = std::chrono::milliseconds(serverLongPollTimeout_.value_or(kDefaultLongPollTimeout));
          heardHeartbeat_ = std::min(serverTimeout, std::max(heardHeartbeat_.value_or(elapsed), elapsed));
        }
        // While failing, still without waiting: the reason stands until an answer comes.
        quick = overdue || previousFailed;
        continue;
      }
      if (!failed) {
        unreachable_ = false;
        reason_ = NoAnswerReason::none;
        if (previousFailed || doubted_) report(ConnectionStatus::active);
        doubted_ = false;
        shownError.clear();
        shownUnreachable = false;
        shownReason = NoAnswerReason::none;
        delay = kInitialRetryDelay;
        previousFailed = false;
        quick = false;
        if (empty && !quickNow && !registering) {
          // An idle poll ends with the server's heartbeat: the longest seen bounds the next ones.
          heardHeartbeat_ = std::max(heardHeartbeat_.value_or(elapsed), elapsed);
        }
        // An answer that comes back empty at once is not asked for again at once.
        if (empty && !quickNow && elapsed < kMinPollInterval) co_await pause(kMinPollInterval - elapsed);
        continue;
      }
      if (unauthorized) {
        // The credentials were refused: retrying cannot help.
        signedOut_ = true;
        isActive_ = false;
        report(ConnectionStatus::inactive);
        break;
      }
      const bool newReason = (!lastError_.isEmpty() && lastError_ != shownError) ||
                             (unreachable_ && (!shownUnreachable || reason_ != shownReason));
      if (!previousFailed || newReason) {
        report(ConnectionStatus::connecting);
        shownError = lastError_;
        shownUnreachable = unreachable_;
        shownReason = reason_;
      }
      doubted_ = false;
      previousFailed = true;
      quick = true;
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

QCoro::Task<bool> RealTimeConnection::fetchAndDispatch(bool quick) {
  auto self = shared_from_this();
  if (!queueId_) {
    co_await registerQueue();
    co_return false;
  }
  if (missed_) co_await fetchMissedMessages();
  if (stopRequested_) co_return false;
  repollAsked_ = false;
  givenUp_.reset();
  auto pollCancel = std::make_shared<CancelToken>();
  pollCancel_ = pollCancel;
  // A request that does not wait is due at once; a long poll, by the heartbeat.
  const std::chrono::milliseconds receiveTimeout = quick ? kNoAnswerWait : longPollTimeout();
  EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, quick, pollCancel, receiveTimeout};
  if (!quick) silenceTimer_.start(kSilenceProbeAfter);
  // Whatever ends the poll ends its watch.
  const auto endWatch = [this] {
    silenceTimer_.stop();
    if (probeCancel_) probeCancel_->cancel(QStringLiteral("Poll ended"));
  };
  EventsByQueueIdResponseEntity answer;
  try {
    auto poll = getEvents_->call(std::move(request));
    answer = co_await std::move(poll);
  } catch (...) {
    endWatch();
    throw;
  }
  endWatch();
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
  // A silent server holds the check no longer than the silence check waits; stop() ends it at once.
  auto checkCancel = std::make_shared<CancelToken>();
  connect(cancel_.get(), &CancelToken::cancelled, checkCancel.get(),
          [token = checkCancel.get()] { token->cancel(QStringLiteral("Connection stopped")); });
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, this, [&timedOut, checkCancel] {
    timedOut = true;
    checkCancel->cancel(QStringLiteral("No answer"));
  });
  deadline.start(kNoAnswerWait);
  bool healthy = false;
  try {
    EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, true, checkCancel, kNoAnswerWait};
    auto check = getEvents_->call(std::move(request));
    const auto answer = co_await std::move(check);
    healthy = answer.result == QLatin1String("success");
  } catch (const HttpException& error) {
    // No answer says why, as a failed poll does.
    if (timedOut && !stopRequested_) {
      noteFailure(HttpException(HttpException::Kind::connectionTimeout,
                                QStringLiteral("No answer within %1 ms").arg(kNoAnswerWait.count()), 0, {}, {},
                                error.method(), error.url()),
                  false);
    } else if ((gotNoAnswer(error) || error.statusCode() == 401) && !stopRequested_) {
      // A refused key is reported as such at once.
      noteFailure(error, false);
    }
  } catch (...) {
  }
  deadline.stop();
  report(healthy ? ConnectionStatus::active : ConnectionStatus::inactive);
  co_return healthy && !stopRequested_;
}

void RealTimeConnection::doubt() {
  if (stopRequested_ || doubted_) return;
  doubted_ = true;
  report(ConnectionStatus::connecting);
}

QCoro::Task<> RealTimeConnection::probeSilence() {
  auto self = shared_from_this();
  if (probing_ || stopRequested_ || !queueId_ || !pollCancel_) co_return;
  probing_ = true;
  const auto watched = pollCancel_;
  auto probeCancel = std::make_shared<CancelToken>();
  probeCancel_ = probeCancel;
  // Unanswered a moment: connecting; unanswered kNoAnswerWait: no answer.
  QTimer doubting;
  doubting.setSingleShot(true);
  connect(&doubting, &QTimer::timeout, this, &RealTimeConnection::doubt);
  doubting.start(kDoubtAfter);
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, this, [&timedOut, probeCancel] {
    timedOut = true;
    probeCancel->cancel(QStringLiteral("No answer"));
  });
  deadline.start(kNoAnswerWait);
  bool healthy = false;
  bool answered = false;
  bool refused = false;
  std::optional<HttpException> failure;
  try {
    EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, true, probeCancel, kNoAnswerWait};
    auto probe = getEvents_->call(std::move(request));
    const EventsByQueueIdResponseEntity answer = co_await std::move(probe);
    answered = true;
    healthy = answer.result == QLatin1String("success");
  } catch (const HttpException& error) {
    answered = error.hasResponse();
    // A refused key is final: the poll ends with it at once, not after asking again.
    refused = error.statusCode() == 401;
    if (refused) {
      failure = error;
    } else if (timedOut) {
      failure = HttpException(HttpException::Kind::connectionTimeout,
                              QStringLiteral("No answer within %1 ms").arg(kNoAnswerWait.count()), 0, {}, {},
                              error.method(), error.url());
    } else if (!answered && error.kind() != HttpException::Kind::cancel) {
      failure = error;
    }
  } catch (...) {
    // An answer that cannot be read is still an answer; the poll meets it too.
    answered = true;
  }
  doubting.stop();
  deadline.stop();
  probing_ = false;
  if (probeCancel_ == probeCancel) probeCancel_.reset();
  // Stopped, asked again, or the poll it watched has ended meanwhile.
  if (stopRequested_ || (probeCancel->isCancelled() && !timedOut) || pollCancel_ != watched || watched->isCancelled()) {
    co_return;
  }
  if (healthy) {
    if (doubted_) {
      doubted_ = false;
      report(ConnectionStatus::active);
    }
    silenceTimer_.start(kSilenceProbeAfter);
    co_return;
  }
  if (answered && !refused) {
    // The server speaks but is not content: the poll is asked again and meets the error itself.
    repollAsked_ = true;
    watched->cancel(QStringLiteral("Asked again"));
    co_return;
  }
  if (!failure) co_return;
  givenUp_ = std::move(failure);
  watched->cancel(QStringLiteral("No answer"));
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
  silenceTimer_.stop();
  doubtTimer_.stop();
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
