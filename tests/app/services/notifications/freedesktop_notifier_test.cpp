/*
 * Runs FreedesktopNotifier against a fake notification service on a private D-Bus daemon. The
 * fixture starts the daemon and opens two connections: one carries the fake service, the other is
 * given to the notifier, so calls and signals really cross the bus. A test normally calls
 * registerServer, awaits initialize and then shows, taps or cancels, while the fake records what
 * arrives. The notifier's own ids and those handed out by the service differ, and much of what is
 * checked is the mapping between them. Without a dbus-daemon the tests are skipped.
 */
#include "services/notifications/freedesktop_notifier.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kNotifierService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifierPath = QStringLiteral("/org/freedesktop/Notifications");

// The arguments of one Notify call. The fields keep the order of that call, because Notify fills
// them by position.
struct NotifierCall {
  QString appName;
  uint replacesId = 0;
  QString appIcon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expireTimeout = 0;
};

}  // namespace

// A small notification service that records what it is asked.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // What GetCapabilities answers; a test changes it before it initializes a notifier.
  QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
  QList<NotifierCall> notifies;
  QList<uint> closed;
  // Starts at 100, far from the small ids the tests pass to show, so that mixing up the two kinds
  // would be noticed.
  uint nextId = 100;

 public Q_SLOTS:
  // The slots are exported under their C++ names, so these must be spelled like the D-Bus methods.
  QStringList GetCapabilities() { return capabilities; }

  // The parameter types make up the D-Bus signature, so changing one would make the service refuse
  // the notifier's calls.
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout) {
    notifies.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    // A replaced notification keeps its id; a new one gets the next number, starting with 100.
    return replaces_id != 0 ? replaces_id : nextId++;
  }

  void CloseNotification(uint id) { closed.append(id); }

  // Qt sends the return value first and then the non-const references, so the reply holds name,
  // vendor, version and protocol version in that order.
  QString GetServerInformation(QString& vendor, QString& version, QString& protocol_version) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    protocol_version = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }
};

