/*
 * Builds event connections and the polling service from the app's own classes and replaces only
 * the log, the token store and the back-off clock. A test first stores an organization and its
 * key, then builds a connection with the returned id and the same address, and attaches a Recorder
 * before starting it. Whatever one Harness builds shares its database, tokens and clock, so a test
 * can change a key, lengthen a wait or read a stored organization while a connection runs.
 */
#pragma once

// The parts an event connection is built from, over a real organizations
// database in a temporary folder and an in-memory token store, plus
// recorders of what connections emit.

#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/organizations/datasources/organizations_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/organizations/repositories_impl/organizations_repository_impl.h"
#include "data/real_time_events/repositories_impl/real_time_events_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/real_time_events/usecases/real_time_events_use_cases.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/backoff_clock.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/per_organization_dio_factory.h"
#include "services/real_time/real_time_connection.h"
#include "services/real_time/real_time_connection_factory.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"

#include <QList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace real_time_testing {

class NullLogSink : public HttpLogSink {
 public:
  void log(const HttpLogEntry&) override {}
};

// Records every back-off asked for and waits only a few milliseconds instead.
class RecordingClock : public BackoffClock {
 public:
  // Without jitter the recorded delays are exact, so a test can compare them with a list such as
  // 1000, 2000, 4000.
  int jitterMilliseconds() override { return 0; }
  std::chrono::milliseconds realWait(std::chrono::milliseconds delay) override {
    waits.append(delay.count());
    return wait;
  }
  // Delays in milliseconds, in the order asked for; connections built from one harness append to
  // the same list.
  QList<qint64> waits;
  // A test raises this, to 300 ms for example, when it needs time to act during a back-off.
  std::chrono::milliseconds wait{5};
};

struct Harness {
  // The order of these members matters: each initializer uses members declared above it, and
  // destruction runs backwards, so the harness drops its hold on the database before the folder is
  // removed.
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app_database.sqlite"));
  std::shared_ptr<OrganizationsRepository> organizations = std::make_shared<OrganizationsRepositoryImpl>(
      std::make_shared<OrganizationsLocalDataSource>(std::make_shared<OrganizationsDao>(db)),
      std::make_shared<OrganizationsDataSource>());
  // The factory below holds this same store, so a key saved here by a test reaches the clients it
  // builds.
  std::shared_ptr<InMemoryTokenStorage> tokens = std::make_shared<InMemoryTokenStorage>();
  std::shared_ptr<RealTimeConnectionFactoryImpl> factory = std::make_shared<RealTimeConnectionFactoryImpl>(
      tokens, std::make_shared<PerOrganizationDioFactory>(), RealTimeModule::realTimeRepositoryFactory(),
      std::make_shared<NullLogSink>());
  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();

  // Stores the organization and, unless empty, the API key of the user.
  qint64 addOrganization(const QString& baseUrl, const testing_support::DemoUser& user = {}) {
    const auto organization =
        testing_support::await(AddOrganizationUseCase(organizations).call(OrganizationRequestEntity{"Org", "", baseUrl, {}}));
    // The key is filed under the address exactly as given, so connection() needs the same string.
    if (!user.apiKey.isEmpty()) testing_support::await(tokens->saveToken(baseUrl, user.email, user.apiKey));
    return organization.id;
  }

  OrganizationEntity organization(qint64 id) {
    return testing_support::await(GetOrganizationByIdUseCase(organizations).call(id));
  }

  std::shared_ptr<RealTimeConnection> connection(qint64 organizationId, const QString& baseUrl) {
    // The id and the address are not checked against each other; the caller passes a matching
    // pair. The three update use cases write to the harness database, where organization() reads
    // the result.
    auto connection = std::make_shared<RealTimeConnection>(
        organizationId, baseUrl, factory->createRegisterQueueUseCase(baseUrl),
        factory->createGetEventsByQueueIdUseCase(baseUrl), factory->createDeleteQueueUseCase(baseUrl),
        std::make_shared<UpdateOrganizationEmojiServerUrlUseCase>(organizations),
        std::make_shared<UpdateOrganizationMeetingUrlUseCase>(organizations),
        std::make_shared<UpdateStreamSettingsUseCase>(organizations));
    // Set before the connection is handed out, so that no back-off runs on real time.
    connection->setBackoffClock(clock);
    return connection;
  }

