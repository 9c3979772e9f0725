// Sign-in: the pasted code's decryption, the web sign-in link, and the state
// holder against the development server (password, web code, restart, sign-out).

#include "auth_fixture.h"

#include "data/korvane/api/korvane_api_client.h"

#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

#include <openssl/evp.h>

using auth_testing::AuthParts;
using auth_testing::SavedCurrentOrganization;
using testing_support::await;
using testing_support::DevServerTest;

namespace {

// Checks sign-in at three levels: decrypting a pasted code, choosing the browser link, and driving
// an AuthCubit against a live development server. The first two call static functions with tables
// of cases, using codes sealed here under a fixed key. The server tests build AuthParts, call
// saveBaseUrl before any sign-in so that an organization is current, and then compare the cubit's
// state with what the token store holds. The current organization is process-wide, so the test
// class puts it back after each test.
const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// nonce + ciphertext + tag, as hexadecimal.
QString seal(const QByteArray& plain, const QByteArray& key = kKey) {
  // A fixed nonce makes the same text and key give the same code on every run. It is 12 bytes, the
  // length set on the context below.
  const QByteArray nonce = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac");
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // GCM ciphertext is exactly as long as its plaintext; the extra 16 bytes are only spare room and
  // are cut off by the resize at the end.
  QByteArray cipher(plain.size() + 16, '\0');
  QByteArray tag(16, '\0');
  int written = 0;
  int last = 0;
  // The cipher is chosen first, without key or nonce, because the nonce length has to be set on
  // the context before the nonce itself is handed over in the second init.
  EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                     reinterpret_cast<const unsigned char*>(nonce.constData()));
  // With empty text nothing is encrypted and written stays 0, so the result is nonce and tag
  // alone: 12 + 16 = 28 bytes, or 56 hex digits.
  if (!plain.isEmpty()) {
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
  }
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written, &last);
  // The tag exists only once the final step has run, and has to be read before the context is
  // freed.
  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  EVP_CIPHER_CTX_free(context);
  // For "login-token" this leaves 11 bytes, so the whole code is 12 + 11 + 16 = 39 bytes, or 78
  // hex digits.
  cipher.resize(written + last);
  return QString::fromLatin1((nonce + cipher + tag).toHex());
}

// Each row names either the token or the exact error text, and the other stays nullopt. Codes with
// a sound format but a failing tag are checked after the loop, since they raise a different
// exception.
TEST(DecryptManualTest, ReadsTheServersCodeAndRefusesEverythingElse) {
  const QString good = seal("login-token");
  QString badTag = good;
  // Swaps the last digit for another valid hex digit, so length and alphabet still pass and only
  // the tag comparison can fail.
  badTag[badTag.size() - 1] = badTag.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
  struct Case {
    QString code;
    std::optional<QString> token;      // decrypted
    std::optional<QString> formatError;
  };
  // The bad rows fail at successive stages. Dropping one of 78 digits leaves an odd 77; "zz" keeps
  // the count even, so the alphabet check is reached; 27 bytes is one short of nonce plus tag; and
  // the bytes ff fe carry a valid tag, so they fail only after decryption.
  const QList<Case> cases = {
      {good, QStringLiteral("login-token"), std::nullopt},
      {"  \n" + good.toUpper() + "\t ", QStringLiteral("login-token"), std::nullopt},
      {seal(""), QString(), std::nullopt},  // 28 bytes: empty ciphertext
      {good.left(good.size() - 1), std::nullopt, QStringLiteral("Invalid input length, must be even.")},
      {"zz" + good, std::nullopt, QStringLiteral("Invalid hexadecimal code unit U+007a.")},
      {QString(54, QLatin1Char('0')), std::nullopt,
       QStringLiteral("Token too short for AES-GCM (need IV(12)+TAG(16)).")},  // 27 bytes
      {seal(QByteArray("\xff\xfe", 2)), std::nullopt, QStringLiteral("The login code is not UTF-8 text.")},
  };
  for (const Case& c : cases) {
    try {
      const QString token = AuthCubit::decryptManual(c.code, kKey);
      // Wrapping the result makes an unexpected success fail: a row that expects an error holds
      // nullopt, which differs from any token, even an empty one.
      EXPECT_EQ(std::optional<QString>(token), c.token) << c.code.toStdString();
    } catch (const LoginCodeFormatException& error) {
      // Likewise, an error on a row that expects a token is compared with nullopt and fails.
      EXPECT_EQ(std::optional<QString>(QString::fromUtf8(error.what())), c.formatError) << c.code.toStdString();
    }
  }
  // A tag that does not match is no format error.
  EXPECT_THROW(AuthCubit::decryptManual(badTag, kKey), LoginCodeAuthenticationException);
  // The other key is also 32 bytes, so the refusal comes from the tag and not from the key's
  // length.
  EXPECT_THROW(AuthCubit::decryptManual(good, QByteArray(32, 'x')), LoginCodeAuthenticationException);
}

