#include "services/real_time/real_time_connection.h"

#include "core/async/spawn.h"
#include "core/network/cancel_token.h"
#include "core/network/http_exception.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/real_time_events/usecases/real_time_events_use_cases.h"
#include "services/real_time/backoff_clock.h"

#include <QCoro/QCoroSignal>
#include <QDebug>

#include <algorithm>

namespace {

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
  Q_EMIT connectionStatusStream(ConnectionEntity{organizationId_, status});
}

void RealTimeConnection::report(ConnectionStatus status) {
  if (!stopRequested_) emitStatus(status);
}

QCoro::Task<> RealTimeConnection::waitWhileConnecting() {
  auto self = shared_from_this();
  if (connecting_) co_await qCoro(this, &RealTimeConnection::startFinished);
}

QCoro::Task<> RealTimeConnection::registerQueue() {
  auto self = shared_from_this();
  // Aggregates are built outside co_await expressions (GCC 12 destroys such temporaries twice).
  RegisterQueueRequestBodyEntity body{allHandledEventTypes(), cancel_};
  const RegisterQueueEntity answer = co_await registerQueue_->call(std::move(body));
  queueId_ = answer.queueId;
  lastEventId_ = answer.lastEventId;
  maxStreamNameLength_ = answer.maxStreamNameLength.value_or(kDefaultMaxStreamNameLength);
  maxStreamDescriptionLength_ = answer.maxStreamDescriptionLength.value_or(kDefaultMaxStreamDescriptionLength);
  userTopics_ = answer.userTopics.value_or(QList<UserTopicEntity>());
  serverEmojiDataUrl_ = answer.serverEmojiDataUrl;

  // The three updates run together; each is awaited, the first failure fails the registration.
  QCoro::Task<> updates[] = {
      updateEmojiServerUrl_->call(serverEmojiDataUrl_, organizationId_),
      updateMeetingUrl_->call(answer.realmJitsiServerUrl, organizationId_),
      updateStreamSettings_->call(maxStreamDescriptionLength_, maxStreamNameLength_, organizationId_),
  };
  std::exception_ptr failure;
  for (auto& update : updates) {
    try {
      co_await std::move(update);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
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
  bool registered = false;
  try {
    co_await registerQueue();
    registered = true;
  } catch (...) {
  }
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
  try {
    while (isActive_ && !stopRequested_) {
      std::optional<bool> badQueue;  // set when the attempt failed
      try {
        co_await fetchAndDispatch();
      } catch (const HttpException& error) {
        badQueue = isBadEventQueue(error);
      } catch (const std::exception& error) {
        qWarning().noquote() << "Event poll failed:" << error.what();
        badQueue = false;
      }
      if (stopRequested_) break;
      if (!badQueue) {
        if (previousFailed) report(ConnectionStatus::active);
        delay = kInitialRetryDelay;
        previousFailed = false;
        continue;
      }
      if (!previousFailed) report(ConnectionStatus::inactive);
      if (*badQueue && isActive_) {
        // A failure here ends the loop.
        co_await registerQueue();
        if (stopRequested_) break;
        report(ConnectionStatus::active);
        previousFailed = false;
        delay = kInitialRetryDelay;
        continue;
      }
      co_await backoff(delay);
      delay = std::min(delay * 2, kMaxRetryDelay);
      previousFailed = true;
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
  auto self = shared_from_this();
  const auto wait = clock_->realWait(delay + std::chrono::milliseconds(clock_->jitterMilliseconds()));
  if (stopRequested_) co_return;
  backoffTimer_.start(wait);
  co_await qCoro(this, &RealTimeConnection::backoffEnded);
}

QCoro::Task<> RealTimeConnection::fetchAndDispatch() {
  auto self = shared_from_this();
  if (!queueId_) {
    co_await registerQueue();
    co_return;
  }
  EventsByQueueIdRequestBodyEntity request{*queueId_, lastEventId_, false, cancel_};
  const EventsByQueueIdResponseEntity answer = co_await getEvents_->call(std::move(request));
  if (stopRequested_) co_return;
  if (answer.queueId) queueId_ = answer.queueId;
  if (answer.events.isEmpty()) co_return;
  for (const auto& event : answer.events) {
    // A listener may have stopped the connection.
    if (stopRequested_) co_return;
    event->organizationId = organizationId_;
    dispatch(event);
  }
  lastEventId_ = answer.events.last()->id;
}

void RealTimeConnection::dispatch(const std::shared_ptr<EventEntity>& event) {
  switch (event->type) {
    case EventType::typing:
      if (auto e = std::dynamic_pointer_cast<const TypingEventEntity>(event)) Q_EMIT typingEventsStream(e);
      break;
    case EventType::message:
      if (auto e = std::dynamic_pointer_cast<const MessageEventEntity>(event)) Q_EMIT messageEventsStream(e);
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

QCoro::Task<> RealTimeConnection::stop() {
  auto self = shared_from_this();
  stopRequested_ = true;
  isActive_ = false;
  emitStatus(ConnectionStatus::inactive);
  // Ends an outstanding registration or poll and a back-off wait at once.
  cancel_->cancel(QStringLiteral("Connection stopped"));
  backoffTimer_.stop();
  Q_EMIT backoffEnded();
  co_await waitWhileConnecting();
  if (queueId_) co_await deleteQueue_->call(*queueId_);
  if (loopRunning_) co_await qCoro(this, &RealTimeConnection::loopFinished);
  if (loopError_) std::rethrow_exception(loopError_);
  queueId_.reset();
}
