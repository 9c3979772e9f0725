#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/state/cubit.h"
#include "features/authentication/auth_state.h"
#include "features/authentication/login_code.h"

class AddOrganizationUseCase;
class DeleteCsrftokenUseCase;
class DeleteSessionIdUseCase;
class DeleteTokenUseCase;
class FetchApiKeyUseCase;
class GetAllOrganizationsUseCase;
class GetCsrftokenUseCase;
class GetOrganizationByIdUseCase;
class GetOrganizationSettingsUseCase;
class GetSessionIdUseCase;
class GetTokenUseCase;
class HttpClient;
class KeyringWatch;
class MultiPollingService;
class PreferenceStore;
class SaveCsrftokenUseCase;
class SaveSessionIdUseCase;
class SaveTokenUseCase;
class UpdatePresenceUseCase;

// The sign-in state of the current organization (AppConstants::baseUrl and
// selectedOrganizationId): start-up check, server settings, password and web
// sign-in, the organization link, sign-out.
//
// Every operation reads the current organization once at its start and files
// what it stores under that snapshot.
class AuthCubit : public Cubit<AuthState> {
  Q_OBJECT
  Q_PROPERTY(bool isPending READ isPending NOTIFY stateChanged)
  Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  // The keyring is missing or locked: the home says so and offers Retry.
  Q_PROPERTY(bool keyringLocked READ keyringLocked NOTIFY stateChanged)
  Q_PROPERTY(bool isParseTokenPending READ isParseTokenPending NOTIFY stateChanged)
  Q_PROPERTY(QString parseTokenError READ parseTokenError NOTIFY stateChanged)
  Q_PROPERTY(bool hasBaseUrl READ hasBaseUrl NOTIFY stateChanged)
  Q_PROPERTY(QString webSignInLink READ webSignInLink NOTIFY stateChanged)
  Q_PROPERTY(bool pasteBaseUrlPending READ pasteBaseUrlPending NOTIFY stateChanged)
  Q_PROPERTY(bool serverSettingsPending READ serverSettingsPending NOTIFY stateChanged)
  Q_PROPERTY(bool hasServerSettings READ hasServerSettings NOTIFY stateChanged)
  // [{"displayName", "loginUrl"}] of the server's external sign-in methods, in order.
  Q_PROPERTY(QVariantList externalMethods READ externalMethods NOTIFY stateChanged)
  Q_PROPERTY(bool hasSelectedOrganization READ hasSelectedOrganization NOTIFY stateChanged)
  Q_PROPERTY(QString selectedOrganizationBaseUrl READ selectedOrganizationBaseUrl NOTIFY stateChanged)
  // The organization's icon and name: its own, else those of its server settings.
  Q_PROPERTY(QString selectedOrganizationImageUrl READ selectedOrganizationImageUrl NOTIFY stateChanged)
  Q_PROPERTY(QString selectedOrganizationName READ selectedOrganizationName NOTIFY stateChanged)

 public:
  // Opens a link in the system's browser.
  using UrlOpener = std::function<bool(const QUrl&)>;

  AuthCubit(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<FetchApiKeyUseCase> fetchApiKey,
            std::shared_ptr<SaveTokenUseCase> saveToken, std::shared_ptr<GetTokenUseCase> getToken,
            std::shared_ptr<DeleteTokenUseCase> deleteToken, std::shared_ptr<MultiPollingService> multiPolling,
            std::shared_ptr<UpdatePresenceUseCase> updatePresence,
            std::shared_ptr<GetOrganizationSettingsUseCase> getOrganizationSettings,
            std::shared_ptr<SaveSessionIdUseCase> saveSessionId, std::shared_ptr<DeleteSessionIdUseCase> deleteSessionId,
            std::shared_ptr<SaveCsrftokenUseCase> saveCsrftoken, std::shared_ptr<GetCsrftokenUseCase> getCsrftoken,
            std::shared_ptr<GetSessionIdUseCase> getSessionId, std::shared_ptr<DeleteCsrftokenUseCase> deleteCsrftoken,
            std::shared_ptr<AddOrganizationUseCase> addOrganization,
            std::shared_ptr<GetOrganizationByIdUseCase> getOrganizationById,
            std::shared_ptr<GetAllOrganizationsUseCase> getAllOrganizations, std::shared_ptr<HttpClient> mainClient,
            QObject* parent = nullptr);

  // Replaces the system browser (tests).
  void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

