/*
 * Registers the base services the other areas build on: preferences, secure storage, network,
 * database, media and window. Most makers forward to CoreModule, so a caller can supply its own
 * module to change where these objects come from.
 */
#include "core/dependency_injection/core_module.h"
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/dio_factory.h"
#include "core/network/http_client.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "navigation/app_shell_controller.h"
#include "services/localization/localization_service.h"
#include "services/media/media_player.h"
#include "services/notifications/desktop_notifier.h"
#include "services/token_storage/secure_store.h"
#include "services/token_storage/token_storage.h"
#include "services/window/app_window.h"

// The module must not be null, since the makers use it unchecked; configureDependencies creates
// one when none is given. The lambdas copy the shared_ptr, which keeps the module alive after the
// start has returned.
void registerCore(Container& c, const std::shared_ptr<CoreModule>& core) {
  // Made asynchronously, which is why configureDependencies awaits allReady before it registers
  // the other areas.
  c.registerSingletonAsync<PreferenceStore>([core] { return core->preferenceStore(); });
  c.registerLazySingleton<SecureStore>([core] { return core->secureStore(); });
  c.registerLazySingleton<DesktopNotifier>([core] { return core->desktopNotifications(); });
  c.registerLazySingleton<LocalizationService>([] { return std::make_shared<LocalizationService>(); });
  c.registerLazySingleton<AppWindow>([] { return mainAppWindow(); });
  c.registerFactory<DioFactory>([] { return std::make_shared<DioFactory>(); });
  // This maker is passed the container so that the module can look up what the client needs.
  c.registerLazySingleton<HttpClient>([core](Container& c) { return core->mainHttpClient(c); });
  c.registerLazySingleton<AppDatabase>([core] { return core->appDatabase(); });
  c.registerLazySingleton<TokenStorage>([core](Container& c) { return core->tokenStorage(c); });
  c.registerFactory<MediaPlayer>([core] { return core->mediaPlayer(); });
  c.registerLazySingleton<VideoController>([core](Container& c) { return core->videoController(c); });
  c.registerLazySingleton<AppShellController>([core] { return core->provideAppShellController(); });
}
