/*
 * Keeps a list of event connections, one entry per organization, and relays their signals through
 * one object. Start-up and repair both begin with authorizedOrganizations, then run addConnection
 * or ensureConnection for each organization side by side. The coroutines share the entry list, the
 * signed-out and closed sets and the newest message ids, and any co_await lets another call change
 * these. State is therefore updated before a suspension and checked again after it.
 */
#include "services/real_time/multi_polling_service.h"

#include "core/async/signal_wait.h"

#include "core/async/spawn.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/real_time_connection.h"
#include "services/real_time/real_time_connection_factory.h"


#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Awaits every task (they already run together); rethrows the first failure.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks) {
  // A QCoro task starts running when it is created, so awaiting them in turn does not serialize
  // them. The loop goes on after a failure so that no task is still running when the caller
  // resumes; later failures are dropped.
  std::exception_ptr failure;
  for (auto& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

MultiPollingService::MultiPollingService(std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations,
                                         std::shared_ptr<GetTokenUseCase> getToken,
                                         std::shared_ptr<GetCsrftokenUseCase> getCsrftoken,
                                         std::shared_ptr<GetSessionIdUseCase> getSessionId,
                                         std::shared_ptr<RealTimeConnectionFactory> connectionFactory,
                                         std::shared_ptr<UpdateOrganizationEmojiServerUrlUseCase> updateEmojiServerUrl,
                                         std::shared_ptr<UpdateOrganizationMeetingUrlUseCase> updateMeetingUrl,
                                         std::shared_ptr<UpdateStreamSettingsUseCase> updateStreamSettings,
                                         QObject* parent)
    : QObject(parent),
      getAllOrganizations_(std::move(getAllOrganizations)),
      getToken_(std::move(getToken)),
      getCsrftoken_(std::move(getCsrftoken)),
      getSessionId_(std::move(getSessionId)),
      connectionFactory_(std::move(connectionFactory)),
      updateEmojiServerUrl_(std::move(updateEmojiServerUrl)),
      updateMeetingUrl_(std::move(updateMeetingUrl)),
      updateStreamSettings_(std::move(updateStreamSettings)) {}

MultiPollingService::~MultiPollingService() = default;

void MultiPollingService::setBackoffClock(std::shared_ptr<BackoffClock> clock) {
  clock_ = std::move(clock);
}

QList<std::shared_ptr<RealTimeConnection>> MultiPollingService::connections() const {
  QList<std::shared_ptr<RealTimeConnection>> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.append(entry.connection);
  return out;
}

qsizetype MultiPollingService::indexOf(qint64 organizationId) const {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].organizationId == organizationId) return i;
  }
  return -1;
}

std::shared_ptr<RealTimeConnection> MultiPollingService::connection(qint64 organizationId) const {
  const qsizetype i = indexOf(organizationId);
  return i < 0 ? nullptr : entries_[i].connection;
}

// Callers may have been suspended since they looked the connection up. Comparing the pointer, not
// just the id, keeps them from removing a newer connection that took the slot.
bool MultiPollingService::removeIfCurrent(qint64 organizationId, const std::shared_ptr<RealTimeConnection>& connection) {
  const qsizetype i = indexOf(organizationId);
  if (i < 0 || entries_[i].connection != connection) return false;
  entries_.removeAt(i);
  return true;
}

