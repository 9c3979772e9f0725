// The password sign-in data and the sign-out, against the development server.

#include "core/config/app_constants.h"
#include "core/json/format_exception.h"
#include "core/network/dio_factory.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/authentication/auth_cubit.h"
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "auth_fixture.h"
#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using testing_support::await;
using testing_support::DevServerTest;

namespace {

// Checks the password sign-in from the wire format up to the stored credentials, and the sign-out
// that removes them. The first test parses fixed JSON and needs no server. The others share a
// fixture that starts from the development server and wires one token storage into both the HTTP
// client and the repository, so a key saved through the one authenticates requests of the other.
// The sign-out test uses the fixture's client but builds its own secure storage, once working and
// once failing, and drives a cubit over it.
TEST(FetchApiKeyResponseDtoTest, ReadsAllFiveFields) {
  const auto dto = FetchApiKeyResponseDto::fromJson(JsonReader::parse(
      R"({"api_key":"k","email":"a@b.c","msg":"","result":"success","user_id":12.9})"));
  EXPECT_EQ(dto.apiKey, "k");
  EXPECT_EQ(dto.email, "a@b.c");
  // The fraction is dropped, not rounded: 12.9 is read as 12, and toJson writes the whole 12 back.
  EXPECT_EQ(dto.userId, 12);
  EXPECT_EQ(dto.toJson(), (QJsonObject{{"api_key", "k"}, {"email", "a@b.c"}, {"msg", ""}, {"result", "success"}, {"user_id", 12}}));
  EXPECT_EQ(dto.toEntity(), (ApiKeyEntity{"k", "a@b.c"}));

  // Each input breaks one rule: api_key is absent, user_id is the string "1" instead of a number,
  // or the root is an array.
  for (const char* broken : {R"({"email":"a","msg":"","result":"success","user_id":1})",
                             R"({"api_key":"k","email":"a","msg":"","result":"success","user_id":"1"})",
                             R"(["not an object"])"}) {
    EXPECT_THROW(FetchApiKeyResponseDto::fromJson(JsonReader::parse(broken)), FormatException) << broken;
  }
}

class PasswordSignInTest : public DevServerTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the lines below ask server() for its address.
    DevServerTest::SetUp();
    savedBaseUrl = AppConstants::baseUrl;
    // The global ends in a space that server().baseUrl() lacks, so it has to be trimmed before it
    // serves as a token scope, as the sign-in test does when saving.
    AppConstants::baseUrl = server().baseUrl() + " ";
    storage = std::make_shared<InMemoryTokenStorage>();
    client = DioFactory::build(server().baseUrl(), storage);
    repository = std::make_shared<AuthRepositoryImpl>(
        std::make_shared<AuthRemoteDataSourceImpl>(std::make_shared<AuthApiClient>(client)), storage);
  }
  void TearDown() override {
    // The base URL is global to the process; left unrestored, it would carry this server's address
    // into later tests.
    AppConstants::baseUrl = savedBaseUrl;
    DevServerTest::TearDown();
  }

  QString savedBaseUrl;
  std::shared_ptr<InMemoryTokenStorage> storage;
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<AuthRepository> repository;
};

TEST_F(PasswordSignInTest, ObtainsTheKeyAndSignsInWithIt) {
  const auto iago = server().user();
  const auto key = await(FetchApiKeyUseCase(repository).call("IAGO@tavrel.test", iago.password));
  EXPECT_EQ(key, (ApiKeyEntity{iago.apiKey, iago.email})) << "the answer's e-mail, not the typed one";

  const auto request = server().requests().last().toObject();
  EXPECT_EQ(request["method"].toString(), "POST");
  EXPECT_EQ(request["path"].toString(), "/api/v1/fetch_api_key");
  EXPECT_EQ(request["query"].toObject(), QJsonObject());
  // The server's record masks the password, so this proves the field names and the encoding (@
  // becomes %40), not the password sent.
  EXPECT_EQ(request["body"].toString(), "username=IAGO%40tavrel.test&password=[redacted]");
  EXPECT_EQ(request["headers"]["Content-Type"].toString(), "application/x-www-form-urlencoded");

  await(SaveTokenUseCase(repository).call(AppConstants::baseUrl.trimmed(), key.email, key.apiKey));
  EXPECT_EQ(await(GetTokenUseCase(storage).call(server().baseUrl())), iago.email + ":" + iago.apiKey);
  // No credentials are passed here: the client finds the token just saved in the storage it shares
  // with the repository.
  EXPECT_EQ(await(client->get("/users/me")).json["email"].toString(), iago.email);

  try {
    await(FetchApiKeyUseCase(repository).call(iago.email, "wrong"));
    // Reached only if the wrong password is accepted; without it the test would pass with no
    // exception thrown.
    ADD_FAILURE() << "no failure";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(error.bodyJsonObject().value_or(QJsonObject())["msg"].toString(), "Your username or password is incorrect");
  }
}

// Deletion fails for one kind of entry.
class FailingSessionStore : public InMemorySecureStore {
 public:
  QCoro::Task<> remove(QString key) override {
    // Thrown before the base class is called, so the session entry stays stored while other keys
    // are deleted as usual.
    if (key.startsWith("session_id::")) throw SecureStoreException("locked");
    co_await InMemorySecureStore::remove(key);
  }
};

TEST_F(PasswordSignInTest, SignOutDeletesTheThreeCredentialsOfTheSelectedOrganization) {
  for (bool failing : {false, true}) {
    auto memory = failing ? std::make_shared<FailingSessionStore>() : std::make_shared<InMemorySecureStore>();
    auto tokens = std::make_shared<SecureTokenStorage>(memory);
    // There is no remote data source, so nothing in this test may fetch a key through the
    // repository.
    auto auth = std::make_shared<AuthRepositoryImpl>(nullptr, tokens);
    const QString scope = server().baseUrl();
    await(tokens->saveToken(scope, "a@b.c", "k"));
    await(tokens->saveSessionIdCookie(scope, "s"));
    await(tokens->saveCsrfTokenCookie(scope, "c"));
    // A second organization's token, which must survive the sign-out of the first.
    await(tokens->saveToken("https://other.test", "a@b.c", "k"));

    auth_testing::AuthParts parts(tokens);
    parts.client = client;
    parts.auth = auth;
    parts.users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    auto polling = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    auto shared = parts.cubit(polling);
    AuthCubit& cubit = *shared;
    QList<AuthState> states;
    QObject::connect(&cubit, &CubitBase::stateChanged, [&] { states.append(cubit.state()); });
    if (failing) {
      // The storage error reaches the caller, yet the state checks below are the same for both
      // runs.
      EXPECT_THROW(await(cubit.logout()), SecureStoreException);
    } else {
      await(cubit.logout());
    }
    // Stops the test here on a wrong count, as the next lines index both states.
    ASSERT_EQ(states.size(), 2) << failing;
    EXPECT_TRUE(states[0].isPending);
    EXPECT_FALSE(states[1].isPending);
    EXPECT_FALSE(states[1].isAuthorized);
    EXPECT_EQ(states[1].errorMessage, std::nullopt);
    EXPECT_EQ(await(tokens->getToken(scope)), std::nullopt);
    EXPECT_EQ(await(tokens->getCsrftoken(scope)), std::nullopt);
    // One failed deletion must not hold back the others: token and CSRF cookie are gone in both
    // runs, and the session cookie remains only when failing is true.
    EXPECT_EQ(await(tokens->getSessionId(scope)).has_value(), failing);
    EXPECT_EQ(await(tokens->getToken("https://other.test")), "a@b.c:k");
  }
}

}  // namespace
