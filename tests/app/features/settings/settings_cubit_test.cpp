/*
 * Checks that the chat sorting flags outlive their holder through the preferences file, and that a
 * failed save changes nothing in memory. Each test puts a store on a path in its own temporary
 * folder, awaits the save and counts the state changes it announces.
 */
#include "core/preferences/preference_store.h"
#include "features/settings/settings_cubit.h"

#include "support/await.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

TEST(SettingsCubitTest, SavedFlagsAreReadBackByANewHolder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  {
    SettingsCubit fresh(std::make_shared<PreferenceStore>(path));
    EXPECT_EQ(fresh.state(), (SettingsState{false, false}));
    int states = 0;
    QObject::connect(&fresh, &CubitBase::stateChanged, [&] { ++states; });
    await(fresh.saveChatSortingSettings(true, false));
    EXPECT_EQ(fresh.state(), (SettingsState{true, false}));
    EXPECT_EQ(states, 1);
  }
  // This holder has a store of its own; only the path is shared, so the true and false it reads
  // come from the file.
  SettingsCubit restarted(std::make_shared<PreferenceStore>(path));
  EXPECT_EQ(restarted.state(), (SettingsState{true, false}));
  EXPECT_TRUE(restarted.prioritizePersonalUnread());
  EXPECT_FALSE(restarted.prioritizeUnmutedUnreadChannels());
}

TEST(SettingsCubitTest, AFailedWriteKeepsTheStateAndReachesTheCaller) {
  QTemporaryDir dir;
  // A regular file where the preferences' folder should be: nothing can be written.
  QFile blocker(dir.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  // Opening for writing already created the file, and it stays on disk after closing, so no folder
  // can take its name.
  blocker.close();
  SettingsCubit cubit(std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("blocked/preferences.ini"))));
  int states = 0;
  QObject::connect(&cubit, &CubitBase::stateChanged, [&] { ++states; });
  EXPECT_ANY_THROW(await(cubit.saveChatSortingSettings(true, true)));
  EXPECT_EQ(cubit.state(), (SettingsState{false, false}));
  EXPECT_EQ(states, 0);
}

}  // namespace
