/*
 * Registers the state holders behind the conversation screens and the lists of activity, direct
 * messages and channel members. The cubits are factories, so two open chats do not share one
 * holder, while LocalDraftStore is a single object for the whole program. What they have in common
 * comes from the use cases and from MultiPollingService, which several of them take to hear of
 * events.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/activity/activity_list_cubit.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "services/real_time/multi_polling_service.h"

void registerConversations(Container& c) {
  // Each get makes a fresh ChatCubit, so the caller has to keep the pointer: asking again gives a
  // different object without the first one's state.
  c.registerFactory<ChatCubit>([](Container& c) {
    return std::make_shared<ChatCubit>(c.get<MultiPollingService>(), c.get<GetMessagesUseCase>(),
                                       c.get<SendMessageUseCase>(), c.get<UpdateMessagesFlagsUseCase>(),
                                       c.get<GetUserByIdUseCase>(), c.get<GetUserPresenceUseCase>(),
                                       c.get<UploadFileUseCase>(), c.get<UpdateMessageUseCase>(), c.get<GetUsersUseCase>());
  });
  // Needs the channel, its topics and its members, where ChatCubit above asks for a single user
  // and that user's presence.
  c.registerFactory<ChannelChatCubit>([](Container& c) {
    return std::make_shared<ChannelChatCubit>(
        c.get<MultiPollingService>(), c.get<GetMessagesUseCase>(), c.get<UpdateMessagesFlagsUseCase>(),
        c.get<SendMessageUseCase>(), c.get<GetChannelByIdUseCase>(), c.get<GetTopicsUseCase>(),
        c.get<UploadFileUseCase>(), c.get<UpdateMessageUseCase>(), c.get<GetUsersUseCase>(),
        c.get<GetChannelMembersUseCase>());
  });
  // A singleton, unlike the cubits around it, so drafts put into the store can be found again
  // after a chat's own holder is gone.
  c.registerLazySingleton<LocalDraftStore>([](Container&) { return std::make_shared<LocalDraftStore>(); });
  c.registerFactory<DirectMessagesCubit>([](Container& c) {
    auto cubit = std::make_shared<DirectMessagesCubit>(c.get<GetAllPresencesUseCase>(), c.get<GetUsersUseCase>(),
                                                       c.get<GetMessagesUseCase>());
    // The constructor is not given the polling service, so this call is what connects the cubit to
    // it. It runs before the pointer is returned, and no caller has to remember it.
    cubit->followPresence(c.get<MultiPollingService>());
    return cubit;
  });
  c.registerFactory<ChannelMembersInfoCubit>([](Container& c) {
    auto cubit = std::make_shared<ChannelMembersInfoCubit>(c.get<GetUsersUseCase>(), c.get<GetAllPresencesUseCase>(),
                                                           c.get<AddSubscribersToChannelUseCase>());
    // Same two steps as for DirectMessagesCubit: build, then connect to the polling service before
    // handing out.
    cubit->followPresence(c.get<MultiPollingService>());
    return cubit;
  });
  c.registerFactory<StarredCubit>([](Container& c) {
    return std::make_shared<StarredCubit>(c.get<GetMessagesUseCase>(), c.get<MultiPollingService>());
  });
  c.registerFactory<MentionsCubit>([](Container& c) {
    return std::make_shared<MentionsCubit>(c.get<GetMessagesUseCase>(), c.get<MultiPollingService>());
  });
  // Takes no polling service, unlike the starred and mentions holders above, so its messages come
  // through GetMessagesUseCase.
  c.registerFactory<ReactionsCubit>(
      [](Container& c) { return std::make_shared<ReactionsCubit>(c.get<GetMessagesUseCase>()); });
}
