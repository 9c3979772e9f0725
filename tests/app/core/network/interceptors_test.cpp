// The main client's interceptors: what each adds, the same-origin rule, one
// organization per request, the 401 sign-out and the logger's redaction.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/enums/message_flag.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/base_url_interceptor.h"
#include "core/network/interceptors/csrf_cookie_interceptor.h"
#include "core/network/interceptors/enum_interceptor.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/network/interceptors/organization_scope.h"
#include "core/network/interceptors/session_id_interceptor.h"
#include "core/network/interceptors/token_interceptor.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/authentication/auth_cubit.h"
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "../../features/authentication/auth_fixture.h"
#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTimer>

using testing_support::await;
using testing_support::DevServer;
using testing_support::DevServerTest;

namespace {

// Sets AppConstants::baseUrl for one test.
class SelectedOrganization {
 public:
  // The base URL is shared by the whole process. Restoring it in the destructor keeps a test that
  // fails or throws from leaving its organization to the next one.
  explicit SelectedOrganization(const QString& baseUrl) : saved_(AppConstants::baseUrl) { AppConstants::baseUrl = baseUrl; }
  ~SelectedOrganization() { AppConstants::baseUrl = saved_; }

 private:
  QString saved_;
};

// Runs only the onRequest hooks, in list order and without any network, each receiving what the
// one before returned. The first exception ends the chain. Both arguments are taken by value, so
// they live in the coroutine frame across suspensions.
QCoro::Task<RequestOptions> runChain(QList<std::shared_ptr<Interceptor>> chain, RequestOptions options) {
  for (const auto& interceptor : chain) options = co_await interceptor->onRequest(std::move(options));
  co_return options;
}

// Each case stores some credentials, sends one request through the four interceptors and compares
// the resulting URL and headers. The last three cases differ from the organization in just host,
// port or scheme, and each difference alone is enough to withhold every credential.
TEST(InterceptorsTest, AddTheOrganizationsCredentialsOnlyToItsOrigin) {
  const QString org = QStringLiteral("http://org.test:8080");
  const QByteArray basic = "Basic " + QByteArray("iago@org.test:key").toBase64();
  // An empty string means that this credential is not stored at all.
  struct Stored {
    QString token, sessionId, csrf;
  };
  struct Case {
    const char* name;
    Stored stored;
    QString baseUrl;
    QString path;
    // Set for URLs the caller has completed: the base URL handling then leaves the address alone,
    // while credentials are still added if the origin is the organization's.
    bool skipBaseUrl;
    QByteArray callerCookie;
    QString url;
    QByteArray authorization, cookie, csrfHeader, referer;
  };
  const Stored all{"iago@org.test:key", "s1", "c1"};
  const Case cases[] = {
      {"nothing stored", {}, "", "/drafts", false, "", org + "/api/v1/drafts", "", "django_language=ru", "", ""},
      {"token", {"iago@org.test:key", "", ""}, "", "/drafts", false, "", org + "/api/v1/drafts", basic, "django_language=ru", "", ""},
      {"session id: web root", {"", "s1", ""}, "", "/drafts", false, "", org + "/json/drafts", "",
       "django_language=ru; __Host-sessionid=s1", "", ""},
      {"session id, caller's full URL", {"", "s1", ""}, "", org + "/user_uploads/1/a.png", true, "",
       org + "/user_uploads/1/a.png", "", "django_language=ru; __Host-sessionid=s1", "", ""},
      {"extension API keeps its root", all, org + "/tavrel/v1/", "folders/", false, "", org + "/tavrel/v1/folders/", basic,
       "django_language=ru; __Host-sessionid=s1; __Host-csrftoken=c1", "c1", org.toUtf8()},
      {"csrf", {"", "", "c1"}, "", "/drafts", false, "", org + "/api/v1/drafts", "",
       "django_language=ru; __Host-csrftoken=c1", "c1", org.toUtf8()},
      {"caller's cookies normalised", all, "", "/drafts", false, " a=1;; a=1 ; django_language=ru;b=2 ",
       org + "/json/drafts", basic, "a=1; django_language=ru; b=2; __Host-sessionid=s1; __Host-csrftoken=c1", "c1", org.toUtf8()},
      {"other host", all, "", "https://cdn.other.test/a.png", true, "", "https://cdn.other.test/a.png", "", "", "", ""},
      {"other port", all, "", "http://org.test:8081/a.png", true, "", "http://org.test:8081/a.png", "", "", "", ""},
      {"other scheme", all, "", "https://org.test:8080/a.png", true, "", "https://org.test:8080/a.png", "", "", "", ""},
  };
  // The trailing spaces are deliberate. Credentials are saved under the bare URL and the expected
  // Referer has no spaces, so the interceptors have to trim the selected URL before using it.
  SelectedOrganization selected(org + "  ");
  for (const auto& c : cases) {
    auto storage = std::make_shared<InMemoryTokenStorage>();
    if (!c.stored.token.isEmpty()) await(storage->saveToken(org, c.stored.token.section(':', 0, 0), c.stored.token.section(':', 1)));
    if (!c.stored.sessionId.isEmpty()) await(storage->saveSessionIdCookie(org, c.stored.sessionId));
    if (!c.stored.csrf.isEmpty()) await(storage->saveCsrfTokenCookie(org, c.stored.csrf));

    RequestOptions options;
    // The placeholder stands for "no base chosen" and is replaced by the organization's REST or
    // web root. A base the caller did choose, such as the one ending in /tavrel/v1/, is kept even
    // when a session id is stored.
    options.baseUrl = c.baseUrl.isEmpty() ? DioFactory::kPlaceholderBaseUrl : c.baseUrl;
    options.path = c.path;
    if (c.skipBaseUrl) options.extra.insert(kSkipBaseUrlInterceptor, true);
    if (!c.callerCookie.isEmpty()) options.headers.set("Cookie", c.callerCookie);
    // Order matters: the address must be complete before the later interceptors can compare its
    // origin with the organization's. The expected cookies also list the session id before the
    // CSRF token, as the chain does.
    const auto sent = await(runChain({std::make_shared<BaseUrlInterceptor>(), std::make_shared<TokenInterceptor>(storage),
                                      std::make_shared<SessionIdInterceptor>(storage),
                                      std::make_shared<CsrfCookieInterceptor>(storage)},
                                     options));
    EXPECT_EQ(sent.uri().toString(), c.url) << c.name;
    EXPECT_EQ(sent.headers.value("Authorization"), c.authorization) << c.name;
    // The special Accept value goes together with the Authorization header and is absent without
    // it.
    EXPECT_EQ(sent.headers.value("Accept"), c.authorization.isEmpty() ? QByteArray() : TokenInterceptor::kAccept) << c.name;
    // In the normalising case " a=1;; a=1 ; django_language=ru;b=2 " loses its empty part, its
    // repeated a=1 and its stray spaces, and the language is not added a second time. The stored
    // cookies follow the caller's.
    EXPECT_EQ(sent.headers.value("Cookie"), c.cookie) << c.name;
    EXPECT_EQ(sent.headers.value("X-CSRFToken"), c.csrfHeader) << c.name;
    EXPECT_EQ(sent.headers.value("Referer"), c.referer) << c.name;
  }
}

TEST(InterceptorsTest, TokenWithoutColonAddsNoAuthorization) {
  SelectedOrganization selected("http://org.test");
  auto memory = std::make_shared<InMemorySecureStore>();
  // Written straight into the underlying store, because saveToken takes e-mail and key separately
  // and so would not produce an entry without a colon.
  await(memory->write(SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, "http://org.test"), "no-colon"));
  auto storage = std::make_shared<SecureTokenStorage>(memory);
  RequestOptions options;
  // A full URL on the organization's own origin, so that the missing header is due to the
  // malformed token and not to the same-origin rule.
  options.path = "http://org.test/x";
  const auto sent = await(runChain({std::make_shared<TokenInterceptor>(storage)}, options));
  EXPECT_FALSE(sent.headers.contains("Authorization"));
}