std::shared_ptr<RealTimeConnection> MultiPollingService::makeConnection(qint64 organizationId, const QString& baseUrl,
                                                                        QList<QMetaObject::Connection>& forwarding) {
  auto connection = std::make_shared<RealTimeConnection>(
      organizationId, baseUrl, connectionFactory_->createRegisterQueueUseCase(baseUrl),
      connectionFactory_->createGetEventsByQueueIdUseCase(baseUrl), connectionFactory_->createDeleteQueueUseCase(baseUrl),
      updateEmojiServerUrl_, updateMeetingUrl_, updateStreamSettings_);
  // The clock and the resume point are set before the caller starts the connection. Without a
  // recorded id, value() gives 0.
  connection->setBackoffClock(clock_);
  // A connection that takes another's place fetches what came in between.
  connection->resumeAfter(newestMessageIds_.value(organizationId));
  const auto* c = connection.get();
  using C = RealTimeConnection;
  using S = MultiPollingService;
  // The handles go back to the caller so that addConnection can cut exactly these links when it
  // replaces the connection.
  forwarding = {
      connect(c, &C::connectionStatusStream, this,
              [this, baseUrl](const ConnectionEntity& report) { onStatus(report, baseUrl); }),
      connect(c, &C::typingEventsStream, this, &S::typingEventsStream),
      connect(c, &C::messageEventsStream, this, &S::messageEventsStream),
      connect(c, &C::messageFlagsEventsStream, this, &S::messageFlagsEventsStream),
      connect(c, &C::reactionEventsStream, this, &S::reactionEventsStream),
      connect(c, &C::presenceEventsStream, this, &S::presenceEventsStream),
      connect(c, &C::deleteMessageEventsStream, this, &S::deleteMessageEventsStream),
      connect(c, &C::updateMessageEventsStream, this, &S::updateMessageEventsStream),
      connect(c, &C::subscriptionEventsStream, this, &S::subscriptionEventsStream),
      connect(c, &C::unreadMessagesStream, this, &S::unreadMessagesStream),
      connect(c, &C::userTopicEventsStream, this, &S::userTopicEventsStream),
      connect(c, &C::queueRenewedStream, this, &S::queueRenewedStream),
      connect(c, &C::streamEventsStream, this, &S::streamEventsStream),
      connect(c, &C::realmEmojiEventsStream, this, &S::realmEmojiEventsStream),
      connect(c, &C::realmEmojiChanged, this, &S::realmEmojiChanged),
      connect(c, &C::userStatusEventsStream, this, &S::userStatusEventsStream),
      connect(c, &C::realmUserEventsStream, this, &S::realmUserEventsStream),
  };
  return connection;
}

void MultiPollingService::onStatus(const ConnectionEntity& report, const QString& baseUrl) {
  // Worked out before the insert below, so a second refusal in a row is not announced again. An
  // active report clears the mark, and a later refusal then counts as a new one. Both sets of
  // changes come before the signals, so slots already see the new isSignedOut().
  const bool refused = report.signedOut && !signedOut_.contains(report.organizationId);
  if (report.signedOut) signedOut_.insert(report.organizationId);
  if (report.status == ConnectionStatus::active) signedOut_.remove(report.organizationId);
  Q_EMIT connectionStatusStream(report);
  if (refused) Q_EMIT organizationSignedOut(report.organizationId, baseUrl);
}

// Reports missing credentials on the status stream only; organizationSignedOut is left to
// onStatus, where a server has refused existing ones.
void MultiPollingService::markSignedOut(qint64 organizationId) {
  if (signedOut_.contains(organizationId)) return;
  signedOut_.insert(organizationId);
  Q_EMIT connectionStatusStream(ConnectionEntity{organizationId, ConnectionStatus::inactive, {}, false, true});
}

QCoro::Task<QList<OrganizationEntity>> MultiPollingService::authorizedOrganizations() {
  // Holds a reference across the suspensions below; without it the service could be destroyed
  // while the coroutine waits.
  auto self = shared_from_this();
  const QList<OrganizationEntity> organizations = co_await getAllOrganizations_->call();
  QList<OrganizationEntity> authorized;
  for (const auto& organization : organizations) {
    const auto token = co_await getToken_->call(organization.baseUrl);
    // A token of blanks only counts as missing, and the CSRF token and session id are tried
    // instead; one of those two alone is not enough.
    bool isAuthorized = token && !token->trimmed().isEmpty();
    if (!isAuthorized) {
      const auto csrfToken = co_await getCsrftoken_->call(organization.baseUrl);
      const auto sessionId = co_await getSessionId_->call(organization.baseUrl);
      isAuthorized = csrfToken && !csrfToken->isEmpty() && sessionId && !sessionId->isEmpty();
    }
    if (isAuthorized) {
      authorized.append(organization);
    } else {
      markSignedOut(organization.id);
    }
  }
  co_return authorized;
}

QCoro::Task<> MultiPollingService::init() {
  auto self = shared_from_this();
  const auto organizations = co_await authorizedOrganizations();
  std::vector<QCoro::Task<>> starts;
  // Each call runs up to its first suspension here, so the new entries are listed in the
  // organizations' order before any start is awaited.
  for (const auto& organization : organizations) starts.push_back(addConnection(organization.id, organization.baseUrl));
  co_await awaitAll(std::move(starts));
}

