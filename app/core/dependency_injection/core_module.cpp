/*
 * Builds the objects that the container hands out, taking their dependencies from the container
 * passed in. Most methods create a new object per call, so sharing depends on how they are
 * registered; the media player is the exception and is tracked here by a weak pointer.
 */
#include "core/dependency_injection/core_module.h"

#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "navigation/app_shell_controller.h"
#include "services/media/media_player.h"
#include "services/notifications/desktop_notifier.h"
#include "services/token_storage/secure_store.h"
#include "services/token_storage/secure_token_storage.h"

QCoro::Task<std::shared_ptr<PreferenceStore>> CoreModule::preferenceStore() {
  co_return std::make_shared<PreferenceStore>();
}

std::shared_ptr<SecureStore> CoreModule::secureStore() { return std::make_shared<KeychainSecureStore>(); }

std::shared_ptr<DesktopNotifier> CoreModule::desktopNotifications() { return createDesktopNotifier(); }

std::shared_ptr<HttpLogSink> CoreModule::httpLogSink(Container& c) {
  if (c.isRegistered<HttpLogSink>()) return c.get<HttpLogSink>();
  // The fallback is not registered, so each call without a registered sink makes another.
  return std::make_shared<DebugHttpLogSink>();
}

std::shared_ptr<HttpClient> CoreModule::mainHttpClient(Container& c) {
  auto preferences = c.get<PreferenceStore>();
  // A missing preference becomes an empty string, and surrounding spaces are dropped.
  const QString baseUrl = preferences->optString(QStringLiteral("baseUrl")).value_or(QString()).trimmed();
  return DioFactory::build(baseUrl, c.get<TokenStorage>(), httpLogSink(c));
}

std::shared_ptr<AppDatabase> CoreModule::appDatabase() { return std::make_shared<AppDatabase>(); }

std::shared_ptr<TokenStorage> CoreModule::tokenStorage(Container& c) {
  return std::make_shared<SecureTokenStorage>(c.get<SecureStore>());
}

std::shared_ptr<MediaPlayer> CoreModule::mediaPlayer() {
  // Its engine and threads end with the last holder, not with the application.
  if (auto held = mediaPlayer_.lock()) return held;
  auto player = std::make_shared<MediaPlayer>();
  // Only a weak reference is kept. Registering this method as a lazy singleton would make the
  // container a holder and keep the player alive.
  mediaPlayer_ = player;
  return player;
}

std::shared_ptr<VideoController> CoreModule::videoController(Container& c) {
  // The callback holds the container by reference, so the container must outlive every use of it.
  return std::make_shared<VideoController>([&c] { return c.get<MediaPlayer>(); });
}

std::shared_ptr<AppShellController> CoreModule::provideAppShellController() {
  return std::make_shared<AppShellController>();
}
