/*
 * Registers MessengerCubit, which joins folders, pinned chats, channels and topics, along with the
 * holders for muting and creating chats. The messenger is one shared object; the other two are
 * made on request.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/mute/mute_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/real_time/multi_polling_service.h"

void registerMessenger(Container& c) {
  // Lazy, but in practice made at the end of the start, because NotificationsCubit asks for it. It
  // needs ProfileCubit at construction, so ProfileCubit must not ask for the messenger in its own
  // maker: the two would wait on each other in a circle.
  c.registerLazySingleton<MessengerCubit>([](Container& c) {
    return std::make_shared<MessengerCubit>(
        c.get<AddFolderUseCase>(), c.get<GetFoldersUseCase>(), c.get<UpdateFolderUseCase>(),
        c.get<DeleteFolderUseCase>(), c.get<GetMessagesUseCase>(), c.get<GetTopicsUseCase>(),
        c.get<MultiPollingService>(), c.get<PinChatUseCase>(), c.get<UnpinChatUseCase>(),
        c.get<GetPinnedChatsUseCase>(), c.get<SetFoldersForChatUseCase>(), c.get<GetFolderIdsForChatUseCase>(),
        c.get<UpdatePinnedChatOrderUseCase>(), c.get<ProfileCubit>(), c.get<GetSubscribedChannelsUseCase>(),
        c.get<GetAllFoldersItemsUseCase>(), c.get<UpdateMessagesFlagsNarrowUseCase>());
  });
  c.registerFactory<MuteCubit>([](Container& c) {
    return std::make_shared<MuteCubit>(c.get<UpdateSubscriptionSettingsUseCase>(), c.get<UpdateTopicMutingUseCase>());
  });
  c.registerFactory<CreateChatCubit>(
      [](Container& c) { return std::make_shared<CreateChatCubit>(c.get<CreateChannelUseCase>()); });
}
