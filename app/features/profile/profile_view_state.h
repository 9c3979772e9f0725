#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AudioPlayer;
class AuthCubit;
class LocalizationService;
class PreferenceStore;
class SettingsCubit;

// The two notification sounds the settings offer.
inline const QString kPopSound = QStringLiteral("audio/pop.wav");
inline const QString kWhoopSound = QStringLiteral("audio/whoop.wav");
inline const QString kNotificationSoundKey = QStringLiteral("notificationSound");

// The stored sound as the settings show and play it: one of the two assets, else "audio/pop.wav".
QString knownNotificationSound(const std::optional<QString>& stored);

// What the settings screen keeps while it is open: the chosen sound with its
// preview player and the two chat-sorting flags, read once when it opens.
class ProfileViewState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString selectedSound READ selectedSound NOTIFY changed)
  // The sound entry shows once the preference store has been read.
  Q_PROPERTY(bool prefsLoaded READ prefsLoaded NOTIFY changed)
  Q_PROPERTY(bool prioritizePersonalUnread READ prioritizePersonalUnread NOTIFY changed)
  Q_PROPERTY(bool prioritizeUnmutedUnreadChannels READ prioritizeUnmutedUnreadChannels NOTIFY changed)
  // "en" or "ru".
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)

 public:
  explicit ProfileViewState(QObject* parent = nullptr);
  ~ProfileViewState() override;

  void classBegin() override {}
  void componentComplete() override;

  // For tests; the container's and the views' holders otherwise.
  void setPreferences(std::shared_ptr<PreferenceStore> preferences) { preferences_ = std::move(preferences); }
  void setSettingsCubit(std::shared_ptr<SettingsCubit> cubit) { settings_ = std::move(cubit); }
  void setPlayer(std::unique_ptr<AudioPlayer> player);
  void setLocalization(std::shared_ptr<LocalizationService> localization) { localization_ = std::move(localization); }

  QString selectedSound() const { return selectedSound_; }
  bool prefsLoaded() const { return prefsLoaded_; }
  bool prioritizePersonalUnread() const { return prioritizePersonalUnread_; }
  bool prioritizeUnmutedUnreadChannels() const { return prioritizeUnmutedUnreadChannels_; }
  QString language() const;

  // Reads the stored sound and the sorting flags.
  Q_INVOKABLE void loadPrefs();
  // Stores the chosen asset, shows it and plays it.
  Q_INVOKABLE void handleSoundChanged(const QString& assetPath);
  // Plays the selected sound from its start; errors are ignored.
  Q_INVOKABLE void playSelected();
  // The sorting dialog's "Save": resolves to true once stored, false when storing failed.
  Q_INVOKABLE QCoro::QmlTask saveChatSorting(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels);
  QCoro::Task<bool> saveChatSortingTask(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels);
  // After a saved dialog: the flags as SettingsCubit holds them now.
  Q_INVOKABLE void reloadSortingFlags();
  // The language chosen in the drop-down ("en" or "ru").
  Q_INVOKABLE void setLanguage(const QString& code);
  // "Logout".
  Q_INVOKABLE void logout();

 Q_SIGNALS:
  void changed();
  void languageChanged();

 private:
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<SettingsCubit> settings_;
  std::shared_ptr<LocalizationService> localization_;
  std::unique_ptr<AudioPlayer> player_;
  QString selectedSound_ = kPopSound;
  bool prefsLoaded_ = false;
  bool prioritizePersonalUnread_ = false;
  bool prioritizeUnmutedUnreadChannels_ = false;
};
