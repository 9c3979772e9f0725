// A burst of messages through the desktop notifier into a notification service
// on the session bus.

#include "../../services/real_time/real_time_harness.h"
#include "notification_fakes.h"

#include "core/preferences/preference_store.h"
#include "data/messages/dto/message_dto.h"
#include "features/notifications/notifications_cubit.h"
#include "services/notifications/freedesktop_notifier.h"
#include "services/notifications/local_notifications_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace notification_testing;
using namespace real_time_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kServiceConnection = QStringLiteral("tavrel-test-notification-service");

constexpr qint64 kIago = 8;  // iago on the development server
constexpr qint64 kOthello = 10;

struct NotifyCall {
  QString appName;
  uint replacesId = 0;
  QString summary;
  QString body;
  QVariantMap hints;
  uint answer = 0;
};

MessageEntity othelloMessage(qint64 id, qint64 streamId, const QString& channel, const QString& topic) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>hello</p>"},
                                  {"sender_id", kOthello}, {"sender_full_name", "Othello"},
                                  {"display_recipient", channel}, {"type", "stream"}, {"stream_id", streamId},
                                  {"subject", topic}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                                  {"recipient_id", 50 + streamId}}))
      .toEntity();
}

}  // namespace

// The notification service: records each Notify and answers with the id it
// replaced, else a new one. While `hold` is set the answers wait for release().
class RecordingNotificationService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit RecordingNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {}

  QList<NotifyCall> notifies;
  QList<uint> closed;
  bool hold = false;

  void release() {
    for (const QDBusMessage& call : std::exchange(held_, {})) {
      bus_.send(call.createReply(QVariant::fromValue(answers_.takeFirst())));
    }
  }

 public Q_SLOTS:
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

  uint Notify(const QString& app_name, uint replaces_id, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    const uint id = replaces_id != 0 ? replaces_id : nextId_++;
    notifies.append({app_name, replaces_id, summary, body, hints, id});
    if (hold) {
      setDelayedReply(true);
      held_.append(message());
      answers_.append(id);
    }
    return id;
  }

  void CloseNotification(uint id) { closed.append(id); }

 private:
  QDBusConnection bus_;
  uint nextId_ = 1;
  QList<QDBusMessage> held_;
  QList<uint> answers_;
};

namespace {

class NotificationsOnTheSessionBus : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the tests run in a D-Bus session";
    // The service has a connection of its own, so its calls cross the bus.
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceConnection));
    ASSERT_TRUE(bus_->isConnected());
    server_ = std::make_unique<RecordingNotificationService>(*bus_);
    ASSERT_TRUE(bus_->registerObject(kPath, server_.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_->registerService(kNotificationsService)) << bus_->lastError().message().toStdString();

    savedSelection_ = AppConstants::selectedOrganizationId;
    selected_ = harness_.addOrganization(server().baseUrl(), server().user());
    service_ = harness_.service();
    await(service_->addConnection(selected_, server().baseUrl()));
    ASSERT_TRUE(service_->connection(selected_)->isActive());
    AppConstants::selectedOrganizationId = selected_;

    notifier_ = std::make_shared<FreedesktopNotifier>(QDBusConnection::sessionBus());
    await(notifier_->initialize(NotificationInitSettings{}, [](const QString&) {}));
    auto messenger = std::make_shared<FakeMessengerCubit>(service_);
    auto preferences = std::make_shared<PreferenceStore>(folder_.filePath("preferences.ini"));
    auto local = std::make_shared<LocalNotificationsService>(notifier_, messenger, nullptr, nullptr, preferences,
                                                             std::make_shared<ManualWindow>());
    UserEntity me;
    me.userId = kIago;
    profile_->setUser(me);
    cubit_ = std::make_unique<NotificationsCubit>(service_, profile_, messenger, preferences, local,
                                                  std::make_unique<RecordingAudioPlayer>(&played_));
    cubit_->setGatherWindow(std::chrono::milliseconds(0));
  }

  void TearDown() override {
    if (cubit_) cubit_->close();
    cubit_.reset();
    notifier_.reset();
    if (service_) await(service_->closeConnection(selected_));
    AppConstants::selectedOrganizationId = savedSelection_;
    if (bus_) {
      bus_->unregisterService(kNotificationsService);
      bus_->unregisterObject(kPath);
      bus_.reset();
      QDBusConnection::disconnectFromBus(kServiceConnection);
    }
    DevServerTest::TearDown();
  }

  void deliver(const MessageEntity& message, bool readElsewhere = false) {
    auto event = std::make_shared<MessageEventEntity>(message.id, EventType::message, message,
                                                      readElsewhere ? QStringList{"read"} : QStringList());
    event->organizationId = selected_;
    Q_EMIT service_->messageEventsStream(event);
  }

  QTemporaryDir folder_;
  Harness harness_;
  std::optional<qint64> savedSelection_;
  qint64 selected_ = 0;
  std::shared_ptr<MultiPollingService> service_;
  std::shared_ptr<FakeProfileCubit> profile_ = std::make_shared<FakeProfileCubit>();
  std::shared_ptr<FreedesktopNotifier> notifier_;
  std::unique_ptr<NotificationsCubit> cubit_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<RecordingNotificationService> server_;
  QStringList played_;
};