// A store whose every operation fails.
class BrokenSecureStore : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    // The co_return after each throw makes the function a coroutine, so the failure surfaces where
    // the task is awaited, as with a store that really works asynchronously.
    throw SecureStoreException("locked");
    co_return std::nullopt;
  }
  QCoro::Task<> write(QString, QString) override {
    throw SecureStoreException("locked");
    co_return;
  }
  QCoro::Task<> remove(QString) override {
    throw SecureStoreException("locked");
    co_return;
  }
};

// A keyring that cannot be read stops the request: nothing goes out without the
// credentials, so no 401 can sign out and delete the key.
TEST(InterceptorsTest, ALockedKeyringStopsTheRequest) {
  SelectedOrganization selected("http://org.test");
  auto storage = std::make_shared<SecureTokenStorage>(std::make_shared<BrokenSecureStore>());
  RequestOptions options;
  options.path = "/drafts";
  try {
    // The chain has to turn the store's SecureStoreException into an HttpException: any other type
    // would escape the catch below and fail the test.
    await(runChain({std::make_shared<BaseUrlInterceptor>(), std::make_shared<TokenInterceptor>(storage),
                    std::make_shared<SessionIdInterceptor>(storage), std::make_shared<CsrfCookieInterceptor>(storage)},
                   options));
    ADD_FAILURE() << "the request went on";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.message(), "Keyring locked — unlock to continue");
    // Status 0 keeps this failure distinct from a 401, the status that leads to a sign-out.
    EXPECT_EQ(error.statusCode(), 0);
  }
}

