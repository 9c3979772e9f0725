/*
 * Runs configureDependencies with a test core module in a temporary folder, then reads the holders
 * through AppHolders, both as Qt properties and by type. The order matters: first nothing has been
 * read, then each property is read twice, then the theme holder's mode changes must reach the
 * Theme singleton. The holders are settled last, while the container and the folder beneath them
 * still exist.
 */
#include "features/app/app_holders.h"

#include "core/config/theme/theme.h"
#include "startup/dependencies/configure_dependencies.h"
#include "features/authentication/auth_cubit.h"
#include "features/theme/theme_cubit.h"
#include "support/app_holders_settle.h"
#include "support/await.h"
#include "support/test_core_module.h"

#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TestCoreModule;

TEST(AppHolders, ReadsEachHolderOnceKeepsItAndDrivesTheTheme) {
  QTemporaryDir folder;
  Container container;
  await(configureDependencies(container, std::make_shared<TestCoreModule>(folder.path())));
  AppHolders holders(container);

  // Nothing is read before a view asks.
  EXPECT_FALSE(holders.wasRead<AuthCubit>());
  EXPECT_FALSE(holders.wasRead<ThemeCubit>());

  // Every holder reads as the same object each time, factories included.
  const QStringList present = {"authCubit",        "realTimeCubit",    "profileCubit",       "emojiKeyboardCubit",
                               "organizationsCubit", "settingsCubit",  "themeCubit",         "callCubit",
                               "channelChatCubit", "chatCubit",        "notificationsCubit", "infoPanelCubit",
                               "logsCubit",        "messengerCubit",   "draftsCubit"};
  const QMetaObject* meta = holders.metaObject();
  // Starting at propertyOffset leaves out objectName, which is inherited from QObject. A property
  // missing from the list above may read as null, but it must then read as null both times.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    SCOPED_TRACE(property.name());
    auto* first = property.read(&holders).value<QObject*>();
    EXPECT_EQ(property.read(&holders).value<QObject*>(), first);
    if (present.contains(QString::fromLatin1(property.name()))) {
      EXPECT_NE(first, nullptr);
    }
  }
  EXPECT_TRUE(holders.wasRead<AuthCubit>());
  // The container builds another ThemeCubit for this get, so a view that went to it directly would
  // hold a different object from the kept one.
  EXPECT_NE(holders.themeCubit(), container.get<ThemeCubit>().get()) << "the theme holder is a factory";

  // The theme follows the kept theme holder.
  auto* theme = holders.get<ThemeCubit>();
  await(theme->setThemeMode(ThemeMode::light));
  EXPECT_FALSE(Theme::instance()->dark());
  await(theme->setThemeMode(ThemeMode::dark));
  EXPECT_TRUE(Theme::instance()->dark());

  // The sign-in check the first read started ends before the holders go.
  testing_support::settleAppHolders(&holders);
}