namespace {

// A D-Bus daemon of the test's own, listening on a socket in a temp folder.
class FreedesktopNotifierTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion leaves this function early, so TearDown has to cope with
  // connections that were not made.
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(dir_.isValid());
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    // The daemon reads the file next, so its content must be on disk by now.
    file.close();
    // Without forking, the daemon stays the process that TearDown can kill. It prints its address
    // to standard output, where the loop below waits for a whole line.
    daemon_.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--config-file=") + config});
    ASSERT_TRUE(daemon_.waitForStarted());
    while (!daemon_.canReadLine()) {
      ASSERT_TRUE(daemon_.waitForReadyRead(5000)) << daemon_.readAllStandardError().constData();
    }
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Qt keeps connections by name for the whole process and would hand back an old one for a
    // known name. The counter gives each test its own pair, such as service-1 and client-1.
    static int round = 0;
    ++round;
    serviceName_ = QStringLiteral("service-%1").arg(round);
    clientName_ = QStringLiteral("client-%1").arg(round);
    service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, serviceName_));
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, clientName_));
    ASSERT_TRUE(service_->isConnected()) << service_->lastError().message().toStdString();
    ASSERT_TRUE(client_->isConnected());
    address_ = address;
  }

  void TearDown() override {
    // Empty when SetUp ended early. Otherwise the connection objects are released before their
    // names are disconnected, and the daemon is stopped last so that the bus is still there for
    // it.
    if (service_) {
      service_->unregisterObject(kNotifierPath);
      service_.reset();
      client_.reset();
      QDBusConnection::disconnectFromBus(serviceName_);
      QDBusConnection::disconnectFromBus(clientName_);
    }
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished();
    }
  }

  void registerServer() {
    // The object comes before the name: whoever sees the service on the bus can call it at once.
    ASSERT_TRUE(service_->registerObject(kNotifierPath, &server_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService(kNotifierService));
  }

  // The sender is a parameter, so a test can send the same signal from a connection that is not
  // the service.
  void emitSignal(QDBusConnection& from, const QString& name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createSignal(kNotifierPath, kNotifierService, name);
    signal.setArguments(args);
    ASSERT_TRUE(from.send(signal));
  }

  // Takes the service's id, such as 100, not the one passed to show. fromValue keeps it an
  // unsigned number, the type the signal carries.
  void tap(uint serverId, const QString& action = QStringLiteral("default")) {
    emitSignal(*service_, QStringLiteral("ActionInvoked"), {QVariant::fromValue(serverId), action});
  }

  // Returns once everything the service sent before has reached the client.
  void roundTrip() {
    // The reply follows the signals sent earlier on the same connection, since the bus keeps the
    // order of one sender's messages. The call must not block: the fake service answers from this
    // same thread, so the event loop has to run meanwhile.
    QDBusMessage ping =
        QDBusMessage::createMethodCall(kNotifierService, kNotifierPath, kNotifierService, QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(client_->asyncCall(ping));
    bool done = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_, serviceName_, clientName_;
  std::unique_ptr<QDBusConnection> service_, client_;
  FakeNotificationServer server_;
};

// One notification is sent to a plain service and to one with actions and markup. What the service
// cannot do must be left out.
TEST_F(FreedesktopNotifierTest, NotifyArgumentsFollowTheServerCapabilities) {
  registerServer();
  struct Row {
    QStringList capabilities;
    QStringList actions;
    QString body;
  };
  // Without "actions" no button is sent. With "body-markup" the body would be read as markup, so
  // its special characters are escaped; otherwise they are sent unchanged.
  const Row rows[] = {
      {{QStringLiteral("body")}, {}, QStringLiteral("a <b> & c")},
      {{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")},
       {QStringLiteral("default"), QStringLiteral("Open")},
       QStringLiteral("a &lt;b&gt; &amp; c")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capabilities.join(QLatin1Char(',')).toStdString());
    server_.capabilities = row.capabilities;
    server_.notifies.clear();
    // A new notifier for each row, initialized after the capabilities were set.
    FreedesktopNotifier notifier(*client_);
    await(notifier.initialize(NotificationInitSettings{}, [](const QString&) {}));
    DesktopNotification notification{7, QStringLiteral("Team <dev> & ops"), QStringLiteral("a <b> & c"),
                                      QStringLiteral("{}")};
    await(notifier.show(notification));

    ASSERT_EQ(server_.notifies.size(), 1);
    const NotifierCall& call = server_.notifies.front();
    EXPECT_EQ(call.appName, QStringLiteral("Tavrel"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, QStringLiteral("com.korvane.Tavrel"));
    // Unlike the body, the summary is not escaped in either row.
    EXPECT_EQ(call.summary, QStringLiteral("Team <dev> & ops"));
    EXPECT_EQ(call.body, row.body);
    EXPECT_EQ(call.actions, row.actions);
    const QVariant urgency = call.hints.value(QStringLiteral("urgency"));
    // The protocol wants a single byte here. The value check below would also accept an int, so
    // the type is checked on its own.
    EXPECT_EQ(urgency.metaType().id(), QMetaType::UChar);
    EXPECT_EQ(urgency.toInt(), 1);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.korvane.Tavrel"));
    // -1 leaves it to the service when the notification disappears.
    EXPECT_EQ(call.expireTimeout, -1);
  }
}

TEST_F(FreedesktopNotifierTest, ReplacesRoutesTapsAndWithdraws) {
  registerServer();
  FreedesktopNotifier notifier(*client_);
  QStringList taps;
  await(notifier.initialize(NotificationInitSettings{}, [&](const QString& payload) { taps << payload; }));

  // The three shows give id 1 the service's 100 and id 2 its 101; the third replaces 100 and gets
  // the same id back.
  await(notifier.show({1, QStringLiteral("general"), QStringLiteral("New message"), QStringLiteral("p1")}));
  await(notifier.show({2, QStringLiteral("Ann"), QStringLiteral("New message"), QStringLiteral("p2")}));
  await(notifier.show({1, QStringLiteral("general"), QStringLiteral("New message"), QStringLiteral("p1b")}));
  ASSERT_EQ(server_.notifies.size(), 3);
  EXPECT_EQ(server_.notifies[0].replacesId, 0u);
  EXPECT_EQ(server_.notifies[1].replacesId, 0u);
  EXPECT_EQ(server_.notifies[2].replacesId, 100u);  // the first one, shown again

  // Ignored: a peer that is not the service, an id we never showed, another action.
  QDBusConnection intruder = QDBusConnection::connectToBus(address_, clientName_ + QStringLiteral("-x"));
  emitSignal(intruder, QStringLiteral("ActionInvoked"), {QVariant::fromValue(101u), QStringLiteral("default")});
  intruder.interface()->registeredServiceNames();  // round trip: the bus has routed the signal
  // The taps to be ignored go out before the valid one. Once "p2" has arrived they have been
  // delivered too, so the list of exactly two payloads shows that they had no effect.
  tap(999);
  tap(101, QStringLiteral("reply"));
  tap(101);
  ASSERT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
  // Gives "p1b": showing an id again also replaces the payload its tap returns.
  tap(100);
  ASSERT_TRUE(waitUntil([&] { return taps.size() == 2; }));
  EXPECT_EQ(taps, (QStringList{QStringLiteral("p2"), QStringLiteral("p1b")}));
  QDBusConnection::disconnectFromBus(clientName_ + QStringLiteral("-x"));

  // Called with the notifier's id 1; the service must be asked to close its own id, 100.
  notifier.cancel(1);
  ASSERT_TRUE(waitUntil([&] { return !server_.closed.isEmpty(); }));
  EXPECT_EQ(server_.closed, QList<uint>{100u});
  // Neither call may reach the service. The last check of this test shows it: closed still holds
  // 100 alone.
  notifier.cancel(1);  // already withdrawn
  notifier.cancel(42);  // never shown

  // Closed by the service: forgotten, so the next show is a new one and old taps are dead.
  emitSignal(*service_, QStringLiteral("NotificationClosed"), {QVariant::fromValue(101u), QVariant::fromValue(2u)});
  tap(101);
  // Makes sure the closing has reached the notifier. Otherwise the next show could still try to
  // replace 101.
  roundTrip();
  await(notifier.show({2, QStringLiteral("Ann"), QStringLiteral("New message"), QStringLiteral("p2b")}));
  EXPECT_EQ(server_.notifies.back().replacesId, 0u);
  // nextId has already moved on after the last Notify, so the newest id is one less, here 102.
  const uint reopened = server_.nextId - 1;
  tap(reopened);
  ASSERT_TRUE(waitUntil([&] { return taps.size() == 3; }));
  // Had the tap on the closed notification counted, the third payload would be "p2".
  EXPECT_EQ(taps.back(), QStringLiteral("p2b"));
  EXPECT_EQ(server_.closed, QList<uint>{100u});
}

// The cancel comes before the service's answer, when the notifier has no service id to close yet.
// It must remember the withdrawal and close 100 once the answer is in.
TEST_F(FreedesktopNotifierTest, CancelWhileShowingWithdrawsTheNotification) {
  registerServer();
  FreedesktopNotifier notifier(*client_);
  await(notifier.initialize(NotificationInitSettings{}, [](const QString&) {}));
  // The result is kept and awaited later, so the cancel falls between the request and its answer.
  auto showing = notifier.show({5, QStringLiteral("general"), QStringLiteral("New message"), QStringLiteral("p")});
  notifier.cancel(5);
  await(std::move(showing));
  ASSERT_TRUE(waitUntil([&] { return !server_.closed.isEmpty(); }));
  EXPECT_EQ(server_.closed, QList<uint>{100u});
}

// A second show of an id waits for the service's answer to the first, so it
// replaces that one; withdrawn while it waits, it never reaches the service.
TEST_F(FreedesktopNotifierTest, ShowsOfOneIdGoOneAtATime) {
  registerServer();
  FreedesktopNotifier notifier(*client_);
  await(notifier.initialize(NotificationInitSettings{}, [](const QString&) {}));

  auto first = notifier.show({1, QStringLiteral("general"), QStringLiteral("2 new messages"), QStringLiteral("p1")});
  // Started before the first was answered. Sent at once, it would carry 0 as the id to replace and
  // leave two notifications on screen.
  auto second = notifier.show({1, QStringLiteral("general"), QStringLiteral("3 new messages"), QStringLiteral("p2")});
  await(std::move(first));
  await(std::move(second));
  ASSERT_EQ(server_.notifies.size(), 2);
  EXPECT_EQ(server_.notifies[0].replacesId, 0u);
  EXPECT_EQ(server_.notifies[1].replacesId, 100u);
  EXPECT_EQ(server_.notifies[1].body, QStringLiteral("3 new messages"));

  // The first show of id 2 is sent and gets 101, while the second is still waiting when the cancel
  // comes. So three calls arrive in all, not four, and 101 is closed. Both results still complete,
  // so awaiting the dropped one does not hang.
  auto shown = notifier.show({2, QStringLiteral("Ann"), QStringLiteral("New message"), QStringLiteral("p3")});
  auto waiting = notifier.show({2, QStringLiteral("Ann"), QStringLiteral("2 new messages"), QStringLiteral("p4")});
  notifier.cancel(2);
  await(std::move(shown));
  await(std::move(waiting));
  ASSERT_TRUE(waitUntil([&] { return !server_.closed.isEmpty(); }));
  EXPECT_EQ(server_.notifies.size(), 3);
  EXPECT_EQ(server_.closed, QList<uint>{101u});
}

// Nobody owns the service name yet, so initialize fails with an exception.
TEST_F(FreedesktopNotifierTest, WithoutAServiceInitializeFailsAndShowDoesNothing) {
  FreedesktopNotifier notifier(*client_);
  EXPECT_THROW(await(notifier.initialize(NotificationInitSettings{}, [](const QString&) {})), std::runtime_error);

  registerServer();  // too late: the notifier stays inert
  // Completes without an error although nothing is sent, so callers need no check of their own
  // after a failed initialize.
  await(notifier.show({1, QStringLiteral("general"), QStringLiteral("New message"), QStringLiteral("p")}));
  notifier.cancel(1);
  EXPECT_TRUE(server_.notifies.isEmpty());
  EXPECT_TRUE(server_.closed.isEmpty());
}

}  // namespace

#include "freedesktop_notifier_test.moc"