TEST(InterceptorsTest, WithoutASelectedOrganizationTheMainClientSendsNothing) {
  // A base URL of nothing but white space counts as no organization.
  SelectedOrganization selected(" ");
  auto client = DioFactory::build("", std::make_shared<InMemoryTokenStorage>());
  // An empty base URL is replaced by the placeholder when the client is built, so the client
  // exists before an organization is chosen and the request fails only when it is made.
  EXPECT_EQ(client->options().baseUrl, DioFactory::kPlaceholderBaseUrl);
  try {
    await(client->get("/users/me"));
    ADD_FAILURE() << "no failure";
  } catch (const HttpException& error) {
    // The kind is badResponse although no answer came; status 0 and the message tell the two
    // situations apart.
    EXPECT_EQ(error.kind(), HttpException::Kind::badResponse);
    EXPECT_EQ(error.message(), "Base URL is not set. Navigate to PasteBaseUrl first.");
    EXPECT_EQ(error.statusCode(), 0);
  }
}

TEST(InterceptorsTest, EnumerationsInTheQueryGoByName) {
  // The names have to be registered before the chain runs, as the interceptor itself is built
  // without any table.
  EnumInterceptor::registerNames(messageFlagTable());
  RequestOptions options;
  options.baseUrl = "http://org.test";
  options.path = "/messages/flags";
  options.queryParameters = {{"flag", QVariant::fromValue(MessageFlag::starred)}, {"n", 3}};
  options.body = RequestBody::fromForm({{"flag", QVariant::fromValue(MessageFlag::starred)}});
  const auto sent = await(runChain({std::make_shared<EnumInterceptor>()}, options));
  EXPECT_EQ(sent.uri().toString(), "http://org.test/messages/flags?flag=starred&n=3");
  // Only the query is rewritten. The form field still holds the enumeration value in its original
  // type after the chain.
  EXPECT_EQ(sent.body.form.first().second.metaType(), QMetaType::fromType<MessageFlag>());
}

