// The credential store: key scheme, scope list, serialised updates, and the real
// Secret Service.

#include "services/token_storage/in_memory_token_storage.h"
#include "services/token_storage/secure_token_storage.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTimer>

using testing_support::await;

namespace {

QStringList scopesOf(SecureTokenStorage& storage) { return await(storage.scopes()); }

// The two spellings part ways here: the entry key is built from the trimmed scope, while the scope
// list keeps the text as it was passed, trailing blank included.
TEST(SecureTokenStorageTest, FilesEachCredentialUnderItsKindAndTheTrimmedScope) {
  InMemoryTokenStorage storage;
  const QString scope = QStringLiteral("https://chat.example.com/\u00e9 ");
  await(storage.saveToken(scope, "iago@example.com", "key:with:colons"));
  await(storage.saveSessionIdCookie(scope, "s1"));
  await(storage.saveCsrfTokenCookie(scope, "c1"));

  // "https://chat.example.com/é" in URL-safe Base64 without padding.
  const QString key = QStringLiteral("aHR0cHM6Ly9jaGF0LmV4YW1wbGUuY29tL8Op");
  // The token value is the email and the key joined by a colon. The key has colons of its own, so
  // only the first colon of the value divides the two parts.
  EXPECT_EQ(storage.entries(), (QHash<QString, QString>{
                                   {"auth_token::" + key, "iago@example.com:key:with:colons"},
                                   {"session_id::" + key, "s1"},
                                   {"csrftoken::" + key, "c1"},
                                   {"token_storage_scopes", "[\"https://chat.example.com/\u00e9 \"]"},
                               }));
  // Neither lookup spells the scope as it was saved: one lacks the trailing blank, the other has
  // two leading ones. Both trim to the same text and so reach the same Base64 key.
  EXPECT_EQ(await(storage.getToken("https://chat.example.com/\u00e9")), "iago@example.com:key:with:colons");
  EXPECT_EQ(await(storage.getSessionId("  https://chat.example.com/\u00e9")), "s1");
  EXPECT_EQ(await(storage.getCsrftoken(scope)), "c1");
  EXPECT_EQ(await(storage.getToken("https://other.example.com")), std::nullopt);
}

TEST(SecureTokenStorageTest, ListsAScopeWhileItHoldsANonEmptyEntry) {
  const QString a = QStringLiteral("https://a.test");
  const QString b = QStringLiteral("https://b.test");

  InMemoryTokenStorage storage;
  // An empty value is still a stored entry, so the save puts the scope on the list even though the
  // entry would not keep it there later.
  await(storage.saveSessionIdCookie(a, ""));
  EXPECT_EQ(scopesOf(storage), QStringList{a}) << "an empty value registers the scope";
  // Deleting a credential that was never saved still re-examines the scope. Nothing non-empty is
  // left under it, so it leaves the list.
  await(storage.deleteCsrfToken(a));
  EXPECT_EQ(scopesOf(storage), QStringList{}) << "absent token and empty session id: unlisted";

  await(storage.saveToken(a, "e", "k"));
  await(storage.saveSessionIdCookie(a, "s"));
  await(storage.saveToken(b, "e", "k"));
  // Saving a second token for a listed scope must neither append it again nor move it behind b.
  await(storage.saveToken(a, "e", "k2"));
  EXPECT_EQ(scopesOf(storage), (QStringList{a, b})) << "first-registered order, no repeats";
  await(storage.deleteToken(a));
  EXPECT_EQ(scopesOf(storage), (QStringList{a, b})) << "the session id remains";
  await(storage.deleteSessionId(a + "  "));
  EXPECT_EQ(scopesOf(storage), QStringList{b}) << "a spelling with blanks shares the entries";
  EXPECT_EQ(await(storage.getToken(a)), std::nullopt);
}

TEST(SecureTokenStorageTest, ADamagedScopeListReadsAsEmptyAndIsReplaced) {
  for (const QString damaged : {"{\"a\":1}", "[1,2]", "not json", ""}) {
    // Each case gets its own store, damaged before the storage above it exists, so the list is
    // read from the store and not from something remembered.
    auto memory = std::make_shared<InMemorySecureStore>();
    await(memory->write("token_storage_scopes", damaged));
    SecureTokenStorage storage(memory);
    EXPECT_EQ(scopesOf(storage), QStringList{}) << damaged.toStdString();
    await(storage.saveToken("https://a.test", "e", "k"));
    EXPECT_EQ(memory->entries().value("token_storage_scopes"), "[\"https://a.test\"]") << damaged.toStdString();
  }
}

// Every operation waits a little, so overlapping updates interleave.
class SlowSecureStore : public InMemorySecureStore {
 public:
  // Counts the calls that reach the store, raised before the wait; the test below uses it to tell
  // a cached answer from a stored one.
  int reads = 0;
  // The key is taken by value because the coroutine suspends before using it; a reference could
  // outlive the caller's string.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ++reads;
    QTimer timer;
    timer.start(5);
    co_await timer;
    co_return co_await InMemorySecureStore::read(key);
  }
  // The value lands only after the wait. Two list updates that ran side by side would both read
  // the old list, and the later write would drop the scope added by the earlier one.
  QCoro::Task<> write(QString key, QString value) override {
    QTimer timer;
    timer.start(5);
    co_await timer;
    co_await InMemorySecureStore::write(key, value);
  }
  QCoro::Task<> remove(QString key) override {
    QTimer timer;
    timer.start(5);
    co_await timer;
    co_await InMemorySecureStore::remove(key);
  }
};

