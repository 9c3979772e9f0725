/*
 * Registers what acts on messages: reactions, flags and deletion, selection, readers, forwarding,
 * pasting, opening a chat and link previews. MessagesCubit, the clipboard, the paste service, the
 * chat opener and the preview fetcher are shared objects, while selection, readers and forwarding
 * get a new holder for each request.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "features/conversation/open_chat_mixin.h"
#include "core/widgets/message/links/link_preview_fetcher.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/forward_message/forward_message_cubit.h"
#include "features/messages/message_readers_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "navigation/app_router.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "services/paste/paste_capture_service.h"

void registerMessageActions(Container& c) {
  c.registerLazySingleton<MessagesCubit>([](Container& c) {
    return std::make_shared<MessagesCubit>(c.get<GetMessagesUseCase>(),
                                           c.get<AddEmojiReactionUseCase>(), c.get<RemoveEmojiReactionUseCase>(),
                                           c.get<UpdateMessagesFlagsUseCase>(), c.get<DeleteMessageUseCase>(),
                                           c.get<GetMessageByIdUseCase>());
  });
  c.registerFactory<MessagesSelectCubit>(
      [](Container& c) { return std::make_shared<MessagesSelectCubit>(c.get<OrganizationsCubit>()); });
  c.registerFactory<MessageReadersCubit>(
      [](Container& c) { return std::make_shared<MessageReadersCubit>(c.get<GetMessageReadersUseCase>()); });
  c.registerFactory<ForwardMessageCubit>([] { return std::make_shared<ForwardMessageCubit>(); });
  // Registered under the interface, so PasteCaptureService depends on SystemClipboard and not on
  // the Qt class.
  c.registerLazySingletonAs<SystemClipboard, QtSystemClipboard>([] { return std::make_shared<QtSystemClipboard>(); });
  c.registerLazySingleton<PasteCaptureService>(
      [](Container& c) { return std::make_shared<PasteCaptureService>(c.get<SystemClipboard>()); });
  // The opener receives a function that finds MessengerCubit instead of the cubit itself, so
  // making the opener does not make the messenger and its long list of dependencies. The function
  // captures the container by reference, so the container must outlive the opener.
  c.registerLazySingletonAs<OpenChatMixin, AppOpenChat>([](Container& c) {
    return std::make_shared<AppOpenChat>(
        [&c]() -> std::shared_ptr<MessengerCubit> {
          // Looked up anew at each call. The result is null while no MessengerCubit is registered,
          // and the opener has to expect that.
          return c.isRegistered<MessengerCubit>() ? c.get<MessengerCubit>() : nullptr;
        },
        AppRouter::router());
  });
  c.registerLazySingleton<link_preview::Fetcher>([] { return std::make_shared<link_preview::Fetcher>(); });
}