// A 401 from one of these paths means refused sign-in data, not a lapsed session. The cases fix
// that letter case is ignored, that relative paths and full URLs are treated alike, and that
// "/accounts/login" without the subdomain part is not exempt.
TEST(InterceptorsTest, SignInPathsAreExemptFromTheSignOut) {
  const std::pair<QString, bool> cases[] = {
      {"/fetch_api_key", true},
      {"http://org.test/json/FETCH_API_KEY", true},
      {"/server_settings", true},
      {"http://org.test/Accounts/Login/subdomain/abc", true},
      {"/accounts/login", false},
      {"/users/me", false},
  };
  for (const auto& [path, exempt] : cases) {
    RequestOptions options;
    options.baseUrl = "http://org.test/api/v1";
    options.path = path;
    EXPECT_EQ(TokenInterceptor::isExemptPath(options), exempt) << path.toStdString();
  }
}

// Records every entry.
class CapturingSink : public HttpLogSink {
 public:
  QList<HttpLogEntry> entries;
  void log(const HttpLogEntry& entry) override { entries.append(entry); }

  // Flattens the entries into one text for searching. Each URL appears both encoded and decoded,
  // so a secret containing escaped characters is found in either form.
  QString everything() const {
    QString text;
    for (const auto& e : entries) {
      text += e.method + ' ' + e.uri.toString(QUrl::FullyEncoded) + ' ' + e.uri.toString() + ' ' + e.body + ' ' +
              QString::fromUtf8(encodeJson(e.json)) + ' ' + e.message;
      for (const auto& [name, value] : e.headers) text += ' ' + QString::fromUtf8(name + ": " + value);
      text += '\n';
    }
    return text;
  }

 private:
  static QByteArray encodeJson(const QJsonValue& value) {
    // toJson() indents by default and puts a space after the colon; the search for "result":
    // "success" in the log test depends on that format.
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson();
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson();
    // A string is returned as it is. Numbers, booleans and an undefined value give empty text, so
    // they cannot be found by searching the log.
    return value.toString().toUtf8();
  }
};

class MainClientTest : public DevServerTest {
 protected:
  // The server must be running before its URL can be selected. Storage and sink are shared with
  // the client, so a test can change credentials between requests and read what was logged.
  void SetUp() override {
    DevServerTest::SetUp();
    selected = std::make_unique<SelectedOrganization>(server().baseUrl());
    storage = std::make_shared<InMemoryTokenStorage>();
    sink = std::make_shared<CapturingSink>();
    client = DioFactory::build(server().baseUrl(), storage, sink);
  }
  void TearDown() override {
    // The sign-out handler is shared by the process and may capture a test's local variables by
    // reference, so the earlier handler has to be back before another test runs.
    TokenInterceptor::setSignOut(previousSignOut);
    selected.reset();
    DevServerTest::TearDown();
  }

  // Takes the server as an argument because some tests run two. With no request recorded it
  // returns an empty object, and comparisons against it fail cleanly.
  QJsonObject lastRequest(DevServer& on) const {
    const auto requests = on.requests();
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject();
  }

  std::unique_ptr<SelectedOrganization> selected;
  std::shared_ptr<InMemoryTokenStorage> storage;
  std::shared_ptr<CapturingSink> sink;
  std::shared_ptr<HttpClient> client;
  // Initialised when the fixture is constructed, which is before a test body can install a handler
  // of its own.
  const TokenInterceptor::SignOut previousSignOut = TokenInterceptor::signOut();
};

TEST_F(MainClientTest, CallsTheRestRootOrTheWebRootWithTheStoredCredentials) {
  const auto iago = server().user();
  await(storage->saveToken(server().baseUrl(), iago.email, iago.apiKey));
  const auto me = await(client->get("/users/me"));
  EXPECT_EQ(me.json["user_id"].toInteger(), iago.userId);
  auto request = lastRequest(server());
  EXPECT_EQ(request["path"].toString(), "/api/v1/users/me");
  EXPECT_EQ(request["user_id"].toInteger(), iago.userId);
  const auto headers = request["headers"].toObject();
  EXPECT_EQ(headers["User-Agent"].toString(), "Tavrel/sarvik/" + AppConstants::appVersion);
  // The server's record masks cookie values, so only the names and their order can be checked
  // here. The echo route is used where the values matter.
  EXPECT_EQ(headers["Cookie"].toString(), "django_language=[redacted]");

  // Saving a session id moves the next request of the same client from /api/v1 to /json, so the
  // client need not be rebuilt after a sign-in.
  await(storage->saveSessionIdCookie(server().baseUrl(), "s1"));
  EXPECT_THROW(await(client->get("/users/me")), HttpException);  // the web root is not served here
  // The request failed, but the server recorded it, so its path and cookies can still be examined.
  request = lastRequest(server());
  EXPECT_EQ(request["path"].toString(), "/json/users/me");
  EXPECT_EQ(request["headers"].toObject()["Cookie"].toString(), "django_language=[redacted]; __Host-sessionid=[redacted]");
}