QCoro::Task<> MultiPollingService::startAll(std::optional<qint64> awaited, std::chrono::milliseconds longest) {
  auto self = shared_from_this();
  QList<OrganizationEntity> organizations;
  try {
    organizations = co_await authorizedOrganizations();
  } catch (...) {
    // With no list of organizations there is nothing to start, and the failure is not passed on.
    co_return;
  }
  std::optional<QCoro::Task<>> selected;
  for (const auto& organization : organizations) {
    auto start = addConnection(organization.id, organization.baseUrl);
    // An empty `awaited` equals no id, so every start then goes to the background and the function
    // returns without waiting.
    if (organization.id == awaited && !selected) selected.emplace(std::move(start));
    else spawn(std::move(start), "MultiPollingService start");
  }
  if (!selected) co_return;
  // Shared because the background start can outlive this function when the wait times out.
  auto ended = std::make_shared<bool>(false);
  std::weak_ptr<MultiPollingService> weak = self;
  // The lambda captures nothing and takes its state as parameters: those are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at its first suspension.
  spawn(
      [](QCoro::Task<> start, std::shared_ptr<bool> ended, std::weak_ptr<MultiPollingService> weak) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
          co_await std::move(start);
        } catch (...) {
          failure = std::current_exception();
        }
        *ended = true;
        // The flag is set before the signal, so the end is known even if nobody is listening yet.
        // The failure is rethrown only afterwards, so a failed start ends the wait too.
        if (auto service = weak.lock()) Q_EMIT service->awaitedStartSettled();
        if (failure) std::rethrow_exception(failure);
      }(std::move(*selected), ended, weak),
      "MultiPollingService selected start");
  const qint64 id = *awaited;
  const auto unanswered = [this, id] {
    const auto started = connection(id);
    return started && started->isConnecting() && started->isUnreachable();
  };
  // The start may have ended or found its server unreachable before this point. That signal would
  // already be gone, and waiting for it would last the whole of `longest`.
  if (*ended || unanswered()) co_return;
  const auto watch = connect(this, &MultiPollingService::connectionStatusStream, this,
                             [this, id](const ConnectionEntity& report) {
                               if (report.organizationId == id && report.unreachable) Q_EMIT awaitedStartSettled();
                             });
  // Settled by the start's end or by the first report of an unreachable server,
  // whichever comes first; both may come in one turn.
  auto settled = awaitSignal(this, &MultiPollingService::awaitedStartSettled, longest);
  co_await std::move(settled);
  // Stops later unreachable reports for this organization from raising awaitedStartSettled again.
  // The start itself goes on in the background if it has not ended.
  disconnect(watch);
}

QCoro::Task<> MultiPollingService::addConnection(qint64 organizationId, QString baseUrl) {
  auto self = shared_from_this();
  // Only organizations with credentials come here: signed in (again).
  signedOut_.remove(organizationId);
  // Lifts the block set by closeConnection or closeAll, so ensureConnection may repair this
  // organization again.
  closed_.remove(organizationId);
  const qsizetype index = indexOf(organizationId);
  if (index >= 0) {
    const auto existing = entries_[index].connection;
    // An active connection is kept, and one still connecting is waited for, so overlapping calls
    // do not register a second one. The index is not used after that wait, because the list may
    // have changed.
    if (existing->isActive()) co_return;
    if (existing->isConnecting()) {
      co_await existing->waitWhileConnecting();
      co_return;
    }
  }
  Entry entry{organizationId, nullptr, {}};
  entry.connection = makeConnection(organizationId, baseUrl, entry.forwarding);
  // A copy of its own, since `entry` is moved into the list below and that list may change during
  // start().
  const auto connection = entry.connection;
  // Nothing has suspended since indexOf, so the index still holds. Replacing in place keeps the
  // organization's position in connections().
  if (index >= 0) {
    entry.connection->resumeAfter(entries_[index].connection->newestMessageId());
    // The replaced connection is inactive: it is silenced and stopped in the background.
    Entry old = std::exchange(entries_[index], std::move(entry));
    // Cut before stop(), so nothing the old connection emits while stopping can be taken for news
    // of the new one. The stop is spawned so that it does not delay the start.
    for (const auto& forward : old.forwarding) disconnect(forward);
    spawn(old.connection->stop(), "MultiPollingService replaced connection");
  } else {
    entries_.append(std::move(entry));
  }
  // Started only once it is listed, so another call for this organization finds it instead of
  // making its own.
  co_await connection->start();
}

