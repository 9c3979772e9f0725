/*
 * Wires the message use cases to the server through MessagesRepository. The use cases are separate
 * small objects, and the state holders of chats, activity lists, messenger and notifications pick
 * the ones they need.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "data/messages/datasources/messages_data_source.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/users/datasources/users_remote_data_source.h"
#include "domain/messages/usecases/messages_use_cases.h"

void registerMessages(Container& c) {
  registerFactoryAs<MessagesDataSource, MessagesDataSourceImpl, HttpClient>(c);
  // The repository also draws on the remote users source and the local organizations source, which
  // are not registered here. They are resolved when a repository is made, so this function may run
  // before or after the areas that add them.
  registerFactoryAs<MessagesRepository, MessagesRepositoryImpl, MessagesDataSource, UsersRemoteDataSource,
                    OrganizationsLocalDataSource>(c);
  registerFactoryOf<AddEmojiReactionUseCase, MessagesRepository>(c);
  registerFactoryOf<DeleteMessageUseCase, MessagesRepository>(c);
  registerFactoryOf<GetMessageByIdUseCase, MessagesRepository>(c);
  registerFactoryOf<GetMessageReadersUseCase, MessagesRepository>(c);
  registerFactoryOf<GetMessagesUseCase, MessagesRepository>(c);
  registerFactoryOf<RemoveEmojiReactionUseCase, MessagesRepository>(c);
  registerFactoryOf<SendMessageUseCase, MessagesRepository>(c);
  registerFactoryOf<UpdateMessageUseCase, MessagesRepository>(c);
  // Used by MessengerCubit, while the chat holders and MessagesCubit take the plain flags use case
  // below.
  registerFactoryOf<UpdateMessagesFlagsNarrowUseCase, MessagesRepository>(c);
  registerFactoryOf<UpdateMessagesFlagsUseCase, MessagesRepository>(c);
  registerFactoryOf<UploadFileUseCase, MessagesRepository>(c);
}