// A path is resolved against the organization, and an absolute link passes when its host is the
// realm's. Foreign hosts, other schemes and the scheme-less "//host" form, which would otherwise
// resolve to a different host, give an empty link.
TEST(SignInLinkTest, OpensOnlyOnTheOrganizationsOrRealmsHost) {
  const QString otp = QStringLiteral("ab").repeated(32);
  const QString org = QStringLiteral("https://chat.example.org");
  struct Case {
    QString loginUrl;
    QString realmUri;
    QString expected;  // empty: refused
  };
  // The sign-in query replaces whatever the login URL carried: "?next=/evil&x=1" disappears, and
  // next becomes an encoded "/".
  const QString query = "?next=%2F&desktop_flow_otp=" + otp;
  const QList<Case> cases = {
      {"/accounts/login/social/saml/idp", org, org + "/accounts/login/social/saml/idp" + query},
      {"/accounts/login/social/oidc?next=/evil&x=1", org, org + "/accounts/login/social/oidc" + query},
      {"https://sso.example.org/start", "https://sso.example.org", "https://sso.example.org/start" + query},
      {"https://attacker.test/collect", org, ""},
      {"javascript:alert(1)", org, ""},
      {"file:///etc/passwd", org, ""},
      {"//attacker.test/x", org, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AuthCubit::signInLink(c.loginUrl, c.realmUri, otp, org).toString(QUrl::FullyEncoded), c.expected)
        << c.loginUrl.toStdString();
  }
}

// Adds to the development server a snapshot of the current organization, which saveBaseUrl and
// checkToken overwrite.
class AuthCubitTest : public DevServerTest {
 protected:
  // Lives as long as the test object, so the old values return after the test body's locals are
  // gone, also when an ASSERT leaves the body early.
  SavedCurrentOrganization saved;
};

// Three attempts on one cubit show that each replaces the outcome of the one before: success
// clears the earlier message, and a later failure clears isAuthorized. A failed login both throws
// to the caller and leaves its message in the state.
TEST_F(AuthCubitTest, PasswordSignInReportsTheServersReasons) {
  AuthParts parts;
  auto cubit = parts.cubit();
  await(cubit->saveBaseUrl(server().baseUrl()));
  ASSERT_TRUE(cubit->state().hasBaseUrl);
  const auto iago = server().user();

  EXPECT_THROW(await(cubit->login(iago.email, "wrong")), HttpException);
  EXPECT_EQ(cubit->state().errorMessage, "Your username or password is incorrect");
  EXPECT_FALSE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isPending);

  await(cubit->login(iago.email, iago.password));
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_EQ(cubit->state().errorMessage, std::nullopt);
  // The key is stored as "email:apiKey" under the organization's base URL.
  EXPECT_EQ(await(parts.tokens->getToken(server().baseUrl())), iago.email + ":" + iago.apiKey);

  // A server that is gone.
  const QString gone = server().baseUrl();
  server().stop();
  EXPECT_THROW(await(cubit->login(iago.email, iago.password)), HttpException);
  EXPECT_EQ(cubit->state().errorMessage, "Network error. Please try again.");
  EXPECT_FALSE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isPending);
  // A failed connection ends the authorization but does not deselect the organization.
  EXPECT_EQ(AppConstants::baseUrl, gone);
}

