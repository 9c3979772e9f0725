/*
 * Holds what the settings screen shows and passes its choices on. componentComplete finds the
 * collaborators and then calls loadPrefs, which fills the sound from the preference store and the
 * sorting flags from SettingsCubit. The flags are copies: saving goes through SettingsCubit, and
 * reloadSortingFlags must run afterwards to bring them up to date. The language is not held here
 * but read from LocaleSettings on each request.
 */
#include "features/profile/profile_view_state.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "features/app/app_holders.h"
#include "features/authentication/auth_cubit.h"
#include "features/settings/settings_cubit.h"
#include "i18n/locale_settings.h"
#include "services/localization/localization_service.h"
#include "services/notifications/audio_player.h"

#include <QDebug>
#include <QPointer>

QString knownNotificationSound(const std::optional<QString>& stored) {
  // Any other stored text, such as "audio/old.wav", gives the pop sound, as does a missing value.
  if (stored && (*stored == kPopSound || *stored == kWhoopSound)) return *stored;
  return kPopSound;
}

ProfileViewState::ProfileViewState(QObject* parent) : QObject(parent), player_(std::make_unique<AudioPlayer>()) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &ProfileViewState::languageChanged);
}

// Defined here because the header only forward-declares AudioPlayer, and unique_ptr needs the
// complete type to delete it. The same holds for setPlayer.
ProfileViewState::~ProfileViewState() = default;

void ProfileViewState::setPlayer(std::unique_ptr<AudioPlayer> player) { player_ = std::move(player); }

// QML calls this once the object's properties are set. Only empty members are filled, so
// collaborators set beforehand win, and all of them must be in place before loadPrefs reads them.
void ProfileViewState::componentComplete() {
  auto& container = Container::instance();
  if (!preferences_ && container.isRegistered<PreferenceStore>()) preferences_ = container.get<PreferenceStore>();
  if (!settings_) settings_ = AppHolders::instance()->shared<SettingsCubit>();
  if (!localization_ && container.isRegistered<LocalizationService>()) {
    localization_ = container.get<LocalizationService>();
  }
  loadPrefs();
}

QString ProfileViewState::language() const {
  return AppLocaleUtils::languageCode(LocaleSettings::instance().currentLocale());
}

void ProfileViewState::loadPrefs() {
  // Without a store prefsLoaded_ stays false, and the sorting flags are not read either.
  if (!preferences_) return;
  selectedSound_ = knownNotificationSound(preferences_->optString(kNotificationSoundKey));
  prefsLoaded_ = true;
  if (settings_) {
    prioritizePersonalUnread_ = settings_->prioritizePersonalUnread();
    prioritizeUnmutedUnreadChannels_ = settings_->prioritizeUnmutedUnreadChannels();
  }
  Q_EMIT changed();
}

void ProfileViewState::handleSoundChanged(const QString& assetPath) {
  // Until the stored sound has been read, a change reported by the view must not overwrite it.
  if (!prefsLoaded_ || !preferences_ || assetPath.isEmpty()) return;
  // Normalized before storing, so the store, the shown value and the played sound agree.
  const QString sound = knownNotificationSound(assetPath);
  preferences_->setString(kNotificationSoundKey, sound);
  selectedSound_ = sound;
  Q_EMIT changed();
  playSelected();
}

void ProfileViewState::playSelected() {
  if (player_) player_->play(selectedSound_);
}

QCoro::Task<bool> ProfileViewState::saveChatSortingTask(bool prioritizePersonalUnread,
                                                        bool prioritizeUnmutedUnreadChannels) {
  // The local shared_ptr keeps the cubit alive while the save is suspended, even if this object
  // goes away.
  auto settings = settings_;
  if (!settings) co_return false;
  try {
    auto task = settings->saveChatSortingSettings(prioritizePersonalUnread, prioritizeUnmutedUnreadChannels);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning() << "saving the chat sorting failed:" << e.what();
    co_return false;
  }
  co_return true;
}

QCoro::QmlTask ProfileViewState::saveChatSorting(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels) {
  return saveChatSortingTask(prioritizePersonalUnread, prioritizeUnmutedUnreadChannels);
}

void ProfileViewState::reloadSortingFlags() {
  if (!settings_) return;
  prioritizePersonalUnread_ = settings_->prioritizePersonalUnread();
  prioritizeUnmutedUnreadChannels_ = settings_->prioritizeUnmutedUnreadChannels();
  Q_EMIT changed();
}

void ProfileViewState::setLanguage(const QString& code) {
  for (AppLocale locale : AppLocaleUtils::supportedLocales()) {
    // The first locale with a matching code is applied; an unknown code changes nothing.
    if (AppLocaleUtils::languageCode(locale) != code) continue;
    if (localization_) spawn(localization_->setLocale(locale), "setLocale");
    return;
  }
}

void ProfileViewState::logout() {
  // The logout runs detached, so this returns without waiting for it.
  if (auto* auth = AppHolders::instance()->get<AuthCubit>()) spawn(auth->logout(), "logout");
}
