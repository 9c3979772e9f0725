// A damaged database set aside at start takes the keys of the organizations it held
// out of the keyring (the real Secret Service); entries of other programs stay.

#include "core/dependency_injection/container.h"
#include "services/token_storage/secure_store.h"
#include "services/token_storage/secure_token_storage.h"
#include "startup/startup.h"

#include "support/await.h"
#include "support/test_core_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Asks only whether the service's name has an owner on the bus now, so a Secret Service that could
// be started on demand but is not yet running counts as absent. A failed D-Bus reply gives false
// as well.
bool orphanTestHasSecretService() {
  auto bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

class OrphanKeysCoreModule : public testing_support::TestCoreModule {
 public:
  OrphanKeysCoreModule(QString folder, QString service) : TestCoreModule(std::move(folder)), service_(std::move(service)) {}
  // A new store on each call; what they share is the keyring itself, reached under the one service
  // name.
  std::shared_ptr<SecureStore> secureStore() override { return std::make_shared<KeychainSecureStore>(service_); }

 private:
  QString service_;
};

// A fresh UUID on each call, so two calls give two separate services and runs cannot meet each
// other's entries.
QString orphanTestService() {
  return QStringLiteral("Tavrel test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

}  // namespace

TEST(StartupKeyring, KeysOfOrganizationsLostWithADamagedDatabaseLeaveTheKeyring) {
  if (!orphanTestHasSecretService()) GTEST_SKIP() << "no Secret Service on the session bus";
  const QString service = orphanTestService();
  const QString lost = QStringLiteral("https://lost.tavrel.test");
  const QString lostToo = QStringLiteral("https://cookies.tavrel.test");
  {
    // What the earlier database's organizations left in the keyring.
    SecureTokenStorage earlier(std::make_shared<KeychainSecureStore>(service));
    await(earlier.saveToken(lost, QStringLiteral("iago@tavrel.test"), QStringLiteral("k3y")));
    await(earlier.saveSessionIdCookie(lostToo, QStringLiteral("s1d")));
    await(earlier.saveCsrfTokenCookie(lostToo, QStringLiteral("csrf")));
  }
  // Another program's entry, under a key of the same spelling.
  KeychainSecureStore otherProgram(orphanTestService());
  // The same key under a different service name: a clean-up that matched by key alone would take
  // this entry too.
  const QString sameKey = SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, lost);
  await(otherProgram.write(sameKey, QStringLiteral("theirs")));

  QTemporaryDir folder;
  {
    QFile damaged(folder.filePath("app_database.sqlite"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' lack the header every SQLite file begins with, so this cannot be read as a
    // database. The scope closes the file, which flushes it before the start opens it.
    damaged.write(QByteArray(8192, 'x'));
  }
  await(ensureDependenciesInitialized(std::make_shared<OrphanKeysCoreModule>(folder.path(), service)), 30s);

  // Read afresh each time, without any cache of the program's.
  const auto keyringEmpty = [&] {
    SecureTokenStorage fresh(std::make_shared<KeychainSecureStore>(service));
    return await(fresh.scopes()).isEmpty() && !await(fresh.getToken(lost)) && !await(fresh.getSessionId(lostToo)) &&
           !await(fresh.getCsrftoken(lostToo));
  };
  // Polled, because the removal need not be over when ensureDependenciesInitialized finishes.
  EXPECT_TRUE(waitUntil(keyringEmpty, 15s));
  EXPECT_EQ(await(otherProgram.read(sameKey)), std::optional<QString>(QStringLiteral("theirs")));
  // The keyring outlives this process, so the test takes its own entry back.
  await(otherProgram.remove(sameKey));
  // The container is shared by the whole process; it is reset while the temporary folder still
  // exists.
  Container::instance().reset();
}