  std::shared_ptr<MultiPollingService> service() {
    // Unlike a single connection, the service gets no id or address, but a use case that reads the
    // stored organizations.
    auto service = std::make_shared<MultiPollingService>(
        std::make_shared<GetAllOrganizationsUseCase>(organizations), std::make_shared<GetTokenUseCase>(tokens),
        std::make_shared<GetCsrftokenUseCase>(tokens), std::make_shared<GetSessionIdUseCase>(tokens), factory,
        std::make_shared<UpdateOrganizationEmojiServerUrlUseCase>(organizations),
        std::make_shared<UpdateOrganizationMeetingUrlUseCase>(organizations),
        std::make_shared<UpdateStreamSettingsUseCase>(organizations));
    service->setBackoffClock(clock);
    return service;
  }
};

// Everything a connection or the service emits, in order. Events are kept as "kind:id".
struct Recorder {
  QList<ConnectionEntity> reports;
  QStringList events;
  QList<std::shared_ptr<const EventEntity>> all;

  // Takes any source that has these signals, here a connection or the service. The connections
  // have no context object, so they last until the source is destroyed: the recorder must not be
  // gone while the source can still emit. Listening twice to one source records everything twice.
  template <class Source>
  void listen(Source* source) {
    QObject::connect(source, &Source::connectionStatusStream, [this](ConnectionEntity r) { reports.append(r); });
    add<TypingEventEntity>(source, &Source::typingEventsStream, "typing");
    add<MessageEventEntity>(source, &Source::messageEventsStream, "message");
    add<UpdateMessageFlagsEventEntity>(source, &Source::messageFlagsEventsStream, "flags");
    add<ReactionEventEntity>(source, &Source::reactionEventsStream, "reaction");
    add<PresenceEventEntity>(source, &Source::presenceEventsStream, "presence");
    add<DeleteMessageEventEntity>(source, &Source::deleteMessageEventsStream, "delete");
    add<UpdateMessageEventEntity>(source, &Source::updateMessageEventsStream, "update");
    add<SubscriptionEventEntity>(source, &Source::subscriptionEventsStream, "subscription");
    add<UserTopicEventEntity>(source, &Source::userTopicEventsStream, "user_topic");
  }

  // Repeated statuses are kept, so a second report of connecting with a new reason adds a second
  // entry.
  QList<ConnectionStatus> statuses() const {
    QList<ConnectionStatus> out;
    for (const auto& r : reports) out.append(r.status);
    return out;
  }

  // The message ids of the message events, in arrival order.
  QList<qint64> messageIds() const {
    QList<qint64> ids;
    for (const auto& e : all) {
      // Other kinds fail the cast and are skipped: message 5, a typing event and message 7 give 5,
      // 7.
      if (auto m = std::dynamic_pointer_cast<const MessageEventEntity>(e)) ids.append(m->message.id);
    }
    return ids;
  }

 private:
  // T is named by the caller, since it cannot be deduced from the signal; it fixes the event type
  // the lambda accepts.
  template <class T, class Source, class Signal>
  void add(Source* source, Signal signal, const char* kind) {
    QObject::connect(source, signal, [this, kind](std::shared_ptr<const T> event) {
      // Both lists grow together, so the kind at an index belongs to the event at the same index
      // in all, which also keeps that event alive after the signal returns.
      events.append(QString::fromLatin1(kind));
      all.append(event);
    });
  }
};

}  // namespace real_time_testing
