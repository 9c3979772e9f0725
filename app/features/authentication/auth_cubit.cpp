/*
 * Keeps the sign-in state of the selected organization and carries out its start-up check,
 * password and web sign-in, server link, sign-out and keyring retry. Credentials are filed under a
 * scope, the organization's trimmed base URL, while AppConstants and the preferences hold the
 * current selection. The long operations are coroutines: they copy the shared Deps and a QPointer,
 * note the scope before the first wait, and afterwards test whether the cubit lives and the scope
 * is still current before they publish. Views call the Async wrappers, which return a ticket and
 * later emit operationFinished. The keyring path leaves the user signed in and repeats the
 * start-up check until the credentials can be read.
 */
#include "features/authentication/auth_cubit.h"
#include "i18n/locale_settings.h"

#include "services/token_storage/secure_store.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantMap>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <exception>

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/token_interceptor.h"
#include "core/preferences/preference_store.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "features/drafts/local_draft_store.h"
#include "features/organizations/organizations_cubit.h"
#include "features/authentication/keyring_watch.h"
#include "services/real_time/multi_polling_service.h"

namespace {

const QString kBaseUrlKey = QStringLiteral("baseUrl");
const QString kSelectedOrganizationIdKey = QStringLiteral("selectedOrganizationId");
const QString kIsWebAuthKey = QStringLiteral("isWebAuth");

// Never carries the failure's text: HTTP failures of the web sign-in name the
// one-time login token in their URL.
void inspect(const char* where, const std::exception_ptr& error) {
  // Rethrowing is the way to find the type inside an exception_ptr, so the pointer must not be
  // null. The HttpException branch has to stay first: the next branch prints what().
  try {
    std::rethrow_exception(error);
  } catch (const HttpException& e) {
    qDebug().noquote() << "AuthCubit." << where << "failed: HTTP" << HttpException::kindName(e.kind()) << e.statusCode();
  } catch (const std::exception& e) {
    qDebug().noquote() << "AuthCubit." << where << "failed:" << e.what();
  } catch (...) {
    qDebug().noquote() << "AuthCubit." << where << "failed";
  }
}

// Trimmed here and wherever a scope is formed, so that a credential saved under a URL is found
// again under the same text.
QString currentBaseUrl() { return AppConstants::baseUrl.trimmed(); }

// The value of the first `name=value` of a Set-Cookie text, or none.
std::optional<QString> cookieValue(const QString& header, const QString& name) {
  // The name is escaped because it is used inside a pattern. From "name=abc; Path=/" the capture
  // is "abc", as it stops at the first semicolon. An empty value gives no match and so counts as
  // none.
  const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral("=([^;]+)"));
  const auto match = pattern.match(header);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

// A GET that follows no redirect and counts every answer below 400 as a
// success: a redirect's own answer (its headers and body) is the result.
QCoro::Task<HttpResponse> getAnswerBelow400(std::shared_ptr<HttpClient> client, QString url, RequestOptions options) {
  try {
    auto task = client->get(url, options);
    co_return co_await std::move(task);
  } catch (const HttpException& error) {
    // A 302 reaches this point as an exception and is turned back into an answer with its headers
    // and body. A 404 is thrown on, and so is a failure with status 0.
    if (error.statusCode() == 0 || error.statusCode() >= 400) throw;
    HttpResponse answer;
    answer.statusCode = error.statusCode();
    answer.headers = error.responseHeaders();
    answer.body = error.body();
    co_return answer;
  }
}

}  // namespace

// Held by shared_ptr so that a coroutine can copy it and go on using the use cases after the cubit
// is destroyed. Code that still has work to finish, such as deleting credentials, relies on this.
struct AuthCubit::Deps {
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<FetchApiKeyUseCase> fetchApiKey;
  std::shared_ptr<SaveTokenUseCase> saveToken;
  std::shared_ptr<GetTokenUseCase> getToken;
  std::shared_ptr<DeleteTokenUseCase> deleteToken;
  std::shared_ptr<MultiPollingService> multiPolling;
  std::shared_ptr<UpdatePresenceUseCase> updatePresence;
  std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings;
  std::shared_ptr<SaveSessionIdUseCase> saveSessionId;
  std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId;
  std::shared_ptr<SaveCsrftokenUseCase> saveCsrftoken;
  std::shared_ptr<GetCsrftokenUseCase> getCsrftoken;
  std::shared_ptr<GetSessionIdUseCase> getSessionId;
  std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken;
  std::shared_ptr<AddOrganizationUseCase> addOrganization;
  std::shared_ptr<GetOrganizationByIdUseCase> getOrganizationById;
  std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations;
  std::shared_ptr<HttpClient> mainClient;

  // Starts the organization's live connection; a failure is only inspected.
  QCoro::Task<> ensureRealTimeConnection(std::optional<OrganizationEntity> organization) {
    // Both sign-ins call this before they set isAuthorized. A missing organization is no error:
    // the sign-in then completes without a connection.
    if (!organization || !multiPolling) co_return;
    auto polling = multiPolling;
    // The sign-in waits for the connection as start-up does, no longer; it goes on beside the home.
    auto task = polling->addConnection(organization->id, organization->baseUrl);
    auto waiting = waitAtMost(std::move(task), MultiPollingService::kStartupWait, "AuthCubit connection");
    co_await std::move(waiting);
  }

  // The organization of a snapshot: the state's when it has that id, else the stored one.
  QCoro::Task<std::optional<OrganizationEntity>> resolveOrganization(std::optional<OrganizationEntity> fromState,
                                                                     std::optional<qint64> id) {
    // Taking the snapshot's organization saves a lookup in the usual case. A failed lookup is
    // reduced to none, so a sign-in whose credentials are already saved does not fail over it.
    if (!id) co_return std::nullopt;
    if (fromState && fromState->id == *id) co_return fromState;
    auto load = getOrganizationById;
    try {
      auto task = load->call(*id);
      co_return co_await std::move(task);
    } catch (...) {
      inspect("resolveOrganization", std::current_exception());
    }
    co_return std::nullopt;
  }

