// A keyring that is missing or locked at start is no sign-out: the organization
// stays signed in with its key kept, the home says why it waits, and the check runs
// again when the keyring appears or on Retry. Against a real Secret Service
// (gnome-keyring) on a D-Bus session bus of the test's own.

#include "auth_fixture.h"

#include "services/token_storage/secure_store.h"
#include "services/token_storage/secure_token_storage.h"
#include "support/await.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using auth_testing::AuthParts;
using auth_testing::SavedCurrentOrganization;
using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kService = QStringLiteral("Tavrel keyring test");
const QByteArray kPassword = "keyring-test";

// A session bus and a keyring daemon of the test's own, so that locking and
// stopping the keyring touches no other test.
class PrivateKeyring {
 public:
  PrivateKeyring() {
    QDir(folder.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
    // No service files: nothing starts a keyring (or its prompt) on demand.
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return;
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                              QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted() || !waitUntil([&] { return bus.canReadLine(); }, 10s)) return;
    address = QString::fromUtf8(bus.readLine()).trimmed();
  }
  ~PrivateKeyring() {
    stopDaemon();
    bus.terminate();
    bus.waitForFinished();
  }

  bool startDaemon() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    daemon.setProcessEnvironment(env);
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted()) return false;
    daemon.write(kPassword);
    daemon.closeWriteChannel();
    return waitUntil([] { return registered(); }, 10s);
  }
  void stopDaemon() {
    if (daemon.state() == QProcess::NotRunning) return;
    daemon.terminate();
    daemon.waitForFinished();
    waitUntil([] { return !registered(); }, 5s);
  }
  // Files a value as the client does, from a program of its own.
  bool store(const QString& key, const QString& value) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=test"),
                                               QStringLiteral("user"), key, QStringLiteral("server"), kService,
                                               QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!tool.waitForStarted()) return false;
    tool.write(value.toUtf8());
    tool.closeWriteChannel();
    return tool.waitForFinished() && tool.exitCode() == 0;
  }

  static bool registered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value();
  }
  static QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage request =
        QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"), interface, method);
    request.setArguments(arguments);
    return QDBusConnection::sessionBus().call(request);
  }
  static QDBusObjectPath defaultCollection() {
    const QDBusMessage answer =
        call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return answer.arguments().value(0).value<QDBusObjectPath>();
  }
  // Locks the keyring as the desktop does after a while.
  static bool lock() {
    const QDBusMessage answer = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                     {QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()})});
    return answer.type() == QDBusMessage::ReplyMessage;
  }
  // Unlocks it with its password, as the user does in the desktop's prompt.
  static bool unlock() {
    const QDBusMessage session = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                                      {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage) return false;
    QDBusArgument secret;
    secret.beginStructure();
    secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << kPassword
           << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage answer = call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                     QStringLiteral("UnlockWithMasterPassword"),
                                     {QVariant::fromValue(defaultCollection()), QVariant::fromValue(secret)});
    return answer.type() == QDBusMessage::ReplyMessage;
  }

  QTemporaryDir folder;
  QProcess bus;
  QProcess daemon;
  QString address;
};

// Counts, on the private bus, the calls that put an unlock dialog on a desktop.
class PromptCounter {
 public:
  explicit PromptCounter(const QString& address) {
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), address,
                   QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'"),
                   QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'")});
    // A monitor gives up its names once it monitors.
    ready = monitor.waitForStarted() && waitUntil([&] { return read().contains("member=NameLost"); }, 10s);
  }
  ~PromptCounter() {
    monitor.terminate();
    monitor.waitForFinished();
  }
  int unlocks() { return int(read().count("member=Unlock")); }
  int prompts() { return int(read().count("member=Prompt")); }

  bool ready = false;

 private:
  const QByteArray& read() {
    seen += monitor.readAllStandardOutput();
    return seen;
  }
  QProcess monitor;
  QByteArray seen;
};

}  // namespace

TEST(KeyringTest, AMissingThenLockedKeyringKeepsTheKeyAndTheOrganizationSignedIn) {
  // The bus is the process's own from its first use on: the test needs a process of its own.
  PrivateKeyring keyring;
  ASSERT_FALSE(keyring.address.isEmpty()) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
  if (PrivateKeyring::registered()) GTEST_SKIP() << "the session bus was taken before this test";
  SavedCurrentOrganization saved;

  // An organization signed in earlier: its key is in the keyring.
  const QString baseUrl = QStringLiteral("https://keyring.example.org");
  ASSERT_TRUE(keyring.startDaemon());
  ASSERT_TRUE(keyring.store(SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, baseUrl), "iago@x:key"));
  keyring.stopDaemon();

  const auto tokens = std::make_shared<SecureTokenStorage>(std::make_shared<KeychainSecureStore>(kService));
  AuthParts parts(tokens);
  OrganizationRequestEntity request;
  request.name = QStringLiteral("Keyring");
  request.baseUrl = baseUrl;
  const OrganizationEntity organization = await(AddOrganizationUseCase(parts.organizations).call(request));
  parts.preferences->setInt(QStringLiteral("selectedOrganizationId"), organization.id);
  const auto cubit = parts.cubit();

  // Missing at start: no sign-in form, and the reason.
  await(cubit->checkToken());
  EXPECT_TRUE(cubit->state().keyringLocked);
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isPending);
  EXPECT_EQ(cubit->errorMessage(), "Keyring locked — unlock to continue");

  // The keyring appears: the check runs again by itself.
  ASSERT_TRUE(keyring.startDaemon());
  EXPECT_TRUE(waitUntil([&] { return !cubit->state().keyringLocked; }, 10s));
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_TRUE(cubit->errorMessage().isEmpty());

  // Locked, and the unlock prompt dismissed (there is no screen for it): the key reads
  // as unreadable, not as missing.
  ASSERT_TRUE(PrivateKeyring::lock());
  KeychainSecureStore store(kService);
  const QString key = SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, baseUrl);
  EXPECT_THROW(await(store.read(key), 30s), SecureStoreException);
  // A start while it is locked.
  AuthParts again(std::make_shared<SecureTokenStorage>(std::make_shared<KeychainSecureStore>(kService)), parts.dir.path());
  const auto restarted = again.cubit();
  await(restarted->checkToken(), 30s);
  EXPECT_TRUE(restarted->state().keyringLocked);
  EXPECT_TRUE(restarted->state().isAuthorized) << "a sign-in form for a key that exists";
  // Retry while still locked changes nothing.
  restarted->retryKeyring();
  QTest::qWait(500);
  EXPECT_TRUE(waitUntil([&] { return !restarted->state().isPending; }, 30s));
  EXPECT_TRUE(restarted->state().keyringLocked);

  // Unlocked, then Retry: signed in with the key that was kept.
  ASSERT_TRUE(PrivateKeyring::unlock());
  restarted->retryKeyring();
  EXPECT_TRUE(waitUntil([&] { return !restarted->state().keyringLocked && !restarted->state().isPending; }, 10s));
  EXPECT_TRUE(restarted->state().isAuthorized);
  EXPECT_EQ(await(store.read(key)), "iago@x:key");
}