TEST_F(MainClientTest, CredentialsNeverLeaveTheOrganizationsOrigin) {
  // A second server on the same machine listens on another port, which is enough to make it
  // another origin.
  DevServer other;
  const auto iago = server().user();
  await(storage->saveToken(server().baseUrl(), iago.email, iago.apiKey));
  await(storage->saveSessionIdCookie(server().baseUrl(), "s1"));
  await(storage->saveCsrfTokenCookie(server().baseUrl(), "c1"));
  // The target is percent-encoded so that it stays a single parameter value inside the redirect
  // URL.
  auto redirectTo = [&](const QUrl& target) {
    return server().url("/devserver/redirect?status=307&to=" + QUrl::toPercentEncoding(target.toString())).toString();
  };
  struct Case {
    const char* name;
    QString url;
    bool credentials;
  };
  const Case cases[] = {
      {"same origin", server().url("/devserver/echo").toString(), true},
      {"redirect within the origin", redirectTo(server().url("/devserver/echo")), true},
      {"redirect to another origin", redirectTo(other.url("/devserver/echo")), false},
      {"full URL of another origin", other.url("/devserver/echo").toString(), false},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    // A caller's own credential header follows no redirect to another origin either.
    if (QUrl(c.url).path() == "/devserver/redirect") options.headers.set("Authorization", "Basic Y2FsbGVyOnNldA==");
    // The echo reports the headers as the last hop received them, with lower-case names.
    const auto headers = await(client->get(c.url, options)).json["headers"].toObject();
    EXPECT_EQ(headers.contains("authorization"), c.credentials) << c.name;
    EXPECT_EQ(headers.contains("cookie"), c.credentials) << c.name;
    EXPECT_EQ(headers.contains("x-csrftoken"), c.credentials) << c.name;
    if (c.credentials) {
      EXPECT_EQ(headers["authorization"].toString(), "Basic " + QByteArray((iago.email + ":" + iago.apiKey).toUtf8()).toBase64());
      EXPECT_EQ(headers["cookie"].toString(), "django_language=ru; __Host-sessionid=s1; __Host-csrftoken=c1");
      EXPECT_EQ(headers["referer"].toString(), server().baseUrl());
    }
  }
}

// Reads credentials only after a pause.
class SlowTokenStorage : public InMemoryTokenStorage {
 public:
  QCoro::Task<std::optional<QString>> getToken(QString scope) override {
    QTimer timer;
    timer.start(50);
    // The pause gives the test time to change the selected organization while a request is waiting
    // for its token. The scope is a by-value parameter, so it is still valid after the wait.
    co_await timer;
    co_return co_await InMemoryTokenStorage::getToken(scope);
  }
};

