/*
 * Wires channel creation and topic muting to the server, from use case through repository and
 * remote data source to the shared HttpClient.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "data/channels/datasources/channels_remote_data_source_impl.h"
#include "data/channels/repositories_impl/channels_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"

void registerChannels(Container& c) {
  registerFactoryAs<ChannelsDataSource, ChannelsRemoteDataSourceImpl, HttpClient>(c);
  registerFactoryAs<ChannelsRepository, ChannelsRepositoryImpl, ChannelsDataSource>(c);
  // Used by CreateChatCubit; the topic muting use case below goes to MuteCubit.
  registerFactoryOf<CreateChannelUseCase, ChannelsRepository>(c);
  registerFactoryOf<UpdateTopicMutingUseCase, ChannelsRepository>(c);
}
