#pragma once

#include "core/state/cubit.h"
#include "features/settings/settings_state.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <memory>

class PreferenceStore;

// The chat sorting preferences, read at creation and saved on change.
class SettingsCubit : public Cubit<SettingsState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool prioritizePersonalUnread READ prioritizePersonalUnread NOTIFY stateChanged)
  Q_PROPERTY(bool prioritizeUnmutedUnreadChannels READ prioritizeUnmutedUnreadChannels NOTIFY stateChanged)

 public:
  static inline const QString prioritizePersonalUnreadKey = QStringLiteral("prioritizePersonalUnread");
  static inline const QString prioritizeUnmutedUnreadChannelsKey = QStringLiteral("prioritizeUnmutedUnreadChannels");

  explicit SettingsCubit(std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);

  // Stores both flags, then emits them; a failed write throws and keeps the old state.
  QCoro::Task<> saveChatSortingSettings(bool prioritizePersonalUnread, bool prioritizeUnmutedUnreadChannels);

  bool prioritizePersonalUnread() const { return state().prioritizePersonalUnread; }
  bool prioritizeUnmutedUnreadChannels() const { return state().prioritizeUnmutedUnreadChannels; }

 private:
  std::shared_ptr<PreferenceStore> preferences_;
};