  // Deletes the three credentials of the scope, started together; rethrows the first failure.
  QCoro::Task<> deleteCredentials(QString scope) {
    // The three tasks exist before the first is awaited. The loop then waits for each one even if
    // an earlier one failed, so one stubborn entry does not keep the other two from being deleted.
    auto tokenDeleted = deleteToken->call(scope);
    auto sessionDeleted = deleteSessionId->call(scope);
    auto csrfDeleted = deleteCsrftoken->call(scope);
    std::exception_ptr failure;
    for (auto* deletion : {&tokenDeleted, &sessionDeleted, &csrfDeleted}) {
      try {
        co_await std::move(*deletion);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }
};

// Deps is filled by position, so the order of its members must match the order of the moves below.
// Several are shared pointers to similar use cases, and a new member belongs at the same place in
// both lists.
AuthCubit::AuthCubit(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<FetchApiKeyUseCase> fetchApiKey,
                     std::shared_ptr<SaveTokenUseCase> saveToken, std::shared_ptr<GetTokenUseCase> getToken,
                     std::shared_ptr<DeleteTokenUseCase> deleteToken, std::shared_ptr<MultiPollingService> multiPolling,
                     std::shared_ptr<UpdatePresenceUseCase> updatePresence,
                     std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings,
                     std::shared_ptr<SaveSessionIdUseCase> saveSessionId,
                     std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId,
                     std::shared_ptr<SaveCsrftokenUseCase> saveCsrftoken,
                     std::shared_ptr<GetCsrftokenUseCase> getCsrftoken,
                     std::shared_ptr<GetSessionIdUseCase> getSessionId,
                     std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken,
                     std::shared_ptr<AddOrganizationUseCase> addOrganization,
                     std::shared_ptr<GetOrganizationByIdUseCase> getOrganizationById,
                     std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations,
                     std::shared_ptr<HttpClient> mainClient, QObject* parent)
    : Cubit<AuthState>(AuthState{}, parent),
      deps_(std::make_shared<Deps>(Deps{std::move(preferences), std::move(fetchApiKey), std::move(saveToken),
                                        std::move(getToken), std::move(deleteToken), std::move(multiPolling),
                                        std::move(updatePresence), std::move(getOrganizationSettings),
                                        std::move(saveSessionId), std::move(deleteSessionId), std::move(saveCsrftoken),
                                        std::move(getCsrftoken), std::move(getSessionId), std::move(deleteCsrftoken),
                                        std::move(addOrganization), std::move(getOrganizationById),
                                        std::move(getAllOrganizations), std::move(mainClient)})),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  // A refusal noticed by the polling service signs that organization out. With this object as the
  // connection's context, the link ends when the cubit is destroyed.
  if (deps_->multiPolling) {
    connect(deps_->multiPolling.get(), &MultiPollingService::organizationSignedOut, this,
            [this](qint64 organizationId, const QString& baseUrl) {
              spawn(signOutRefusedOrganization(organizationId, baseUrl), "AuthCubit::signOutRefusedOrganization");
            });
  }
}

// Removes surrounding blanks and one closing slash: "host/ " becomes "host", and "host//" becomes
// "host/".
QString AuthCubit::normalizeBaseUrl(const QString& link) {
  QString trimmed = link.trimmed();
  if (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return trimmed;
}

// Start-up check

QCoro::Task<> AuthCubit::checkToken() {
  // Finds out at start which organization is selected and whether its credentials are stored. The
  // API key is looked for first, then the session and CSRF pair of a web sign-in. The check asks
  // the local stores and not the server, so a stored key counts as signed in even if the server
  // would refuse it.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  // A check again while the keyring is unreadable keeps the home and its banner as they are.
  update([](AuthState& s) {
    if (s.keyringLocked) return;
    s.isPending = true;
    s.errorMessage.reset();
  });

  // Outside the try below: a failure to list the organizations goes to the caller.
  auto listTask = deps->getAllOrganizations->call();
  const QList<OrganizationEntity> organizations = co_await std::move(listTask);
  if (!self) co_return;
  // With nothing stored, hasBaseUrl false tells the views to ask for the server link.
  if (organizations.isEmpty()) {
    self->update([](AuthState& s) {
      s.isAuthorized = false;
      s.hasBaseUrl = false;
      s.isPending = false;
    });
    co_return;
  }

  try {
    // Without a remembered id the first stored organization is taken.
    const qint64 id = deps->preferences->optInt(kSelectedOrganizationIdKey).value_or(organizations.first().id);
    auto loadTask = deps->getOrganizationById->call(id);
    const OrganizationEntity organization = co_await std::move(loadTask);
    if (!self) co_return;
    // The globals are set before the credentials are read, so the selection stands even when the
    // keyring turns out to be locked.
    AppConstants::baseUrl = organization.baseUrl;
    AppConstants::selectedOrganizationId = organization.id;
    const QString scope = organization.baseUrl.trimmed();
    self->update([&](AuthState& s) {
      s.hasBaseUrl = true;
      s.selectedOrganization = organization;
    });

    // Only the selected organization's own API key counts: one whose sign-in never
    // completed starts on its sign-in page.
    for (const OrganizationEntity& stored : organizations) {
      // Others are skipped even if they hold a key. If organization 1 is selected without a key
      // and organization 2 has one, the result is still not signed in by key.
      if (stored.id != organization.id) continue;
      std::optional<QString> token;
      try {
        auto tokenTask = deps->getToken->call(stored.baseUrl.trimmed());
        token = co_await std::move(tokenTask);
      } catch (const SecureStoreException&) {
        // A locked keyring is no sign-out: the organization stays, its requests wait
        // for the keyring and say so.
        if (self) self->keyringUnreadable();
        co_return;
      }
      // No key is not the end: the loop runs out and the web sign-in's pair is tried below.
      if (!token) continue;
      if (!self) co_return;
      self->update([](AuthState& s) {
        s.isPending = false;
        s.isAuthorized = true;
        s.keyringLocked = false;
        s.errorMessage.reset();
      });
      co_return;
    }

    // Both values are needed, one alone does not count. A store that cannot be read leaves through
    // keyringUnreadable(); any other failure leaves signedIn false and sets a message.
    bool signedIn = false;
    std::optional<QString> error;
    try {
      auto csrfTask = deps->getCsrftoken->call(scope);
      const std::optional<QString> csrf = co_await std::move(csrfTask);
      auto sessionTask = deps->getSessionId->call(scope);
      const std::optional<QString> session = co_await std::move(sessionTask);
      signedIn = csrf.has_value() && session.has_value();
    } catch (const SecureStoreException&) {
      if (self) self->keyringUnreadable();
      co_return;
    } catch (...) {
      inspect("checkToken", std::current_exception());
      error = QStringLiteral("Token check failed");
    }
    if (!self) co_return;
    self->update([&](AuthState& s) {
      s.errorMessage = error;
      if (error) s.isAuthorized = false;
    });
    // After a failed read signedIn is still false, so this agrees with the update before it and
    // the message stays visible.
    self->update([&](AuthState& s) {
      s.isPending = false;
      s.isAuthorized = signedIn;
      s.keyringLocked = false;
    });
  } catch (...) {
    // Reached when the organization could not be loaded, for example. The selection is dropped, so
    // later calls do not act for an organization whose data is missing.
    inspect("checkToken", std::current_exception());
    AppConstants::selectedOrganizationId.reset();
    if (self) {
      self->update([](AuthState& s) {
        s.hasBaseUrl = false;
        s.isPending = false;
      });
    }
  }
}

// Server settings

QCoro::Task<> AuthCubit::getServerSettings() {
  // Loads the settings the sign-in page is built from. The number taken below lets a later call
  // overtake this one: the older call may still finish, but it no longer writes to the state.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  const quint64 generation = ++settingsGeneration_;
  const QString scope = currentBaseUrl();
  const bool selected = AppConstants::selectedOrganizationId.has_value();
  update([](AuthState& s) {
    s.serverSettings.reset();
    s.serverSettingsPending = true;
  });
  // Captures by reference, which holds because both the lambda and the number live in this
  // coroutine's frame.
  const auto current = [&] { return self && self->settingsGeneration_ == generation; };

  try {
    // Thrown into the catch below so that this case, too, ends with the pending flag cleared.
    if (!selected || scope.isEmpty()) throw std::runtime_error("no organization is selected");
    auto task = deps->getOrganizationSettings->call(scope);
    const ServerSettingsEntity settings = co_await std::move(task);
    if (current()) self->update([&](AuthState& s) { s.serverSettings = settings; });
  } catch (...) {
    inspect("getServerSettings", std::current_exception());
  }
  // A newer call has set the flag for itself, so an overtaken one must not clear it.
  if (current()) self->update([](AuthState& s) { s.serverSettingsPending = false; });

  // The answer is dropped, and the settings are already published by now. A failure of this
  // request is not caught here; it goes to the caller, and through track() it becomes an operation
  // that ended badly.
  RequestOptions options;
  options.responseType = ResponseType::bytes;
  auto page = deps->mainClient->get(scope + QStringLiteral("/accounts/login/"), options);
  co_await std::move(page);
}

// Password sign-in

QCoro::Task<> AuthCubit::login(QString email, QString password) {
  // Fetches the API key, saves it, opens the live connection and sets isAuthorized last, so that
  // the home does not appear before the key can be read. Failures end both in the state, as a
  // message, and at the caller, as an exception.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  // Noted before the first wait. The user may switch organization meanwhile, and reading the
  // global later would file the key under the wrong server.
  const QString scope = currentBaseUrl();
  const std::optional<qint64> organizationId = AppConstants::selectedOrganizationId;
  update([](AuthState& s) {
    s.isPending = true;
    s.errorMessage.reset();
  });

  std::exception_ptr failure;
  std::optional<QString> message;
  try {
    auto fetchTask = deps->fetchApiKey->call(email, password);
    const ApiKeyEntity key = co_await std::move(fetchTask);
    auto saveTask = deps->saveToken->call(scope, key.email, key.apiKey);
    co_await std::move(saveTask);
    // The key is already saved here, so a cubit that is gone costs the state update but not the
    // sign-in.
    if (!self) co_return;
    auto resolveTask = deps->resolveOrganization(self->state().selectedOrganization, organizationId);
    const std::optional<OrganizationEntity> organization = co_await std::move(resolveTask);
    auto connectTask = deps->ensureRealTimeConnection(organization);
    co_await std::move(connectTask);
    // A switch while signing in: the token is filed under its own organization,
    // and the state now speaks of another one.
    if (self && currentBaseUrl() == scope) self->update([](AuthState& s) { s.isAuthorized = true; });
  } catch (const HttpException& error) {
    // The server's own text comes first: a 401 with a "msg" shows that text, and a 401 without one
    // shows "Invalid credentials". The two timeouts share a translated message, and other HTTP
    // failures get the general network text.
    failure = std::current_exception();
    const auto body = error.bodyJsonObject();
    if (body && body->value(QStringLiteral("msg")).isString()) {
      message = body->value(QStringLiteral("msg")).toString();
    } else if (error.statusCode() == 401) {
      message = QStringLiteral("Invalid credentials");
    } else if (error.kind() == HttpException::Kind::connectionTimeout ||
               error.kind() == HttpException::Kind::receiveTimeout) {
      message = LocaleSettings::instance().translations().auth.linkUnreachable;
    } else {
      message = QStringLiteral("Network error. Please try again.");
    }
  } catch (...) {
    failure = std::current_exception();
    message = QStringLiteral("Unexpected error");
  }
  if (failure) {
    inspect("login", failure);
    if (self) {
      self->update([&](AuthState& s) {
        s.isAuthorized = false;
        s.errorMessage = message;
      });
    }
  }
  // Cleared on both paths and before the rethrow, so the form is usable again when the caller sees
  // the failure.
  if (self) self->update([](AuthState& s) { s.isPending = false; });
  if (failure) std::rethrow_exception(failure);
}

// Web sign-in

QUrl AuthCubit::signInLink(const QString& loginUrl, const QString& realmUri, const QString& otp,
                           const QString& organizationBaseUrl) {
  // Builds the page the browser opens. A relative loginUrl such as "/a/b" takes the scheme and
  // host of the realm, while an absolute one keeps its own. An empty result means the link was
  // refused, and startOidcMobileFlow() then throws.
  const QUrl realm(realmUri);
  QUrl link = QUrl(realm.resolved(QUrl(loginUrl)).toString());
  const QString scheme = link.scheme().toLower();
  // Only web addresses with a host go on, because the system would hand other schemes to whatever
  // program is registered for them.
  if (!link.isValid() || link.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return {};
  }
  const QString host = link.host().toLower();
  const QString organizationHost = QUrl(organizationBaseUrl).host().toLower();
  const QString realmHost = realm.host().toLower();
  // The query built below carries the otp, so it may go only to the organization's own host or to
  // that of its realm. Hosts are compared in lower case and must match in full; a subdomain does
  // not pass.
  if (host != organizationHost && host != realmHost) return {};
  // The parts are encoded by hand, which turns "/" into "%2F", and strict mode takes the text as
  // already encoded. setQuery() replaces a query that loginUrl may have had.
  const QByteArray query = "next=" + QUrl::toPercentEncoding(QStringLiteral("/")) +
                           "&desktop_flow_otp=" + QUrl::toPercentEncoding(otp);
  link.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return link;
}

QCoro::Task<> AuthCubit::startOidcMobileFlow(QString loginUrl, QString realmUri) {
  // Starts the web sign-in. The 32 bytes become 64 hex digits for the link, and the raw bytes stay
  // in the state, where parsePastedZulipCode() needs them to decrypt the pasted code. Starting
  // again replaces the key, so a code made for the earlier link no longer fits.
  QByteArray key(32, Qt::Uninitialized);
  // RAND_bytes returns 1 on success. The buffer is uninitialized, so it must not be used after any
  // other result.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1) {
    throw std::runtime_error("no secure random bytes for the sign-in key");
  }
  const QString otp = QString::fromLatin1(key.toHex());
  // The key and otp are in the state before the browser opens, so a quick return with a code finds
  // them.
  update([&](AuthState& s) { s.rawKey = key; });
  update([&](AuthState& s) { s.otp = otp; });

  const QUrl link = signInLink(loginUrl, realmUri, otp, currentBaseUrl());
  if (link.isEmpty()) throw std::runtime_error("the sign-in link leaves the organization's host");
  // Without a browser the link is shown for the user to open elsewhere.
  const bool opened = openUrl_(link);
  update([&](AuthState& s) {
    s.webSignInLink = opened ? std::nullopt : std::optional<QString>(link.toString(QUrl::FullyEncoded));
  });
  // Nothing is awaited here. This statement makes the function a coroutine, so the exceptions
  // above arrive through the task instead of at the call itself.
  co_return;
}

QString AuthCubit::decryptManual(const QString& code, const QByteArray& key) {
  return decryptLoginCode(code, key);
}

QCoro::Task<> AuthCubit::parsePastedZulipCode(QString code) {
  // Second half of the web sign-in: decrypts the code into a login token, trades it for cookies,
  // saves them under the scope and then connects. A code that cannot be read and an HTTP failure
  // become parseTokenError; anything else is passed on to the caller.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  const QString scope = currentBaseUrl();
  const std::optional<qint64> organizationId = AppConstants::selectedOrganizationId;
  update([](AuthState& s) { s.isParseTokenPending = true; });

  std::exception_ptr passOn;
  try {
    // Set by startOidcMobileFlow(); without it no code can be decrypted.
    const std::optional<QByteArray> key = state().rawKey;
    if (!key) throw std::runtime_error("no web sign-in was started");
    const QString token = decryptManual(code, *key);

    // Its own client: no credentials, no cookie jar, no base URL, no redirects.
    auto client = std::make_shared<HttpClient>();
    RequestOptions options;
    options.responseType = ResponseType::bytes;
    // The cookies sit on the redirect answer itself. Following it would return the next page's
    // headers instead.
    options.maxRedirects = 0;
    // The token is one path segment, so it is percent-encoded to keep a slash or question mark in
    // it from changing the path.
    const QString path = scope + QStringLiteral("/accounts/login/subdomain/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(token));
    auto firstTask = getAnswerBelow400(client, path, options);
    const HttpResponse first = co_await std::move(firstTask);
    const HttpHeaders& firstHeaders = first.headers;

    // Real servers send a client without a session from the base page to the
    // sign-in page: that redirect is an answer too.
    auto pageTask = getAnswerBelow400(client, scope, options);
    const HttpResponse page = co_await std::move(pageTask);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString pageText = decoder.decode(page.body);
    // Text that is not valid UTF-8 is refused rather than searched with replaced characters.
    if (decoder.hasError()) throw std::runtime_error("the base page is not text");

    // Static, so the pattern is compiled once. It expects the value attribute right after the
    // name, with white space between them.
    static const QRegularExpression csrfInput(QStringLiteral(R"re(name="csrfmiddlewaretoken"\s+value="([^"]+)")re"));
    const auto match = csrfInput.match(pageText);
    // A missing field is only logged, because the first answer's cookies can still supply the CSRF
    // value. When that answer sets cookies, the save further down replaces this one.
    if (match.hasMatch()) {
      auto saveTask = deps->saveCsrftoken->call(scope, match.captured(1));
      co_await std::move(saveTask);
    } else {
      qDebug() << "CSRF token not found";
    }

    if (!self) co_return;
    auto resolveTask = deps->resolveOrganization(self->state().selectedOrganization, organizationId);
    const std::optional<OrganizationEntity> organization = co_await std::move(resolveTask);

    QStringList setCookies;
    for (const auto& [name, value] : firstHeaders) {
      // Header names are compared without regard to case, as HTTP requires. One field holding two
      // lines gives two entries in the list.
      if (name.compare("set-cookie", Qt::CaseInsensitive) != 0) continue;
      // Several Set-Cookie fields may arrive joined by new lines.
      for (const QByteArray& line : value.split('\n')) setCookies << QString::fromLatin1(line.trimmed());
    }
    if (!setCookies.isEmpty()) {
      std::optional<QString> csrf;
      std::optional<QString> session;
      // If a name occurs twice, the later cookie wins. Cookies with other names are ignored.
      for (const QString& header : setCookies) {
        if (header.startsWith(QLatin1String("__Host-csrftoken"))) {
          csrf = cookieValue(header, QStringLiteral("__Host-csrftoken"));
        } else if (header.startsWith(QLatin1String("__Host-sessionid"))) {
          session = cookieValue(header, QStringLiteral("__Host-sessionid"));
        }
      }
      auto csrfTask = deps->saveCsrftoken->call(scope, csrf.value_or(QString()));
      co_await std::move(csrfTask);
      auto sessionTask = deps->saveSessionId->call(scope, session.value_or(QString()));
      co_await std::move(sessionTask);
    }

    auto connectTask = deps->ensureRealTimeConnection(organization);
    co_await std::move(connectTask);
    // After a switch the cookies remain filed under their own scope, and the state of the
    // organization now shown is left alone.
    if (self && currentBaseUrl() == scope) {
      self->update([](AuthState& s) {
        s.isAuthorized = true;
        s.errorMessage.reset();
      });
    }
  } catch (const LoginCodeFormatException& error) {
    inspect("parsePastedZulipCode", std::current_exception());
    const QString message = QString::fromUtf8(error.what());
    if (self) self->update([&](AuthState& s) { s.parseTokenError = message; });
  } catch (const HttpException&) {
    inspect("parsePastedZulipCode", std::current_exception());
    if (self) {
      self->update([](AuthState& s) { s.parseTokenError = QStringLiteral("Invalid or expired login session. Try again."); });
    }
  } catch (...) {
    passOn = std::current_exception();
  }
  // Comes after all the catches, so the pending flag ends on each outcome.
  if (self) self->update([](AuthState& s) { s.isParseTokenPending = false; });
  if (passOn) std::rethrow_exception(passOn);
}

// After a switch

QCoro::Task<> AuthCubit::refreshAuthorizationForCurrentOrganization() {
  // Finds the sign-in state again after the selection changed. It reads the three credentials and
  // the stored organization first and publishes once, so the views do not see the new organization
  // with the old one's answer.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  const quint64 generation = ++refreshGeneration_;
  const QString scope = currentBaseUrl();
  // True when the cubit is gone, when a later call has started, or when the base URL changed
  // without one. Any of these makes this result belong to the past.
  const auto overtaken = [&] {
    return !self || self->refreshGeneration_ != generation || currentBaseUrl() != scope;
  };
  if (scope.isEmpty()) {
    update([](AuthState& s) { s.isAuthorized = false; });
    co_return;
  }

  bool signedIn = false;
  bool unreadable = false;
  try {
    auto tokenTask = deps->getToken->call(scope);
    const std::optional<QString> token = co_await std::move(tokenTask);
    auto sessionTask = deps->getSessionId->call(scope);
    const std::optional<QString> session = co_await std::move(sessionTask);
    auto csrfTask = deps->getCsrftoken->call(scope);
    const std::optional<QString> csrf = co_await std::move(csrfTask);
    // Either the key or the complete pair is enough, and empty texts count as missing. A session
    // without a CSRF value and without a key gives false.
    signedIn = (token && !token->isEmpty()) || (session && !session->isEmpty() && csrf && !csrf->isEmpty());
  } catch (const SecureStoreException&) {
    // Credentials that cannot be read now are no sign-out: no sign-in form.
    unreadable = true;
  }

  const qint64 id = deps->preferences->optInt(kSelectedOrganizationIdKey).value_or(-1);
  auto loadTask = deps->getOrganizationById->call(id);
  const OrganizationEntity organization = co_await std::move(loadTask);
  // Asked after the last read and before the first write, so a switch during any of the reads is
  // noticed.
  if (overtaken()) co_return;
  self->update([&](AuthState& s) {
    // Unreadable counts as signed in, and keyringUnreadable() then adds the locked flag and the
    // message.
    s.isAuthorized = signedIn || unreadable;
    s.selectedOrganization = organization;
  });
  if (unreadable) {
    self->keyringUnreadable();
    co_return;
  }

  // Signed in, the live connection is what is needed; signed out, it is the settings, since the
  // sign-in page shows them.
  if (signedIn) {
    auto connectTask = deps->ensureRealTimeConnection(organization);
    co_await std::move(connectTask);
  } else {
    auto settingsTask = self->getServerSettings();
    co_await std::move(settingsTask);
  }
}

// The organization link

QCoro::Task<> AuthCubit::saveBaseUrl(QString link) {
  // Takes a server link, asks the server for its settings, stores it as an organization and
  // selects it. The settings request also serves as the test that the link leads to a usable
  // server: if it fails, nothing is stored.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  update([](AuthState& s) { s.pasteBaseUrlPending = true; });

  try {
    const QString baseUrl = normalizeBaseUrl(link);
    // The global and the main client are pointed at the new server before its first request.
    AppConstants::baseUrl = baseUrl;
    deps->mainClient->options().baseUrl = baseUrl + QStringLiteral("/api/v1");
    auto settingsTask = deps->getOrganizationSettings->call(baseUrl);
    const ServerSettingsEntity settings = co_await std::move(settingsTask);
    OrganizationRequestEntity request;
    request.name = settings.realmName;
    request.icon = settings.realmIcon;
    request.baseUrl = baseUrl;
    auto addTask = deps->addOrganization->call(request);
    const OrganizationEntity organization = co_await std::move(addTask);
    // The link named a server already stored under another spelling: its credentials
    // and queue are filed under that one.
    if (organization.baseUrl != baseUrl && AppConstants::baseUrl == baseUrl) {
      AppConstants::baseUrl = organization.baseUrl;
      deps->mainClient->options().baseUrl = organization.baseUrl + QStringLiteral("/api/v1");
    }
    // Written only after the organization has its id, so that the next start finds a selection
    // that exists in the store.
    deps->preferences->setString(kBaseUrlKey, organization.baseUrl);
    deps->preferences->setInt(kSelectedOrganizationIdKey, organization.id);
    AppConstants::selectedOrganizationId = organization.id;
    if (self) {
      self->update([&](AuthState& s) {
        s.hasBaseUrl = true;
        s.selectedOrganization = organization;
        s.serverSettings = settings;
      });
    }
  } catch (...) {
    // The failure stops here. Views learn of it from hasBaseUrl being false, not from the ticket,
    // which ends as successful because the task did not throw.
    inspect("saveBaseUrl", std::current_exception());
    AppConstants::selectedOrganizationId.reset();
    if (self) {
      self->update([](AuthState& s) {
        s.hasBaseUrl = false;
        s.selectedOrganization.reset();
      });
    }
  }
  if (self) self->update([](AuthState& s) { s.pasteBaseUrlPending = false; });
}

QCoro::Task<> AuthCubit::clearBaseUrl() {
  // Waits for nothing, so it is finished when the call returns. The state is reset even if
  // removing a preference throws.
  try {
    deps_->preferences->remove(kSelectedOrganizationIdKey);
    deps_->preferences->remove(kIsWebAuthKey);
    AppConstants::baseUrl = QString();
    AppConstants::selectedOrganizationId.reset();
  } catch (...) {
    inspect("clearBaseUrl", std::current_exception());
  }
  update([](AuthState& s) {
    s.pasteBaseUrlPending = false;
    s.hasBaseUrl = false;
    s.serverSettings.reset();
    s.selectedOrganization.reset();
  });
  co_return;
}

// No organization is stored any more: signed out, and the sign-in starts at the link.
QCoro::Task<> AuthCubit::forgetOrganization() {
  // Adds the sign-out to what clearBaseUrl() resets. The link goes first, so a view that reacts to
  // the sign-out already finds hasBaseUrl false.
  QPointer<AuthCubit> self(this);
  auto clear = clearBaseUrl();
  co_await std::move(clear);
  if (!self) co_return;
  self->update([](AuthState& s) {
    s.isAuthorized = false;
    s.isPending = false;
    s.errorMessage.reset();
  });
}

// Sign-out

QCoro::Task<> AuthCubit::logout() {
  // Signs the selected organization out in a fixed order: idle presence, close the queue, delete
  // the credentials, mark it signed out, remove its local drafts, then update the state. The last
  // three use the scope and id noted here, so a switch meanwhile does not redirect them.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  const QString scope = currentBaseUrl();
  // Without a selection the id is -1. The credentials of the scope are still deleted, while the
  // steps that need a real organization are skipped.
  const qint64 organizationId = AppConstants::selectedOrganizationId.value_or(-1);
  // A refused answer of the sign-out's own calls finds it already running.
  if (organizationId >= 0 && signingOut_.contains(organizationId)) co_return;
  // signOutRefusedOrganization() checks the same set, so the two ways of signing out do not run
  // together for one organization.
  if (organizationId >= 0) signingOut_.insert(organizationId);
  update([&](AuthState& s) {
    s.isPending = true;
    s.isSigningOut = true;
    if (organizationId >= 0) s.signingOutOf.append(organizationId);
  });

  // The server is told, then its queue closed, with the key; a silent server is given as
  // long as a removal gives it for each, then the key leaves the keyring. Neither the key
  // nor the window waits longer for it.
  auto failed = std::make_shared<bool>(false);
  // The lambdas capture nothing and take shared pointers as parameters. A call that outlasts its
  // wait goes on alone and may still write the flag, so the flag cannot be a local of this
  // coroutine.
  auto report = [](std::shared_ptr<Deps> deps, std::shared_ptr<bool> failed) -> QCoro::Task<> {
    try {
      UpdatePresenceRequestEntity idle;
      idle.newUserInput = true;
      idle.pingOnly = true;
      idle.status = PresenceStatus::idle;
      auto presenceTask = deps->updatePresence->call(idle);
      co_await std::move(presenceTask);
    } catch (...) {
      inspect("logout", std::current_exception());
      *failed = true;
    }
  };
  auto close = [](std::shared_ptr<Deps> deps, std::shared_ptr<bool> failed, qint64 organizationId) -> QCoro::Task<> {
    if (!deps->multiPolling) co_return;
    try {
      auto closeTask = deps->multiPolling->closeConnection(organizationId);
      co_await std::move(closeTask);
    } catch (...) {
      inspect("logout", std::current_exception());
      *failed = true;
    }
  };
  // One after the other, so the presence call has ended or run out of time before the queue
  // closes. At worst the two waits add up to twice kCloseWait.
  auto reported = waitAtMost(report(deps, failed), OrganizationsCubit::kCloseWait, "logout: presence");
  const bool reportedInTime = co_await std::move(reported);
  auto closed = waitAtMost(close(deps, failed, organizationId), OrganizationsCubit::kCloseWait, "logout: connection");
  const bool closedInTime = co_await std::move(closed);
  if (!reportedInTime || !closedInTime) *failed = true;
  std::exception_ptr failure;
  try {
    auto deleteTask = deps->deleteCredentials(scope);
    co_await std::move(deleteTask);
  } catch (...) {
    inspect("logout", std::current_exception());
    *failed = true;
  }
  // Any trouble so far, including a timeout, leads to a second deletion. Its result alone decides:
  // a first attempt that failed and a second that worked count as success.
  if (*failed) {
    try {
      auto retryTask = deps->deleteCredentials(scope);
      co_await std::move(retryTask);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Only with the credentials really gone. While they may still be stored, the organization is not
  // marked and its drafts are kept.
  if (!failure && deps->multiPolling && organizationId >= 0) deps->multiPolling->markSignedOut(organizationId);
  // The composer texts kept on this computer leave with the credentials.
  if (!failure && organizationId >= 0 && Container::instance().isRegistered<LocalDraftStore>()) {
    Container::instance().get<LocalDraftStore>()->removeAccount(scope, organizationId);
  }

  if (self) {
    self->signingOut_.remove(organizationId);
    // If the user has moved to another organization, isAuthorized and the message already describe
    // that one and must stay.
    const bool stillCurrent = currentBaseUrl() == scope;
    self->update([&](AuthState& s) {
      if (stillCurrent) {
        s.isAuthorized = false;
        s.errorMessage.reset();
      }
      s.signingOutOf.removeAll(organizationId);
      // Another organization's sign-out may still be running.
      s.isSigningOut = !s.signingOutOf.isEmpty();
      // With 1 and 2 both signing out, the end of 1 leaves the list at [2], so both flags stay
      // true until 2 ends as well.
      s.isPending = s.isSigningOut;
    });
  }
  // The state is put in order first; the caller then learns that credentials may remain.
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AuthCubit::signOutRefusedOrganization(qint64 organizationId, QString baseUrl) {
  // Handles a server that no longer accepts the credentials. The selected organization takes the
  // full logout(); any other is closed and cleared in the background without touching the state,
  // which speaks of the selected one.
  if (signingOut_.contains(organizationId)) co_return;
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  if (AppConstants::selectedOrganizationId == organizationId) {
    // A refused request of the main client may be signing out already.
    if (TokenInterceptor::isSigningOut()) co_return;
    try {
      auto task = logout();
      co_await std::move(task);
    } catch (...) {
      inspect("signOutRefusedOrganization", std::current_exception());
    }
    co_return;
  }
  // Set here only for the background case, because logout() makes its own entry and would return
  // at once if it found this one.
  signingOut_.insert(organizationId);
  if (deps->multiPolling) {
    try {
      auto closeTask = deps->multiPolling->closeConnection(organizationId);
      co_await std::move(closeTask);
    } catch (...) {
      inspect("signOutRefusedOrganization", std::current_exception());
    }
  }
  // Tried twice, as on a sign-out.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      auto deleteTask = deps->deleteCredentials(baseUrl);
      co_await std::move(deleteTask);
      // A success ends the loop, so the second round runs only after a failure.
      break;
    } catch (...) {
      inspect("signOutRefusedOrganization", std::current_exception());
    }
  }
  if (deps->multiPolling) deps->multiPolling->markSignedOut(organizationId);
  if (self) self->signingOut_.remove(organizationId);
}

// Views

int AuthCubit::track(QCoro::Task<> task, const char* where) {
  // Turns a coroutine into a ticket for the views. The task's failure is logged and becomes ok =
  // false in operationFinished, so it never reaches the caller as an exception.
  const int ticket = nextTicket_++;
  QPointer<AuthCubit> self(this);
  [](QPointer<AuthCubit> self, QCoro::Task<> task, int ticket, const char* where) -> QCoro::Task<> {
    bool ok = true;
    try {
      co_await std::move(task);
    } catch (...) {
      inspect(where, std::current_exception());
      ok = false;
    }
    // Queued: an operation that ends without waiting finishes inside this call,
    // before the caller holds its ticket.
    if (self) {
      // The pointer is tested again inside the queued call, since the cubit can be destroyed
      // between the posting and the delivery.
      QMetaObject::invokeMethod(
          self, [self, ticket, ok] { if (self) Q_EMIT self->operationFinished(ticket, ok); }, Qt::QueuedConnection);
    }
  }(self, std::move(task), ticket, where);
  return ticket;
}

int AuthCubit::getServerSettingsAsync() { return track(getServerSettings(), "getServerSettings"); }

int AuthCubit::loginAsync(const QString& email, const QString& password) {
  // The email is trimmed, but the password goes on unchanged because blanks can be part of it.
  return track(login(email.trimmed(), password), "login");
}

int AuthCubit::startOidcMobileFlowAsync(const QString& loginUrl) {
  // Before the settings are loaded the realm is empty. A relative loginUrl then has no host and is
  // refused by signInLink().
  const QString realmUri = state().serverSettings ? state().serverSettings->realmUri : QString();
  return track(startOidcMobileFlow(loginUrl, realmUri), "startOidcMobileFlow");
}

int AuthCubit::parsePastedZulipCodeAsync(const QString& code) {
  // Pasted text often brings blanks or a line break along, and these are not part of the code.
  return track(parsePastedZulipCode(code.trimmed()), "parsePastedZulipCode");
}

int AuthCubit::saveBaseUrlAsync(const QString& link) { return track(saveBaseUrl(link), "saveBaseUrl"); }

int AuthCubit::clearBaseUrlAsync() { return track(clearBaseUrl(), "clearBaseUrl"); }

int AuthCubit::logoutAsync() { return track(logout(), "logout"); }

// The keyring

void AuthCubit::keyringUnreadable() {
  // The user stays signed in with a banner instead of a sign-in form. keyringLocked is also what
  // retryKeyring() and recheckKeyring() test before they do anything.
  update([](AuthState& s) {
    s.isPending = false;
    s.isAuthorized = true;
    s.keyringLocked = true;
    s.errorMessage = LocaleSettings::instance().translations().localData.keyringLocked;
  });
  // Created at the first need and kept as a child, then started again on later locks. Its callback
  // leads to recheckKeyring().
  if (!keyringWatch_) keyringWatch_ = new KeyringWatch([this] { recheckKeyring(); }, this);
  keyringWatch_->start();
}

void AuthCubit::retryKeyring() {
  // The user's own request. The flag is set even while a check runs, so that its loop makes
  // another round, this time with the unlock prompt allowed.
  if (!state().keyringLocked) return;
  // A check running already ends as it found it, then the Retry's check runs.
  keyringRetryWanted_ = true;
  if (keyringRetrying_) return;
  spawn(retryKeyringCheck(), "AuthCubit::retryKeyring");
}

void AuthCubit::recheckKeyring() {
  if (!state().keyringLocked) return;
  // The keyring may have been unlocked after the running check read it: that
  // check ends as it found it, then this one runs.
  if (keyringRetrying_) {
    // Kept apart from the retry flag: a recheck asks for another round but must not bring up the
    // unlock prompt by itself.
    keyringRecheckWanted_ = true;
    return;
  }
  spawn(retryKeyringCheck(), "AuthCubit::recheckKeyring");
}

QCoro::Task<> AuthCubit::retryKeyringCheck() {
  // Runs checkToken() at least once and repeats it while the keyring stays locked and a new
  // request came in during the round. keyringRetrying_ keeps a second loop from starting beside
  // this one.
  QPointer<AuthCubit> self(this);
  auto deps = deps_;
  keyringRetrying_ = true;
  // The start-up check again: the home loads once it finds the credentials.
  do {
    // Called just before the check that will read the keyring, and only for a round the user asked
    // for.
    if (self->keyringRetryWanted_) SecureStore::allowUnlockPrompt();
    // Both flags are cleared before the check and not after it, so a request that arrives while it
    // waits is still seen by the loop's condition.
    self->keyringRetryWanted_ = false;
    self->keyringRecheckWanted_ = false;
    try {
      auto check = checkToken();
      co_await std::move(check);
    } catch (...) {
      inspect("retryKeyring", std::current_exception());
    }
    if (!self) co_return;
  } while (self->state().keyringLocked && (self->keyringRecheckWanted_ || self->keyringRetryWanted_));
  // Released on leaving the loop, whether or not the keyring opened, so that the next request can
  // start a new check.
  self->keyringRetrying_ = false;
  self->keyringRetryWanted_ = false;
  self->keyringRecheckWanted_ = false;
  // Still locked: the watch goes on and can trigger the next check.
  if (self->state().keyringLocked) co_return;
  if (self->keyringWatch_) self->keyringWatch_->stop();
  if (!deps->multiPolling) co_return;
  auto polling = deps->multiPolling;
  try {
    // Runs once the keyring can be read and covers all connections, not just the selected
    // organization's. A failure is only logged, because the sign-in state is already settled.
    auto connect = polling->ensureAllConnections();
    co_await std::move(connect);
  } catch (...) {
    inspect("retryKeyring", std::current_exception());
  }
}

QVariantList AuthCubit::externalMethods() const {
  QVariantList out;
  // Empty until the settings have arrived, so the page shows no external sign-in buttons before
  // then.
  if (!state().serverSettings) return out;
  for (const auto& method : state().serverSettings->externalAuthenticationMethods) {
    out.append(QVariantMap{{QStringLiteral("displayName"), method.displayName},
                           {QStringLiteral("loginUrl"), method.loginUrl}});
  }
  return out;
}

QString AuthCubit::selectedOrganizationBaseUrl() const {
  return state().selectedOrganization ? state().selectedOrganization->baseUrl : QString();
}

QString AuthCubit::selectedOrganizationImageUrl() const {
  if (!state().selectedOrganization) return {};
  OrganizationEntity organization = *state().selectedOrganization;
  // Works on a copy: the realm's icon fills in for a missing one so that imageUrl() can build its
  // result, and the organization in the state stays unchanged.
  if (organization.icon.isEmpty() && state().serverSettings) organization.icon = state().serverSettings->realmIcon;
  return organization.icon.isEmpty() ? QString() : organization.imageUrl();
}

QString AuthCubit::selectedOrganizationName() const {
  if (!state().selectedOrganization) return {};
  // The stored name comes first, then the server's realm name. With neither known the result is
  // empty.
  if (!state().selectedOrganization->name.isEmpty()) return state().selectedOrganization->name;
  return state().serverSettings ? state().serverSettings->realmName : QString();
}