TEST_F(MainClientTest, ARequestKeepsTheOrganizationItStartedWith) {
  DevServer other;
  auto slow = std::make_shared<SlowTokenStorage>();
  const auto iago = server().user();
  const auto othello = other.user("othello@tavrel.test");
  await(slow->saveToken(server().baseUrl(), iago.email, iago.apiKey));
  await(slow->saveToken(other.baseUrl(), othello.email, othello.apiKey));
  // Only the second organization has a session id, so the root in the path also shows whose
  // credentials were looked up: /api/v1 for the first, /json for the second.
  await(slow->saveSessionIdCookie(other.baseUrl(), "other-session"));
  auto mainClient = DioFactory::build(server().baseUrl(), slow, sink);

  // A QCoro task starts running at the call and returns at its first suspension. The organization
  // is therefore fixed before the next line changes the selection, although the token is read
  // later.
  auto pending = mainClient->get("/users/me");
  AppConstants::baseUrl = other.baseUrl();  // switched while the token is read
  const auto me = await(std::move(pending));
  EXPECT_EQ(me.json["user_id"].toInteger(), iago.userId);
  EXPECT_EQ(lastRequest(server())["path"].toString(), "/api/v1/users/me");
  EXPECT_TRUE(other.requests().isEmpty());

  // The next request belongs to the newly selected organization and its web session.
  EXPECT_THROW(await(mainClient->get("/users/me")), HttpException);
  EXPECT_EQ(lastRequest(other)["path"].toString(), "/json/users/me");
}

// Deletes only after a pause, as a real store does.
class SlowDeletingStore : public InMemorySecureStore {
 public:
  QCoro::Task<> remove(QString key) override {
    QTimer timer;
    // Long enough for a second 401 to arrive while the first sign-out is still deleting, which is
    // the overlap the test needs.
    timer.start(200);
    co_await timer;
    co_await InMemorySecureStore::remove(key);
  }
};

// A store that fails reads while locked.
class LockableStore : public InMemorySecureStore {
 public:
  bool locked = false;
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Only reads fail. The contents stay in place, so unlocking makes the same entries available
    // again.
    if (locked) throw SecureStoreException("locked");
    co_return co_await InMemorySecureStore::read(std::move(key));
  }
};

// While the keyring is locked no request reaches the server and nobody is signed
// out; once it is unlocked the same client goes on with the kept key.
TEST_F(MainClientTest, ALockedKeyringKeepsTheKeyAndRetries) {
  auto store = std::make_shared<LockableStore>();
  const auto me = server().user();
  // The temporary storage lives until the end of this statement, by which time await has finished
  // the save. The entry itself stays in the shared store.
  await(SecureTokenStorage(store).saveToken(server().baseUrl(), me.email, me.apiKey));
  // A later start: nothing read yet, and the keyring is locked.
  auto storage = std::make_shared<SecureTokenStorage>(store);
  auto client = DioFactory::build(server().baseUrl(), storage, sink);
  store->locked = true;
  server().clearRequests();
  try {
    await(client->get("/users/me"));
    ADD_FAILURE() << "sent while locked";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.message(), "Keyring locked — unlock to continue");
  }
  EXPECT_TRUE(server().requests().isEmpty());
  EXPECT_FALSE(TokenInterceptor::isSigningOut());
  store->locked = false;
  // Both the key and the storage object survive the failure: the failed read is not remembered as
  // "no token", and the client works again without being rebuilt.
  EXPECT_EQ(await(storage->getToken(server().baseUrl())), me.email + ":" + me.apiKey);
  EXPECT_EQ(await(client->get("/users/me")).json["email"].toString(), me.email);
}