// The stored organization's link entered again with its scheme in capitals is that
// organization: its spelling is the one the requests and the key go under.
TEST_F(AuthCubitTest, ALinkInOtherLettersIsTheStoredOrganization) {
  AuthParts parts;
  auto cubit = parts.cubit();
  const QString plain = server().baseUrl();
  await(cubit->saveBaseUrl(plain));
  const qint64 id = cubit->state().selectedOrganization->id;
  const QString shouted = plain.left(plain.indexOf(':')).toUpper() + plain.mid(plain.indexOf(':'));
  await(cubit->saveBaseUrl(shouted));
  ASSERT_TRUE(cubit->state().hasBaseUrl);
  EXPECT_EQ(cubit->state().selectedOrganization->id, id);
  EXPECT_EQ(cubit->state().selectedOrganization->baseUrl, plain);
  EXPECT_EQ(AppConstants::baseUrl, plain);
  // A single row shows that the second save found the existing organization instead of adding
  // another.
  EXPECT_EQ(await(GetAllOrganizationsUseCase(parts.organizations).call()).size(), 1);
  const auto iago = server().user();
  await(cubit->login(iago.email, iago.password));
  EXPECT_EQ(await(parts.tokens->getToken(plain)), iago.email + ":" + iago.apiKey);
  // The token store matches the exact spelling, so a key filed under the capitals would not be
  // found by requests using the stored link.
  EXPECT_EQ(await(parts.tokens->getToken(shouted)), std::nullopt);
}

