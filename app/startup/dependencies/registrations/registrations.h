#pragma once

// One registration function per area; configureDependencies calls them in one
// fixed order (configure_dependencies.cpp). An area registers only its own types.

#include "core/dependency_injection/container.h"

#include <memory>

class CoreModule;
struct RealTimeModule;

// Platform stores and services. The preference store is asynchronous: it is
// awaited right after this area, before anything is made.
void registerCore(Container& c, const std::shared_ptr<CoreModule>& core);
void registerOrganizations(Container& c);
void registerAuthentication(Container& c);
void registerUsers(Container& c);
void registerChannels(Container& c);
void registerMessages(Container& c);
void registerDrafts(Container& c);
void registerKorvane(Container& c);
void registerAllChats(Container& c);
void registerPushMessaging(Container& c);
void registerRealTime(Container& c, const std::shared_ptr<RealTimeModule>& realTime);
void registerProfile(Container& c);
void registerMessenger(Container& c);
void registerEmoji(Container& c);
void registerShell(Container& c);
void registerConversations(Container& c);
void registerUpdate(Container& c);
void registerDownloads(Container& c);
// Message actions, selection, forwarding and paste.
void registerMessageActions(Container& c);
// Makes LogsCubit (and the logger) at once.
void registerLogs(Container& c);
// Last: makes NotificationsCubit at once.
void registerNotifications(Container& c);

// A use case, data source or repository made new on each request from one
// dependency taken from the container.
template <class T, class Dependency>
void registerFactoryOf(Container& c) {
  c.registerFactory<T>([](Container& c) { return std::make_shared<T>(c.get<Dependency>()); });
}

// The same, known by its interface I.
template <class I, class Impl, class... Dependencies>
void registerFactoryAs(Container& c) {
  c.registerFactory<I>([](Container& c) -> std::shared_ptr<I> {
    return std::make_shared<Impl>(c.get<Dependencies>()...);
  });
}
