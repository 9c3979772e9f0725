#include "startup/dependencies/configure_dependencies.h"

#include "core/dependency_injection/container.h"
#include "core/dependency_injection/core_module.h"
#include "startup/dependencies/registrations/registrations.h"
#include "data/real_time_events/repositories_impl/real_time_events_repository_impl.h"

QCoro::Task<> configureDependencies(Container& c, std::shared_ptr<CoreModule> core) {
  if (!core) core = std::make_shared<CoreModule>();
  auto realTime = std::make_shared<RealTimeModule>();

  registerCore(c, core);
  // Nothing is made before the preference store is there.
  co_await c.allReady();

  // Plain registrations: their order does not matter.
  registerOrganizations(c);
  registerAuthentication(c);
  registerUsers(c);
  registerChannels(c);
  registerMessages(c);
  registerDrafts(c);
  registerKorvane(c);
  registerAllChats(c);
  registerPushMessaging(c);
  registerRealTime(c, realTime);
  registerProfile(c);
  registerMessenger(c);
  registerEmoji(c);
  registerShell(c);
  registerConversations(c);
  registerUpdate(c);
  registerDownloads(c);
  registerMessageActions(c);

  // Areas that make an object at once come after everything it needs.
  registerLogs(c);

  // Last: makes NotificationsCubit and, through it, the event service and the
  // profile, messenger and organizations holders.
  registerNotifications(c);
}

QCoro::Task<> configureDependencies() { return configureDependencies(Container::instance()); }
