/*
 * Registers the single state holder of the emoji keyboard, built at first use from the
 * organizations holder and the use case that lists an organization's emoji.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/organizations/organizations_cubit.h"

void registerEmoji(Container& c) {
  c.registerLazySingleton<EmojiKeyboardCubit>([](Container& c) {
    return std::make_shared<EmojiKeyboardCubit>(c.get<OrganizationsCubit>(), c.get<GetOrganizationEmojiListUseCase>());
  });
}