// Follows the whole web flow. Starting it creates a one-time key and opens the link; the server's
// page seals a login token under that key; pasting the code decrypts it and trades it for a
// session and a CSRF token, which the main client then uses.
TEST_F(AuthCubitTest, WebSignInEndsInASessionThatCallsTheJsonApi) {
  AuthParts parts;
  auto cubit = parts.cubit();
  QList<QUrl> opened;
  // Records the link instead of launching a browser, so its address and query can be checked.
  cubit->setUrlOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  await(cubit->saveBaseUrl(server().baseUrl() + "/"));
  ASSERT_TRUE(cubit->state().serverSettings.has_value());
  const auto methods = cubit->state().serverSettings->externalAuthenticationMethods;
  ASSERT_FALSE(methods.isEmpty());
  await(cubit->startOidcMobileFlow(methods.last().loginUrl, cubit->state().serverSettings->realmUri));
  ASSERT_EQ(opened.size(), 1);
  const QString otp = *cubit->state().otp;
  EXPECT_EQ(otp.size(), 64);
  // The one-time password in the link is the lower-case hex of the key kept in the state: 32 bytes
  // give 64 digits.
  EXPECT_EQ(cubit->state().rawKey->toHex(), otp.toLatin1());
  EXPECT_EQ(opened[0].query(QUrl::FullyEncoded), "next=%2F&desktop_flow_otp=" + otp);
  EXPECT_EQ(opened[0].toString(QUrl::RemoveQuery), server().baseUrl() + methods.last().loginUrl);

  // The browser: the page asks e-mail and password, then shows the code.
  const auto iago = server().user();
  // Posting the form directly plays the user's part in the browser. It must carry the same
  // one-time password, or the code would be sealed under a key this cubit does not hold.
  const auto answer = server().call("POST", methods.last().loginUrl,
                                    QJsonObject{{"email", iago.email}, {"password", iago.password},
                                                {"desktop_flow_otp", otp}, {"next", "/"}});
  const auto match = QRegularExpression(R"(<pre id="code">([0-9a-f]+)</pre>)").match(QString::fromUtf8(answer.body));
  ASSERT_TRUE(match.hasMatch()) << answer.body.toStdString();

  // Empties the log so that the requests examined below come from the code exchange alone.
  server().clearRequests();
  await(cubit->parsePastedZulipCode("  " + match.captured(1) + "\n"));
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isParseTokenPending);
  const QString scope = server().baseUrl();
  const auto session = await(parts.tokens->getSessionId(scope));
  const auto csrf = await(parts.tokens->getCsrftoken(scope));
  ASSERT_TRUE(session && !session->isEmpty());
  ASSERT_TRUE(csrf && !csrf->isEmpty());
  QStringList paths;
  for (const auto& request : server().requests()) {
    paths << request.toObject()["path"].toString();
    EXPECT_FALSE(request.toObject()["headers"].toObject().contains("Cookie")) << "the code flow sends no cookies";
    EXPECT_FALSE(request.toObject()["headers"].toObject().contains("Authorization"));
  }
  // The base page was asked for without a session: real servers answer that
  // with a redirect, which is an answer, not a failure.
  EXPECT_TRUE(paths.contains("/")) << paths.join(' ').toStdString();
  EXPECT_EQ(server().call("GET", "/").status, 302);

  // The main client now speaks to "/json" on the session, with the CSRF header on changes.
  EXPECT_EQ(await(parts.client->get("/users/me")).json["email"].toString(), iago.email);
  QueryParameters form{{"status", "active"}, {"ping_only", true}, {"new_user_input", true}};
  await(parts.client->post("/users/me/presence", RequestBody::fromForm(form)));
  const auto requests = server().requests();
  // The two calls above are the last two entries in the log; the client was given "/users/me" and
  // sent it as "/json/users/me".
  EXPECT_EQ(requests[requests.size() - 2].toObject()["path"].toString(), "/json/users/me");
  EXPECT_EQ(requests.last().toObject()["path"].toString(), "/json/users/me/presence");
  // The extension API takes the same session: a 401 there would sign the user out at once.
  KorvaneApiClient extension(parts.client, server().baseUrl() + "/tavrel/v1/");
  EXPECT_FALSE(await(extension.getFolders()).isEmpty());
  EXPECT_EQ(await(extension.createFolder(CreateFolderDto{.title = "Web"})).title, "Web");

  // The login token is single use; a forged session gets nowhere.
  await(cubit->parsePastedZulipCode(match.captured(1)));
  // The same code gets past decryption again, as the error is about the login session and not the
  // format. Here parsePastedZulipCode reports through parseTokenError and does not throw.
  EXPECT_EQ(cubit->state().parseTokenError, "Invalid or expired login session. Try again.");
  await(cubit->parsePastedZulipCode("abc"));
  EXPECT_EQ(cubit->state().parseTokenError, "Invalid input length, must be even.");
  EXPECT_EQ(server().call("POST", "/json/users/me/presence", QJsonObject{{"status", "active"}}).status, 401);
}

// The code is well formed, but without startOidcMobileFlow there is no key to open it. That
// reaches the caller as an exception, while the state shows no message and is not left pending.
TEST_F(AuthCubitTest, WithoutAStartedWebSignInACodeFailsQuietly) {
  AuthParts parts;
  auto cubit = parts.cubit();
  await(cubit->saveBaseUrl(server().baseUrl()));
  EXPECT_THROW(await(cubit->parsePastedZulipCode(seal("t"))), std::runtime_error);
  EXPECT_EQ(cubit->state().parseTokenError, std::nullopt);
  EXPECT_FALSE(cubit->state().isParseTokenPending);
}

