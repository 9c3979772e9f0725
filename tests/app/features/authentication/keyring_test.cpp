// A keyring that is missing or locked at start is no sign-out: the organization
// stays signed in with its key kept, the home says why it waits, and the check runs
// again when the keyring appears or on Retry. Against a real Secret Service
// (gnome-keyring) on a D-Bus session bus of the test's own.

#include "auth_fixture.h"

#include "services/token_storage/secure_store.h"
#include "services/token_storage/secure_token_storage.h"
#include "support/await.h"
#include "support/private_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using auth_testing::AuthParts;
using auth_testing::SavedCurrentOrganization;
using testing_support::await;
using testing_support::PrivateSession;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kService = QStringLiteral("Tavrel keyring test");
const QByteArray kPassword = "keyring-test";

PrivateSession::Options keyringSessionOptions() {
  PrivateSession::Options options;
  options.keyringPassword = kPassword;
  return options;
}

// Whether the process's session bus, the one the client uses, has a Secret Service.
bool clientSeesSecrets() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value(); }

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
  PrivateSession keyring(keyringSessionOptions());
  ASSERT_FALSE(keyring.address().isEmpty()) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8());
  if (clientSeesSecrets()) GTEST_SKIP() << "the session bus was taken before this test";
  SavedCurrentOrganization saved;

  // An organization signed in earlier: its key is in the keyring.
  const QString baseUrl = QStringLiteral("https://keyring.example.org");
  ASSERT_TRUE(keyring.startKeyring());
  ASSERT_TRUE(keyring.storeSecret(kService, SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, baseUrl), "iago@x:key"));
  keyring.stopKeyring();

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
  ASSERT_TRUE(keyring.startKeyring());
  EXPECT_TRUE(waitUntil([&] { return !cubit->state().keyringLocked; }, 10s));
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_TRUE(cubit->errorMessage().isEmpty());

  // Locked, and the unlock prompt dismissed (there is no screen for it): the key reads
  // as unreadable, not as missing.
  ASSERT_TRUE(keyring.lockKeyring());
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
  ASSERT_TRUE(keyring.unlockKeyring());
  restarted->retryKeyring();
  EXPECT_TRUE(waitUntil([&] { return !restarted->state().keyringLocked && !restarted->state().isPending; }, 10s));
  EXPECT_TRUE(restarted->state().isAuthorized);
  EXPECT_EQ(await(store.read(key)), "iago@x:key");
}

// A locked keyring asks at most once per start and once per Retry, also a Retry made
// while a check that runs by itself is out; the checks that run by themselves read
// without asking, the banner stays while they run, and an unlock made elsewhere is
// taken up without a Retry.
TEST(KeyringTest, ALockedKeyringAsksOncePerStartAndPerRetry) {
  PrivateSession keyring(keyringSessionOptions());
  ASSERT_FALSE(keyring.address().isEmpty()) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8());
  if (clientSeesSecrets()) GTEST_SKIP() << "the session bus was taken before this test";
  SavedCurrentOrganization saved;
  const QString baseUrl = QStringLiteral("https://prompts.example.org");
  const QString key = SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, baseUrl);
  ASSERT_TRUE(keyring.startKeyring());
  ASSERT_TRUE(keyring.storeSecret(kService, key, "iago@x:key"));
  ASSERT_TRUE(keyring.lockKeyring());
  PromptCounter counter(keyring.address());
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
      {"Retry while a check that runs by itself is out",
       [&] {
         cubit->recheckKeyring();
         cubit->retryKeyring();
         EXPECT_TRUE(waitUntil([&] { return counter.prompts() == 3; }, 30s));
       },
       3},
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
  ASSERT_TRUE(keyring.unlockKeyring());
  EXPECT_TRUE(waitUntil([&] { return !cubit->state().keyringLocked; }, 10s));
  EXPECT_TRUE(cubit->state().isAuthorized);
  for (qsizetype i = beforeUnlock; i < shown.size(); ++i) {
    EXPECT_TRUE(shown.at(i).isAuthorized) << "a sign-in form for a key that exists";
  }
  EXPECT_EQ(counter.prompts(), 3);
}