  // Decides at start-up whether the user is signed in. Fails only when the
  // stored organizations cannot be read (isPending then stays true).
  QCoro::Task<> checkToken();
  // Reads the current server's settings, then requests its login page; fails
  // only when that request fails.
  QCoro::Task<> getServerSettings();
  // Password sign-in; every failure passes on after errorMessage is set.
  QCoro::Task<> login(QString email, QString password);
  // Makes a new one-time key and opens the server's web sign-in with it.
  QCoro::Task<> startOidcMobileFlow(QString loginUrl, QString realmUri);
  // Finishes a web sign-in with the code the server's page showed. Format and
  // HTTP failures become parseTokenError; others pass on.
  QCoro::Task<> parsePastedZulipCode(QString code);
  // Re-evaluates the sign-in state after a switch; failures pass on.
  QCoro::Task<> refreshAuthorizationForCurrentOrganization();
  // Probes and stores a newly entered organization link. Never fails.
  QCoro::Task<> saveBaseUrl(QString link);
  // Forgets the current link (the stored organization stays). Never fails.
  QCoro::Task<> clearBaseUrl();
  // The last organization was removed: no link, not signed in.
  QCoro::Task<> forgetOrganization();
  // Signs out of the current organization; fails only when deleting the
  // credentials fails twice.
  QCoro::Task<> logout();
  // The organization's server refused its credentials: signs it out once. The
  // current organization signs out as by logout(); another one loses its
  // credentials and its live connection. Never fails.
  QCoro::Task<> signOutRefusedOrganization(qint64 organizationId, QString baseUrl);

  // The link as stored: trimmed, one trailing "/" dropped.
  static QString normalizeBaseUrl(const QString& link);
  // Decrypts a pasted code (hexadecimal nonce, ciphertext and tag) with AES-256-GCM.
  static QString decryptManual(const QString& code, const QByteArray& key);
  // The web sign-in link, or an empty URL when it would leave the organization's
  // or the realm's host, or is not http(s).
  static QUrl signInLink(const QString& loginUrl, const QString& realmUri, const QString& otp,
                         const QString& organizationBaseUrl);

  // Views: each starts the operation and answers with operationFinished(ticket, ok).
  Q_INVOKABLE int getServerSettingsAsync();
  Q_INVOKABLE int loginAsync(const QString& email, const QString& password);
  Q_INVOKABLE int startOidcMobileFlowAsync(const QString& loginUrl);
  Q_INVOKABLE int parsePastedZulipCodeAsync(const QString& code);
  Q_INVOKABLE int saveBaseUrlAsync(const QString& link);
  Q_INVOKABLE int clearBaseUrlAsync();
  Q_INVOKABLE int logoutAsync();
  // The user's Retry while the keyring is unreadable: the start-up check again,
  // which may ask once to unlock the keyring.
  Q_INVOKABLE void retryKeyring();
  // The same check without asking; it runs by itself when the keyring appears or
  // is unlocked.
  void recheckKeyring();

  bool isPending() const { return state().isPending; }
  bool isAuthorized() const { return state().isAuthorized; }
  bool keyringLocked() const { return state().keyringLocked; }
  QString errorMessage() const { return state().errorMessage.value_or(QString()); }
  bool isParseTokenPending() const { return state().isParseTokenPending; }
  QString parseTokenError() const { return state().parseTokenError.value_or(QString()); }
  bool hasBaseUrl() const { return state().hasBaseUrl; }
  QString webSignInLink() const { return state().webSignInLink.value_or(QString()); }
  bool pasteBaseUrlPending() const { return state().pasteBaseUrlPending; }
  bool serverSettingsPending() const { return state().serverSettingsPending; }
  bool hasServerSettings() const { return state().serverSettings.has_value(); }
  QVariantList externalMethods() const;
  bool hasSelectedOrganization() const { return state().selectedOrganization.has_value(); }
  QString selectedOrganizationBaseUrl() const;
  QString selectedOrganizationImageUrl() const;
  QString selectedOrganizationName() const;

 Q_SIGNALS:
  void operationFinished(int ticket, bool ok);

 private:
  struct Deps;
  // Runs the task and reports its end under a new ticket.
  int track(QCoro::Task<> task, const char* where);
  // Emits a copy of the state changed by `change`.
  template <class F>
  void update(F&& change) {
    AuthState next = state();
    change(next);
    emitState(std::move(next));
  }

  // The stored credentials cannot be read now: signed in as far as the views go,
  // and watching for the keyring.
  void keyringUnreadable();
  QCoro::Task<> retryKeyringCheck();

  std::shared_ptr<Deps> deps_;
  KeyringWatch* keyringWatch_ = nullptr;
  bool keyringRetrying_ = false;
  // The keyring changed while a check ran: check once more after it.
  bool keyringRecheckWanted_ = false;
  // A Retry whose check, which may ask to unlock, has not started yet.
  bool keyringRetryWanted_ = false;
  // Organizations whose refusal is being handled.
  QSet<qint64> signingOut_;
  UrlOpener openUrl_;
  int nextTicket_ = 1;
  // Each refresh and settings read bumps its counter; a run that finds it
  // moved on was overtaken and emits nothing more.
  quint64 refreshGeneration_ = 0;
  quint64 settingsGeneration_ = 0;
};