QCoro::Task<> MultiPollingService::ensureConnection(qint64 organizationId, QString baseUrl) {
  auto self = shared_from_this();
  // Closed for a sign-out or a removal: its credentials are about to go, and nothing
  // asks its server with them again until it is signed in anew.
  if (closed_.contains(organizationId)) co_return;
  const auto existing = connection(organizationId);
  if (!existing) {
    co_await addConnection(organizationId, baseUrl);
    co_return;
  }
  // Its state is judged only after any registration under way has ended.
  co_await existing->waitWhileConnecting();
  // Stopped by hand (the connections page): its own stop is under way, so it is only replaced.
  const bool stopped = existing->isStopped();
  if (!stopped) {
    // A running loop retries its own queue and registers anew only when the server lost it;
    // a refused sign-in is not tried again until the user signs in.
    if (existing->isRunning() || existing->isSignedOut()) co_return;
    // A probe that succeeds keeps the connection; otherwise the replacement below follows.
    if (co_await existing->checkConnection()) co_return;
  }
  // Saved before the removal, because addConnection then finds no old entry to ask and
  // makeConnection reads this map. The larger id wins: with 120 recorded and 150 on the
  // connection, the new one resumes after 150.
  newestMessageIds_.insert(organizationId, std::max(newestMessageIds_.value(organizationId), existing->newestMessageId()));
  // Another call may have replaced it meanwhile; that one is left alone.
  if (removeIfCurrent(organizationId, existing) && !stopped) co_await existing->stop();
  // closeConnection may have run during the waits above. Going on would clear its mark in
  // addConnection and bring the connection back.
  if (closed_.contains(organizationId)) co_return;
  co_await addConnection(organizationId, existing->baseUrl());
}

QCoro::Task<> MultiPollingService::ensureAllConnections() {
  auto self = shared_from_this();
  const auto organizations = co_await authorizedOrganizations();
  std::vector<QCoro::Task<>> runs;
  for (const auto& organization : organizations) runs.push_back(ensureConnection(organization.id, organization.baseUrl));
  co_await awaitAll(std::move(runs));
}

void MultiPollingService::repollAll() {
  // A copy of the list, so a slot that adds or removes connections during repoll() does not
  // disturb the loop.
  const auto all = connections();
  for (const auto& connection : all) connection->repoll();
}

QCoro::Task<> MultiPollingService::closeConnection(qint64 organizationId) {
  auto self = shared_from_this();
  // Forgets the resume point and marks the organization closed before any suspension, so an
  // ensureConnection that is waiting sees the mark when it resumes.
  newestMessageIds_.remove(organizationId);
  closed_.insert(organizationId);
  const auto existing = connection(organizationId);
  if (!existing) co_return;
  // Unlisted before the stop is awaited, so connection() no longer returns it. `existing` keeps it
  // alive until stop() ends, and its signals are still forwarded.
  removeIfCurrent(organizationId, existing);
  co_await existing->stop();
}

QCoro::Task<> MultiPollingService::deleteConnection(qint64 organizationId) {
  auto self = shared_from_this();
  // Sets no closed mark: a later ensureConnection finds the stopped entry and replaces it.
  if (const auto existing = connection(organizationId)) co_await existing->stop();
}

QCoro::Task<> MultiPollingService::closeAll() {
  auto self = shared_from_this();
  // Empties the list in one step, so connections added during the stops are not touched; `all`
  // keeps the old ones alive until they have stopped.
  const QList<Entry> all = std::exchange(entries_, {});
  std::vector<QCoro::Task<>> stops;
  for (const auto& entry : all) {
    newestMessageIds_.remove(entry.organizationId);
    // Marked as in closeConnection, so a repair under way does not reopen what is being closed.
    closed_.insert(entry.organizationId);
    stops.push_back(entry.connection->stop());
  }
  co_await awaitAll(std::move(stops));
}