// Joins the real client, repository and cubit, so that a 401 travels the full way: the interceptor
// calls the handler, the cubit logs out, and the storage deletes the key slowly while the second
// 401 comes in.
TEST_F(MainClientTest, ConcurrentUnauthorizedAnswersSignOutOnce) {
  auto storage = std::make_shared<SecureTokenStorage>(std::make_shared<SlowDeletingStore>());
  auto client = DioFactory::build(server().baseUrl(), storage, sink);
  auto repository = std::make_shared<AuthRepositoryImpl>(nullptr, storage);
  auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  auto polling = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  auth_testing::AuthParts parts(storage);
  parts.client = client;
  parts.auth = repository;
  parts.users = users;
  auto cubit = parts.cubit(polling);
  // The handler holds its own reference to the cubit, which keeps it alive until TearDown puts the
  // previous handler back.
  TokenInterceptor::setSignOut([cubit] { return cubit->logout(); });
  int signOuts = 0;
  // Counts the state changes that show a pending cubit, so a second logout would raise the number
  // above one.
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { signOuts += cubit->state().isPending ? 1 : 0; });

  await(storage->saveToken(server().baseUrl(), "iago@tavrel.test", "wrong-key"));
  // The lambda needs a name: a coroutine lambda finds its captures in the closure object, which
  // has to outlive the suspended coroutine.
  auto both = [&]() -> QCoro::Task<QList<int>> {
    auto first = client->get("/users/me");
    // Both requests are started before either is awaited. Awaiting the first one here would remove
    // the overlap, and the test would no longer show that sign-outs are merged.
    auto second = client->get("/users/me");
    QList<int> statuses;
    for (auto* task : {&first, &second}) {
      try {
        // Each task is awaited in its own try block, so the first 401 does not keep the second
        // status from being collected.
        co_await std::move(*task);
      } catch (const HttpException& error) {
        statuses.append(error.statusCode());
      }
    }
    co_return statuses;
  };
  EXPECT_EQ(await(both()), (QList<int>{401, 401}));
  EXPECT_EQ(signOuts, 1);
  // Each sign-out reports "idle" once; the report, answered 401 too, starts none.
  QJsonArray reports;
  for (const auto& request : server().requests()) {
    if (request.toObject()["path"].toString() == "/api/v1/users/me/presence") reports.append(request);
  }
  // Has to stop the test on a mismatch, because the next line reads the first element.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].toObject()["query"].toObject()["status"].toString(), "idle");
  // Signing out removed the key, and by the time both requests have failed the whole process is
  // over: neither the cubit nor the interceptor is still busy.
  EXPECT_EQ(await(storage->getToken(server().baseUrl())), std::nullopt);
  EXPECT_FALSE(cubit->state().isPending);
  EXPECT_FALSE(TokenInterceptor::isSigningOut());

  // A refused password is no reason to sign out.
  QueryParameters form{{"username", "iago@tavrel.test"}, {"password", "wrong"}};
  try {
    // The path is exempt, so its 401 goes to the caller and the count of sign-outs stays at one.
    await(client->post("/fetch_api_key", RequestBody::fromForm(form)));
    ADD_FAILURE() << "no failure";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.statusCode(), 401);
  }
  EXPECT_EQ(signOuts, 1);
}

// A refused request signs out only the organization it was made for, and only while
// that one is still selected: answers that arrive after a switch sign nobody out.
TEST_F(MainClientTest, ARefusalAfterASwitchSignsNobodyOut) {
  DevServer other;
  const auto othello = other.user("othello@tavrel.test");
  await(storage->saveToken(server().baseUrl(), "iago@tavrel.test", "wrong-key"));
  await(storage->saveToken(other.baseUrl(), othello.email, othello.apiKey));
  int signOuts = 0;
  // This handler counts and does nothing else. The wrong key stays stored, so every following case
  // is refused again.
  TokenInterceptor::setSignOut([&signOuts]() -> QCoro::Task<> {
    ++signOuts;
    co_return;
  });
  // Despite its name this is the address of the users route, which checks the key; the wrong key
  // is what produces the 401.
  const QString echo = server().url("/api/v1/users/me").toString();
  const QString redirected =
      server().url("/devserver/redirect?status=307&to=" + QUrl::toPercentEncoding(echo)).toString();
  struct Case {
    const char* name;
    QString path;
    bool fullUrl;      // as downloads and pictures ask: the base URL left as given
    bool callersMark;  // the caller names the organization itself
  };
  const Case cases[] = {
      {"REST path", "/users/me", false, false},
      {"full URL", echo, true, false},
      {"full URL named by the caller", echo, true, true},
      {"redirect within the organization", redirected, true, false},
  };
  for (const auto& c : cases) {
    for (const bool switched : {true, false}) {
      // The previous round may have left the other organization selected, so the selection is
      // reset before each request.
      AppConstants::baseUrl = server().baseUrl();
      RequestOptions options;
      if (c.fullUrl) options.extra.insert(kSkipBaseUrlInterceptor, true);
      if (c.callersMark) options.extra.insert(kOrganizationBaseUrlExtra, server().baseUrl());
      auto pending = client->get(c.path, options);
      // The request has already started and belongs to the first server, but its answer cannot be
      // handled until the event loop runs in await.
      if (switched) AppConstants::baseUrl = other.baseUrl();  // before any answer is read
      // The counter runs on across the rounds, so each one is judged by its difference: 0 after a
      // switch, 1 without.
      const int before = signOuts;
      try {
        await(std::move(pending));
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const HttpException& error) {
        EXPECT_EQ(error.statusCode(), 401) << c.name;
      }
      EXPECT_EQ(signOuts - before, switched ? 0 : 1) << c.name << (switched ? " after a switch" : " without a switch");
    }
  }
  // The newly selected organization goes on with its own credentials.
  AppConstants::baseUrl = other.baseUrl();
  EXPECT_EQ(await(client->get("/users/me")).json["user_id"].toInteger(), othello.userId);
}