// A locked keyring asks at most once per start and once per Retry; the checks that
// run by themselves read without asking, the banner stays while they run, and an
// unlock made elsewhere is taken up without a Retry.
TEST(KeyringTest, ALockedKeyringAsksOncePerStartAndPerRetry) {
  PrivateKeyring keyring;
  ASSERT_FALSE(keyring.address.isEmpty()) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
  if (PrivateKeyring::registered()) GTEST_SKIP() << "the session bus was taken before this test";
  SavedCurrentOrganization saved;
  const QString baseUrl = QStringLiteral("https://prompts.example.org");
  const QString key = SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, baseUrl);
  ASSERT_TRUE(keyring.startDaemon());
  ASSERT_TRUE(keyring.store(key, "iago@x:key"));
  ASSERT_TRUE(PrivateKeyring::lock());
  PromptCounter counter(keyring.address);
  ASSERT_TRUE(counter.ready) << "no dbus-monitor";

  AuthParts parts(std::make_shared<SecureTokenStorage>(std::make_shared<KeychainSecureStore>(kService)));
  OrganizationRequestEntity request;
  request.name = QStringLiteral("Prompts");
  request.baseUrl = baseUrl;
  const OrganizationEntity organization = await(AddOrganizationUseCase(parts.organizations).call(request));
  parts.preferences->setInt(QStringLiteral("selectedOrganizationId"), organization.id);
  const auto cubit = parts.cubit();
  // Every state the views were shown from the start's check on.
  QList<AuthState> shown;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, cubit.get(), [&] { shown.append(cubit->state()); });
  const auto steady = [&] {
    for (const AuthState& s : std::as_const(shown)) {
      if (!s.keyringLocked || s.isPending || !s.errorMessage) return false;
    }
    return true;
  };
  // Several reads of the locked key, as the start's requests make them.
  const auto readsFail = [&](int count) {
    KeychainSecureStore store(kService);
    for (int i = 0; i < count; ++i) {
      try {
        await(store.read(key), 30s);
        return false;
      } catch (const SecureStoreException&) {
      }
    }
    return true;
  };

  struct Phase {
    const char* what;
    std::function<void()> act;
    int prompts;
  };
  const QList<Phase> phases{
      {"locked at start: the check and the start's other reads",
       [&] {
         await(cubit->checkToken(), 30s);
         EXPECT_TRUE(readsFail(3));
         shown.clear();
       },
       1},
      {"checks that run by themselves",
       [&] {
         for (int i = 0; i < 3; ++i) {
           cubit->recheckKeyring();
           await(cubit->checkToken(), 30s);
           EXPECT_TRUE(readsFail(1));
         }
       },
       1},
      {"Retry, the prompt dismissed",
       [&] {
         const qsizetype before = shown.size();
         cubit->retryKeyring();
         EXPECT_TRUE(waitUntil([&] { return shown.size() > before && counter.prompts() == 2; }, 30s));
         EXPECT_TRUE(readsFail(2));
       },
       2},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    phase.act();
    EXPECT_TRUE(waitUntil([&] { return counter.prompts() >= phase.prompts; }, 10s));
    EXPECT_EQ(counter.prompts(), phase.prompts);
    EXPECT_EQ(counter.unlocks(), phase.prompts);
    EXPECT_TRUE(cubit->state().keyringLocked);
    EXPECT_TRUE(cubit->state().isAuthorized) << "a sign-in form for a key that exists";
    EXPECT_TRUE(steady()) << "the banner went while the keyring stayed locked";
  }

  // Unlocked elsewhere: taken up by itself, without asking. The Retry's read may
  // still be out and end after the unlock: either way no sign-in form is shown.
  const qsizetype beforeUnlock = shown.size();
  ASSERT_TRUE(PrivateKeyring::unlock());
  EXPECT_TRUE(waitUntil([&] { return !cubit->state().keyringLocked; }, 10s));
  EXPECT_TRUE(cubit->state().isAuthorized);
  for (qsizetype i = beforeUnlock; i < shown.size(); ++i) {
    EXPECT_TRUE(shown.at(i).isAuthorized) << "a sign-in form for a key that exists";
  }
  EXPECT_EQ(counter.prompts(), 2);
}