// Thirty messages in three conversations make one Notify for each conversation
// with unread ones, counting them, and one sound; a later message of a
// conversation replaces its notification by the service's id, even when the
// service has not yet answered for the first one; nothing for messages read elsewhere.
TEST_F(NotificationsOnTheSessionBus, ABurstGivesOneNotifyPerConversationAndLaterOnesReplaceIt) {
  server_->hold = true;
  for (qint64 i = 0; i < 30; ++i) {
    const qint64 id = 3000 + i;
    switch (i % 3) {
      case 0:  // every fourth of them read on another device
        deliver(othelloMessage(id, 1, "general", "lunch"), i % 4 == 0);
        break;
      case 1:
        deliver(othelloMessage(id, 2, "engineering", "deploy"));
        break;
      default:  // all read on another device
        deliver(othelloMessage(id, 1, "general", "standup"), true);
    }
  }
  ASSERT_TRUE(waitUntil([&] { return server_->notifies.size() == 2; }));
  EXPECT_EQ(played_.size(), 1);
  // The first lunch message was read elsewhere, so deploy's comes first.
  const NotifyCall deploy = server_->notifies[0];
  const NotifyCall lunch = server_->notifies[1];
  EXPECT_EQ(lunch.appName, "Tavrel");
  EXPECT_EQ(lunch.replacesId, 0u);
  EXPECT_EQ(lunch.summary, "general");
  EXPECT_EQ(lunch.body, "7 new messages");  // ten, less 3000, 3012 and 3024
  EXPECT_EQ(lunch.hints.value("desktop-entry").toString(), "com.korvane.Tavrel");
  EXPECT_EQ(deploy.replacesId, 0u);
  EXPECT_EQ(deploy.summary, "engineering");
  EXPECT_EQ(deploy.body, "10 new messages");
  EXPECT_NE(lunch.answer, deploy.answer);

  // One more of lunch and one of a new conversation while the service still holds its answers:
  // the new one goes at once, lunch's waits to name the id it replaces.
  deliver(othelloMessage(3100, 1, "general", "lunch"));
  deliver(othelloMessage(3101, 3, "design", "mockups"));
  ASSERT_TRUE(waitUntil([&] { return server_->notifies.size() >= 3; }));
  EXPECT_EQ(server_->notifies[2].summary, "design");
  EXPECT_EQ(server_->notifies[2].replacesId, 0u);
  server_->hold = false;
  server_->release();
  ASSERT_TRUE(waitUntil([&] { return server_->notifies.size() == 4; }));
  EXPECT_EQ(server_->notifies[3].summary, "general");
  EXPECT_EQ(server_->notifies[3].replacesId, lunch.answer);
  EXPECT_EQ(server_->notifies[3].body, "8 new messages");

  // Once answered, a later one replaces too.
  deliver(othelloMessage(3102, 2, "engineering", "deploy"));
  ASSERT_TRUE(waitUntil([&] { return server_->notifies.size() == 5; }));
  EXPECT_EQ(server_->notifies[4].replacesId, deploy.answer);
  EXPECT_EQ(server_->notifies[4].body, "11 new messages");
  EXPECT_TRUE(server_->closed.isEmpty());
}

}  // namespace

#include "notifications_dbus_test.moc"
