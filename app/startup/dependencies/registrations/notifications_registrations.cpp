/*
 * Registers the service for desktop notifications and makes NotificationsCubit at once. Building
 * it pulls in the messenger, profile and organizations holders, so the other areas must be
 * registered first.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/preferences/preference_store.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/messenger_cubit.h"
#include "features/notifications/notifications_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/notifications/audio_player.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/local_notifications_service.h"
#include "services/real_time/multi_polling_service.h"
#include "services/window/app_window.h"

void registerNotifications(Container& c) {
  // Has to be registered before the eager singleton below, which asks for it immediately. As a
  // factory it gives a second service to a second caller.
  c.registerFactory<LocalNotificationsService>([](Container& c) {
    return std::make_shared<LocalNotificationsService>(c.get<DesktopNotifier>(), c.get<MessengerCubit>(),
                                                       c.get<OrganizationsCubit>(), c.get<GetMessageByIdUseCase>(),
                                                       c.get<PreferenceStore>(), c.get<AppWindow>());
  });
  // MessengerCubit arrives here directly and again through the notifications service; being a
  // singleton, it is the same object. C++ leaves the order of these get calls open, so no maker
  // may rely on another having run first.
  c.registerEagerSingleton<NotificationsCubit>([](Container& c) {
    return std::make_shared<NotificationsCubit>(c.get<MultiPollingService>(), c.get<ProfileCubit>(),
                                                c.get<MessengerCubit>(), c.get<PreferenceStore>(),
                                                c.get<LocalNotificationsService>());
  });
}
