// Sign-in: the public server settings and the password exchange for an API key.

#include "router.h"
#include "state.h"

namespace {

// Fills in every key as the newest feature level has it, then adjusts the object to the realm's
// configured level before sending. The sign-in methods are fixed here, while names, version and
// external methods come from the realm settings. Both address keys use the origin the client
// reached, so they fit whatever port the server runs on.
void serverSettings(Call& call) {
  const RealmSettings& realm = call.state.world.realm;
  const QString origin = call.baseUrl();
  QJsonObject settings{
      {QStringLiteral("authentication_methods"),
       QJsonObject{{QStringLiteral("password"), true},
                   {QStringLiteral("dev"), false},
                   {QStringLiteral("email"), true},
                   {QStringLiteral("ldap"), false},
                   {QStringLiteral("remoteuser"), false},
                   {QStringLiteral("github"), false},
                   {QStringLiteral("azuread"), false},
                   {QStringLiteral("gitlab"), false},
                   {QStringLiteral("apple"), false},
                   {QStringLiteral("google"), false},
                   {QStringLiteral("saml"), false},
                   {QStringLiteral("openid connect"), false}}},
      {QStringLiteral("external_authentication_methods"), realm.externalAuthenticationMethods},
      {QStringLiteral("zulip_version"), realm.zulipVersion},
      {QStringLiteral("zulip_merge_base"), realm.zulipMergeBase},
      {QStringLiteral("zulip_feature_level"), realm.featureLevel},
      {QStringLiteral("push_notifications_enabled"), realm.pushNotificationsEnabled},
      {QStringLiteral("is_incompatible"), false},
      {QStringLiteral("email_auth_enabled"), true},
      {QStringLiteral("require_email_format_usernames"), true},
      {QStringLiteral("realm_uri"), origin},
      {QStringLiteral("realm_url"), origin},
      {QStringLiteral("realm_name"), realm.name},
      {QStringLiteral("realm_icon"), realm.icon},
      {QStringLiteral("realm_description"), realm.description},
      {QStringLiteral("realm_web_public_access_enabled"), false},
  };
  // Keys of later levels are left out below them, as an older server does.
  if (realm.featureLevel < 257) settings.remove(QStringLiteral("realm_url"));
  // The key appears from level 488 on: at 487 the methods have no "discord" entry at all, at 488
  // it is there and false.
  if (realm.featureLevel >= 488) {
    // toObject() gives a copy, so the extended object has to be inserted again to take effect.
    QJsonObject methods = settings.value(QStringLiteral("authentication_methods")).toObject();
    methods.insert(QStringLiteral("discord"), false);
    settings.insert(QStringLiteral("authentication_methods"), methods);
  }
  call.success(settings);
}

// An unknown email and a wrong password get the same 401, so the answer doesn't tell which of the
// two was wrong.
void fetchApiKey(Call& call) {
  const QString username = call.params.str(QStringLiteral("username"));
  const QString password = call.params.str(QStringLiteral("password"));
  const User* user = call.state.world.userByEmail(username);
  if (!user || user->password != password) {
    throw ApiError(401, QStringLiteral("AUTHENTICATION_FAILED"), QStringLiteral("Your username or password is incorrect"));
  }
  // Tested after the password, so only a caller with the right password learns that the account is
  // deactivated.
  if (!user->isActive) {
    throw ApiError(401, QStringLiteral("USER_DEACTIVATED"), QStringLiteral("Account is deactivated"));
  }
  call.success(QJsonObject{{QStringLiteral("api_key"), user->apiKey},
                           {QStringLiteral("email"), user->email},
                           {QStringLiteral("user_id"), user->id}});
}

}  // namespace

// Both routes are public because a client calls them before it has an API key.
void registerAuthRoutes(Router& router) {
  router.publicApi(Method::Get, "/server_settings", serverSettings);
  router.publicApi(Method::Post, "/fetch_api_key", fetchApiKey);
}
