/*
 * Builds the application's dependency container over a test core module and checks what comes out
 * of it. Each test constructs its own Configured, which waits for the whole registration to
 * finish, and then asks the container for objects. Comparing the pointers of two requests tells
 * the shared holders from the factories. The media player is a third kind, shared only while
 * somebody holds it, and its options are checked as well.
 */
#include "features/activity/activity_list_cubit.h"
#include "startup/dependencies/configure_dependencies.h"

#include "core/dependency_injection/container.h"
#include "features/messenger/messenger_cubit.h"
#include "features/notifications/notifications_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "domain/users/usecases/users_use_cases.h"
#include "services/media/media_player.h"
#include "services/notifications/local_notifications_service.h"
#include "services/real_time/multi_polling_service.h"
#include "support/await.h"
#include "support/test_core_module.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TestCoreModule;

namespace {

// The folder is declared before the container and so is destroyed after it: objects in the
// container may use files there until they are gone.
struct Configured {
  QTemporaryDir folder;
  Container container;
  Configured() {
    await(configureDependencies(container, std::make_shared<TestCoreModule>(folder.path())));
  }
};

}  // namespace

TEST(ConfigureDependencies, EveryRegisteredTypeResolves) {
  Configured c;
  const auto types = c.container.registeredTypes();
  // Without this floor an empty list of types would let the loop below pass without checking
  // anything.
  EXPECT_GT(types.size(), 100u);
  for (const auto& type : types) {
    SCOPED_TRACE(Container::typeName(type));
    // A type that throws or resolves to null is recorded under its traced name, and the loop goes
    // on to the remaining types.
    EXPECT_NO_THROW(EXPECT_NE(c.container.getByType(type), nullptr));
  }
}

TEST(ConfigureDependencies, MakesTheEagerHoldersAndKeepsTheKinds) {
  Configured c;
  auto& container = c.container;
  // Made by the build itself, through NotificationsCubit.
  auto notifications = container.get<NotificationsCubit>();
  EXPECT_EQ(container.get<NotificationsCubit>(), notifications);
  EXPECT_EQ(container.get<MultiPollingService>(), container.get<MultiPollingService>());
  EXPECT_EQ(container.get<ProfileCubit>(), container.get<ProfileCubit>());
  EXPECT_EQ(container.get<MessengerCubit>(), container.get<MessengerCubit>());
  EXPECT_EQ(container.get<OrganizationsCubit>(), container.get<OrganizationsCubit>());
  // Factories give a new object each time.
  EXPECT_NE(container.get<LocalNotificationsService>(), container.get<LocalNotificationsService>());
  // Both results live until the end of the statement, so the second object cannot reuse the
  // address of the first and look equal to it.
  EXPECT_NE(container.get<GetUsersUseCase>(), container.get<GetUsersUseCase>());
  EXPECT_NE(container.get<StarredCubit>(), container.get<StarredCubit>());
  EXPECT_NE(container.get<MentionsCubit>(), container.get<MentionsCubit>());
  EXPECT_NE(container.get<ReactionsCubit>(), container.get<ReactionsCubit>());
  EXPECT_TRUE(container.isRegistered<LocalNotificationsService>());
}

TEST(ConfigureDependencies, TheMediaPlayerOpensRemoteMediaOnly) {
  Configured c;
  auto player = c.container.get<MediaPlayer>();
  EXPECT_EQ(player->options().title, QStringLiteral("Korvane Video"));
  EXPECT_EQ(player->options().bufferSize, 33554432);
  EXPECT_EQ(player->options().videoOutput, QStringLiteral("null"));
  EXPECT_FALSE(player->options().protocolWhitelist.contains(QStringLiteral("file")));
  EXPECT_FALSE(player->options().protocolWhitelist.contains(QStringLiteral("data")));
  // From here the values are read back from the player itself, which shows that the options were
  // applied and not just stored.
  EXPECT_TRUE(player->property("demuxer-lavf-o").contains(QStringLiteral("https")));
  EXPECT_EQ(player->property("vo"), QStringLiteral("null"));
}

// The application's player is one while held and ends with its last holder.
TEST(ConfigureDependencies, TheMediaPlayerLivesWhileHeld) {
  Configured c;
  // Taken after the build, so a player made by it would already be counted and only the one
  // requested below changes the number.
  const int before = MediaPlayer::alive();
  {
    auto player = c.container.get<MediaPlayer>();
    EXPECT_EQ(c.container.get<MediaPlayer>(), player);
    EXPECT_EQ(MediaPlayer::alive(), before + 1);
  }
  // The count falls back although the container still exists, so the container itself does not
  // keep the player alive.
  EXPECT_EQ(MediaPlayer::alive(), before);
}
