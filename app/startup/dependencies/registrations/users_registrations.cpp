/*
 * Builds the users area as a chain: HttpClient, remote data source, repository, then one use case
 * per operation. Each link above HttpClient is a factory, so two use cases never share a
 * repository, and state kept in UsersRepositoryImpl would not be seen by both.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"

void registerUsers(Container& c) {
  registerFactoryAs<UsersRemoteDataSource, UsersRemoteDataSourceImpl, HttpClient>(c);
  registerFactoryAs<UsersRepository, UsersRepositoryImpl, UsersRemoteDataSource>(c);
  registerFactoryOf<GetUserStatusUseCase, UsersRepository>(c);
  registerFactoryOf<UpdateMyStatusUseCase, UsersRepository>(c);
  // Some channel and topic use cases are registered here rather than with the channels, because
  // they take UsersRepository as their dependency.
  registerFactoryOf<AddSubscribersToChannelUseCase, UsersRepository>(c);
  registerFactoryOf<GetAllPresencesUseCase, UsersRepository>(c);
  registerFactoryOf<GetChannelByIdUseCase, UsersRepository>(c);
  registerFactoryOf<GetChannelMembersUseCase, UsersRepository>(c);
  registerFactoryOf<GetOwnUserUseCase, UsersRepository>(c);
  registerFactoryOf<GetSubscribedChannelsUseCase, UsersRepository>(c);
  registerFactoryOf<GetTopicsUseCase, UsersRepository>(c);
  registerFactoryOf<GetUserByIdUseCase, UsersRepository>(c);
  registerFactoryOf<GetUserPresenceUseCase, UsersRepository>(c);
  registerFactoryOf<GetUsersUseCase, UsersRepository>(c);
  registerFactoryOf<UpdatePresenceUseCase, UsersRepository>(c);
  registerFactoryOf<UpdateSubscriptionSettingsUseCase, UsersRepository>(c);
  registerFactoryOf<SetTypingUseCase, UsersRepository>(c);
}