TEST(SecureTokenStorageTest, OverlappingUpdatesLoseNoScope) {
  auto slow = std::make_shared<SlowSecureStore>();
  SecureTokenStorage storage(slow);
  QStringList scopes;
  for (int i = 0; i < 6; ++i) scopes << QStringLiteral("https://org%1.test").arg(i);
  // The closure is a named local on purpose: the coroutine reaches its captures through it, so it
  // has to live until the await below has finished.
  auto all = [&]() -> QCoro::Task<> {
    // A QCoro task starts running when it is created, so all twelve saves, two for each of the six
    // scopes, are under way before the first one is awaited.
    std::vector<QCoro::Task<>> running;
    for (const auto& scope : scopes) running.push_back(storage.saveToken(scope, "e", "k"));
    for (const auto& scope : scopes) running.push_back(storage.saveSessionIdCookie(scope, "s"));
    for (auto& task : running) co_await std::move(task);
  };
  await(all());
  // The order also matters: the token saves register the scopes from org0 to org5, and the session
  // saves that follow find them listed already.
  EXPECT_EQ(scopesOf(storage), scopes);

  // The sign-out deletes the three credentials of one scope at once.
  await(storage.saveCsrfTokenCookie(scopes[0], "c"));
  // All three deletions start before any is awaited. Whichever update comes last must see that no
  // credential remains, or org0 would stay listed.
  auto signOut = [&]() -> QCoro::Task<> {
    auto token = storage.deleteToken(scopes[0]);
    auto session = storage.deleteSessionId(scopes[0]);
    auto csrf = storage.deleteCsrfToken(scopes[0]);
    co_await std::move(token);
    co_await std::move(session);
    co_await std::move(csrf);
  };
  await(signOut());
  EXPECT_EQ(scopesOf(storage), scopes.mid(1));

  // Values are cached after a write: reading them again asks the store nothing.
  const int readsBefore = slow->reads;
  EXPECT_EQ(await(storage.getToken(scopes[1])), "e:k");
  EXPECT_EQ(slow->reads, readsBefore);
}

// The interface pointer is checked before use because it is null without a bus connection. An
// unregistered service makes the keychain test skip instead of fail.
bool keyringServiceRunning() {
  auto bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// The labels of the Secret Service items filed under `key` by the client.
QStringList secretLabels(const QString& key) {
  using Attributes = QMap<QString, QString>;
  // Qt D-Bus can marshal this map type only once it is registered, so this comes before the search
  // message is built.
  qDBusRegisterMetaType<Attributes>();
  const QString service = QStringLiteral("org.freedesktop.secrets");
  QDBusMessage search = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
  // Both attributes have to match, which keeps items of other programs out of the result.
  search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), QStringLiteral("Tavrel")}});
  const QDBusMessage found = QDBusConnection::sessionBus().call(search);
  QStringList labels;
  // An error reply carries no item list, so it yields no labels and the caller's comparison fails
  // instead of the argument access below.
  if (found.type() != QDBusMessage::ReplyMessage) return labels;
  // The reply holds two lists, unlocked items first and locked ones second; only the unlocked ones
  // are read here.
  for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0))) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label");
    const QDBusMessage answer = QDBusConnection::sessionBus().call(get);
    if (answer.type() == QDBusMessage::ReplyMessage)
      labels << qdbus_cast<QDBusVariant>(answer.arguments().at(0)).variant().toString();
  }
  return labels;
}

TEST(SecureTokenStorageKeychainTest, KeepsCredentialsInTheSecretService) {
  if (!keyringServiceRunning()) GTEST_SKIP() << "no Secret Service on the session bus";
  // A random host keeps this run apart from earlier runs and from real entries in the same
  // keyring. The scope list is shared with those, so it is checked with contains and not for
  // equality.
  const QString scope = QStringLiteral("https://%1.keychain.test").arg(QUuid::createUuid().toString(QUuid::Id128));
  {
    SecureTokenStorage storage;
    await(storage.saveToken(scope, "iago@example.com", "secret-key"));
    await(storage.saveSessionIdCookie(scope, ""));
  }
  // A new instance has no cache: the values come from the store.
  SecureTokenStorage fresh;
  EXPECT_EQ(await(fresh.getToken(scope)), "iago@example.com:secret-key");
  // The empty cookie must come back as a present, empty value, distinct from the absent CSRF token
  // checked next.
  EXPECT_EQ(await(fresh.getSessionId(scope)), QString(""));
  EXPECT_EQ(await(fresh.getCsrftoken(scope)), std::nullopt);
  EXPECT_TRUE(await(fresh.scopes()).contains(scope));

  // A keyring manager tells the entries apart by their labels.
  const QString host = QUrl(scope).host();
  // Comparing with a one-element list also checks that the save left exactly one item under this
  // key.
  EXPECT_EQ(secretLabels(SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, scope)),
            QStringList{QStringLiteral("Tavrel \u2014 %1 \u2014 API key").arg(host)});
  EXPECT_EQ(secretLabels(SecureTokenStorage::entryKey(SecureTokenStorage::kSessionIdKind, scope)),
            QStringList{QStringLiteral("Tavrel \u2014 %1 \u2014 session cookie").arg(host)});
  EXPECT_EQ(secretLabels(SecureTokenStorage::kScopesKey),
            QStringList{QStringLiteral("Tavrel \u2014 list of signed-in organizations")});

  // This also cleans the real keyring. With the token gone only the empty session cookie remains,
  // which does not keep the scope listed, but its entry still has to be deleted.
  await(fresh.deleteToken(scope));
  await(fresh.deleteSessionId(scope));
  // Another new instance, so the deletions are confirmed by the store and not by what the previous
  // one remembers.
  SecureTokenStorage after;
  EXPECT_EQ(await(after.getToken(scope)), std::nullopt);
  EXPECT_FALSE(await(after.scopes()).contains(scope));
}

}  // namespace
