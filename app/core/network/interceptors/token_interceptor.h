#pragma once

#include <functional>
#include <memory>

#include "core/network/http_client.h"

class TokenStorage;

// Adds the Basic authorization of the organization's stored token to requests that
// go to that organization; on a 401 answer outside the sign-in paths signs the user
// out, one sign-out at a time across all instances.
class TokenInterceptor : public Interceptor {
 public:
  static inline const QByteArray kAccept = "application/json, text/javascript, */*; q=0.01";

  explicit TokenInterceptor(std::shared_ptr<TokenStorage> tokenStorage);

  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;
  QCoro::Task<> onError(HttpException error, RequestOptions options) override;

  // What a 401 answer runs: the application's sign-out, set where it is known.
  using SignOut = std::function<QCoro::Task<>()>;
  static void setSignOut(SignOut signOut) { signOutHook() = std::move(signOut); }
  static SignOut signOut() { return signOutHook(); }

  // True while a sign-out started here runs.
  static bool isSigningOut() { return signingOut_; }
  // The paths whose 401 answers never sign out.
  static bool isExemptPath(const RequestOptions& options);
  // What a request gets instead of being sent when the stored key cannot be read
  // (a locked or missing keyring): "keyring locked — unlock to continue". The next
  // request reads the keyring again.
  static HttpException keyringLocked(const RequestOptions& options);

 private:
  static SignOut& signOutHook() {
    static SignOut hook;
    return hook;
  }

  std::shared_ptr<TokenStorage> tokenStorage_;
  static inline bool signingOut_ = false;
};
