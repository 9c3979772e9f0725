#include "features/app/app_holders.h"

#include "core/async/spawn.h"

#include "features/authentication/auth_cubit.h"
#include "features/logs/logs_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/notifications/notifications_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "features/real_time/real_time_cubit.h"

// The token check starts with the first read.
template <>
void AppHolders::onFirstRead<AuthCubit>(AuthCubit& cubit) {
  spawn(cubit.checkToken(), "checkToken");
}

AppHolders::AppHolders(Container& container, QObject* parent) : QObject(parent), container_(container) {}

AppHolders* AppHolders::instance() {
  static AppHolders* holders = new AppHolders();
  return holders;
}

AppHolders* AppHolders::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}

QObject* AppHolders::authCubit() { return holder<AuthCubit>(); }
QObject* AppHolders::realTimeCubit() { return holder<RealTimeCubit>(); }
QObject* AppHolders::profileCubit() { return holder<ProfileCubit>(); }
QObject* AppHolders::organizationsCubit() { return holder<OrganizationsCubit>(); }
QObject* AppHolders::notificationsCubit() { return holder<NotificationsCubit>(); }
QObject* AppHolders::logsCubit() { return holder<LogsCubit>(); }
QObject* AppHolders::messengerCubit() { return holder<MessengerCubit>(); }
QObject* AppHolders::messagesCubit() { return holder<MessagesCubit>(); }
QObject* AppHolders::messagesSelectCubit() { return holder<MessagesSelectCubit>(); }