TEST_F(MainClientTest, TheLogHoldsNoSecret) {
  const auto iago = server().user();
  // Built on the fixture's client, so that the sign-in request and its answer pass through the
  // logger as well.
  auto repository = std::make_shared<AuthRepositoryImpl>(
      std::make_shared<AuthRemoteDataSourceImpl>(std::make_shared<AuthApiClient>(client)), storage);
  const auto key = await(FetchApiKeyUseCase(repository).call(iago.email, iago.password));
  await(SaveTokenUseCase(repository).call(server().baseUrl(), key.email, key.apiKey));
  await(client->get("/users/me"));
  // Saved only now, so the two requests that follow are the ones that could carry these cookies
  // into the log.
  await(storage->saveSessionIdCookie(server().baseUrl(), "session-secret"));
  await(storage->saveCsrfTokenCookie(server().baseUrl(), "csrf-secret"));
  RequestOptions query;
  // One secret and one harmless parameter: the key must vanish from the logged URL while the topic
  // stays readable. The JSON body adds secrets at the top level and one level down.
  query.queryParameters = {{"api_key", iago.apiKey}, {"topic", "C++"}};
  EXPECT_THROW(await(client->post("/users/me",
                                  RequestBody::fromJson(QJsonObject{{"password", iago.password},
                                                                    {"nested", QJsonObject{{"api_key", iago.apiKey}}}}),
                                  query)),
               HttpException);
  // Here the secret is part of the path, not of a header, parameter or body.
  EXPECT_THROW(await(client->get(server().url("/accounts/login/subdomain/login-token-secret").toString())), HttpException);

  // Four requests with two entries each, one for the request and one for its outcome, make 8.
  // Without this check an empty log would pass the searches for secrets below.
  ASSERT_EQ(sink->entries.size(), 8);
  const QString log = sink->everything();
  // The Base64 form of "email:key" is searched for too, as that is how the key appears in an
  // Authorization header.
  const QString secrets[] = {iago.password, iago.apiKey, QString::fromLatin1((iago.email + ":" + iago.apiKey).toUtf8().toBase64()),
                             "session-secret", "csrf-secret", "login-token-secret"};
  for (const auto& secret : secrets) EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << "\n" << log.toStdString();
  EXPECT_TRUE(log.contains("topic=C%2B%2B"));
  EXPECT_TRUE(log.contains("\"result\": \"success\"")) << "answers other than sign-in ones are logged";
  for (const auto& entry : sink->entries) {
    // For the sign-in path neither the request nor the answer may be logged with content, since
    // one holds the password and the other the key.
    if (entry.uri.path().endsWith("/fetch_api_key")) {
      EXPECT_TRUE(entry.body.isEmpty());
      EXPECT_TRUE(entry.json.isUndefined());
    }
  }
}

}  // namespace
