/*
 * Hands the application-wide state holders to QML and C++ from one shared instance. Each getter
 * goes through holder<T>(), which returns the kept object or, on the first read, takes it from the
 * container, keeps it and runs onFirstRead(). The two specializations here give that first read a
 * side effect for authentication and theme.
 */
#include "features/app/app_holders.h"

#include "core/async/spawn.h"
#include "core/config/theme/theme.h"

#include "features/all_chats/all_chats_cubit.h"
#include "features/authentication/auth_cubit.h"
#include "features/call/call_cubit.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/downloads/download_files_cubit.h"
#include "features/logs/logs_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/mute/mute_cubit.h"
#include "features/notifications/notifications_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "features/real_time/real_time_cubit.h"
#include "features/settings/settings_cubit.h"
#include "features/theme/theme_cubit.h"
#include "features/update/update_cubit.h"

// The token check starts with the first read.
template <>
void AppHolders::onFirstRead<AuthCubit>(AuthCubit& cubit) {
  // The read does not wait for the check, so the caller can get the holder before the token has
  // been checked. The holder is already kept at this point, so reading it again from within the
  // check does not start another one.
  spawn(cubit.checkToken(), "checkToken");
}

// The theme every view reads follows the holder from its first read on.
template <>
void AppHolders::onFirstRead<ThemeCubit>(ThemeCubit& cubit) {
  cubit.drive(Theme::instance());
}

AppHolders::AppHolders(Container& container, QObject* parent) : QObject(parent), container_(container) {}

// Created on the first call and never deleted, so the kept holders are not torn down by static
// destruction at exit.
AppHolders* AppHolders::instance() {
  static AppHolders* holders = new AppHolders(Container::instance());
  return holders;
}

// The QML engine calls this for the singleton. C++ ownership keeps an engine from deleting the
// instance that C++ callers share.
AppHolders* AppHolders::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}

// The next read of each type takes it from the container again and repeats its first-read action.
// A holder that someone else still shares outlives this call.
void AppHolders::reset() { kept_.clear(); }

// The getters are defined here because holder<T>() needs the complete cubit types, while the
// header only declares two of them by name.
QObject* AppHolders::updateCubit() { return holder<UpdateCubit>(); }
QObject* AppHolders::authCubit() { return holder<AuthCubit>(); }
QObject* AppHolders::realTimeCubit() { return holder<RealTimeCubit>(); }
QObject* AppHolders::profileCubit() { return holder<ProfileCubit>(); }
QObject* AppHolders::emojiKeyboardCubit() { return holder<EmojiKeyboardCubit>(); }
QObject* AppHolders::allChatsCubit() { return holder<AllChatsCubit>(); }
QObject* AppHolders::organizationsCubit() { return holder<OrganizationsCubit>(); }
QObject* AppHolders::settingsCubit() { return holder<SettingsCubit>(); }
QObject* AppHolders::themeCubit() { return holder<ThemeCubit>(); }
QObject* AppHolders::callCubit() { return holder<CallCubit>(); }
QObject* AppHolders::channelChatCubit() { return holder<ChannelChatCubit>(); }
QObject* AppHolders::chatCubit() { return holder<ChatCubit>(); }
QObject* AppHolders::notificationsCubit() { return holder<NotificationsCubit>(); }
QObject* AppHolders::infoPanelCubit() { return holder<InfoPanelCubit>(); }
QObject* AppHolders::logsCubit() { return holder<LogsCubit>(); }
QObject* AppHolders::messengerCubit() { return holder<MessengerCubit>(); }
QObject* AppHolders::draftsCubit() { return holder<DraftsCubit>(); }
QObject* AppHolders::downloadFilesCubit() { return holder<DownloadFilesCubit>(); }
QObject* AppHolders::messagesCubit() { return holder<MessagesCubit>(); }
QObject* AppHolders::messagesSelectCubit() { return holder<MessagesSelectCubit>(); }
QObject* AppHolders::muteCubit() { return holder<MuteCubit>(); }