// Two AuthParts over the same folder and token store stand for two runs of the app.
TEST_F(AuthCubitTest, ALinkTypedWithASlashSignsInAgainAfterARestart) {
  QTemporaryDir folder;
  auto tokens = std::make_shared<InMemoryTokenStorage>();
  const auto iago = server().user();
  {
    // The inner scope releases the first run's database and preferences before the second run
    // opens the same files.
    AuthParts parts(tokens, folder.path());
    auto cubit = parts.cubit();
    await(cubit->saveBaseUrl(" " + server().baseUrl() + "/ "));
    EXPECT_EQ(AppConstants::baseUrl, server().baseUrl());
    EXPECT_EQ(cubit->state().selectedOrganization->baseUrl, server().baseUrl());
    EXPECT_EQ(parts.preferences->optString("baseUrl"), server().baseUrl());
    await(cubit->login(iago.email, iago.password));
    // Entering the link again updates the same organization.
    await(cubit->clearBaseUrl());
    EXPECT_FALSE(cubit->state().hasBaseUrl);
    await(cubit->saveBaseUrl(server().baseUrl() + "/"));
    EXPECT_EQ(await(GetAllOrganizationsUseCase(parts.organizations).call()).size(), 1);
  }
  // A new process would start without these values, so checkToken has to recover them from what
  // was saved on disk.
  AppConstants::baseUrl.clear();
  AppConstants::selectedOrganizationId.reset();
  AuthParts restarted(tokens, folder.path());
  auto cubit = restarted.cubit();
  await(cubit->checkToken());
  EXPECT_TRUE(cubit->state().hasBaseUrl);
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_EQ(AppConstants::baseUrl, server().baseUrl());
  await(cubit->refreshAuthorizationForCurrentOrganization());
  EXPECT_TRUE(cubit->state().isAuthorized) << "the key is filed under the stored form of the link";
}

TEST_F(AuthCubitTest, AStoredOrganizationWithoutAKeyStartsSignedOutBesideASignedInOne) {
  QTemporaryDir folder;
  auto tokens = std::make_shared<InMemoryTokenStorage>();
  {
    AuthParts parts(tokens, folder.path());
    auto cubit = parts.cubit();
    await(cubit->saveBaseUrl(server().baseUrl()));
    await(cubit->login(server().user().email, server().user().password));
    // A second organization whose sign-in never completed, selected when the app closed.
    OrganizationRequestEntity request;
    request.name = "Unfinished";
    request.baseUrl = "https://unfinished.example";
    const auto unfinished = await(AddOrganizationUseCase(parts.organizations).call(request));
    // Written straight to the preferences, so the next start selects the organization that has no
    // key although another one has.
    parts.preferences->setInt("selectedOrganizationId", unfinished.id);
  }
  AppConstants::baseUrl.clear();
  AppConstants::selectedOrganizationId.reset();
  AuthParts restarted(tokens, folder.path());
  auto cubit = restarted.cubit();
  await(cubit->checkToken());
  EXPECT_EQ(AppConstants::baseUrl, "https://unfinished.example");
  EXPECT_TRUE(cubit->state().hasBaseUrl);
  // The first organization's key must not count for the selected one.
  EXPECT_FALSE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isPending);
}

TEST_F(AuthCubitTest, SignOutWithTheServerDownStillForgetsTheCredentials) {
  AuthParts parts;
  auto cubit = parts.cubit();
  await(cubit->saveBaseUrl(server().baseUrl()));
  const auto iago = server().user();
  await(cubit->login(iago.email, iago.password));
  const QString scope = server().baseUrl();
  // Cookies are added by hand beside the API key, so that sign-out has all three kinds of
  // credential to remove.
  await(parts.tokens->saveSessionIdCookie(scope, "s"));
  await(parts.tokens->saveCsrfTokenCookie(scope, "c"));
  server().stop();

  // Must finish without throwing although the server cannot be reached; an exception here would
  // fail the test.
  await(cubit->logout());
  EXPECT_FALSE(cubit->state().isAuthorized);
  EXPECT_FALSE(cubit->state().isPending);
  EXPECT_EQ(await(parts.tokens->getToken(scope)), std::nullopt);
  EXPECT_EQ(await(parts.tokens->getSessionId(scope)), std::nullopt);
  EXPECT_EQ(await(parts.tokens->getCsrftoken(scope)), std::nullopt);
  EXPECT_TRUE(cubit->state().hasBaseUrl) << "the organization stays current";
}

}  // namespace
