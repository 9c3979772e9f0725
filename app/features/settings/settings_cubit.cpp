/*
 * Loads the two chat sorting flags into the first state and writes changes back to the preference
 * store before emitting them.
 */
#include "features/settings/settings_cubit.h"

#include "core/preferences/preference_store.h"

#include <stdexcept>

namespace {

SettingsState readSettings(const PreferenceStore& preferences) {
  SettingsState state;
  // A key that was never stored reads as false.
  state.prioritizePersonalUnread = preferences.optBool(SettingsCubit::prioritizePersonalUnreadKey).value_or(false);
  state.prioritizeUnmutedUnreadChannels =
      preferences.optBool(SettingsCubit::prioritizeUnmutedUnreadChannelsKey).value_or(false);
  return state;
}

void writeBool(PreferenceStore& preferences, const QString& key, bool value) {
  preferences.setBool(key, value);
  // sync() decides whether the write counts as saved; its failure becomes the exception that stops
  // saveChatSortingSettings before it emits.
  if (!preferences.sync()) throw std::runtime_error("could not save the preference " + key.toStdString());
}

}  // namespace

// The base is initialized before the member, so readSettings uses the pointer before it is moved.
// It must not be null.
SettingsCubit::SettingsCubit(std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : Cubit<SettingsState>(readSettings(*preferences), parent), preferences_(std::move(preferences)) {}

QCoro::Task<> SettingsCubit::saveChatSortingSettings(bool prioritizePersonalUnread,
                                                     bool prioritizeUnmutedUnreadChannels) {
  writeBool(*preferences_, prioritizePersonalUnreadKey, prioritizePersonalUnread);
  writeBool(*preferences_, prioritizeUnmutedUnreadChannelsKey, prioritizeUnmutedUnreadChannels);
  emitState(SettingsState{prioritizePersonalUnread, prioritizeUnmutedUnreadChannels});
  co_return;
}
