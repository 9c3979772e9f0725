/*
 * Wires the use cases for recent direct messages down to the local database, through repository,
 * data source and DAO.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "data/all_chats/dao/recent_dm_dao.h"
#include "data/all_chats/datasources/recent_dm_local_data_source.h"
#include "data/all_chats/repositories_impl/recent_dm_repository_impl.h"
#include "data/database/app_database.h"
#include "domain/all_chats/usecases/recent_dm_use_cases.h"

void registerAllChats(Container& c) {
  // The chain ends at AppDatabase, a lazy singleton, so separately made DAOs still work on one
  // database object.
  registerFactoryOf<RecentDmDao, AppDatabase>(c);
  registerFactoryOf<RecentDmLocalDataSource, RecentDmDao>(c);
  registerFactoryAs<RecentDmRepository, RecentDmRepositoryImpl, RecentDmLocalDataSource>(c);
  registerFactoryOf<AddRecentDmUseCase, RecentDmRepository>(c);
  registerFactoryOf<GetRecentDmsUseCase, RecentDmRepository>(c);
}
