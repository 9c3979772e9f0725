/*
 * Wires folders, the chats in them, pinned chats and the service catalogue. Folders, membership
 * and pins pair a local source, resting on a DAO over the shared AppDatabase, with a remote one,
 * and their repositories bring the two together. The service catalogue has a single data source
 * and no DAO. The use cases at the end are what the state holders ask for, above all
 * MessengerCubit.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "data/database/app_database.h"
#include "data/korvane/dao/folder_dao.h"
#include "data/korvane/dao/folder_item_dao.h"
#include "data/korvane/dao/pinned_chats_dao.h"
#include "data/korvane/datasources/folder_items_remote_data_source.h"
#include "data/korvane/datasources/folder_local_data_source.h"
#include "data/korvane/datasources/folder_membership_local_data_source.h"
#include "data/korvane/datasources/folders_remote_data_source.h"
#include "data/korvane/datasources/korvane_services_data_source_impl.h"
#include "data/korvane/datasources/pinned_chats_local_data_source.h"
#include "data/korvane/repositories_impl/folder_membership_repository_impl.h"
#include "data/korvane/repositories_impl/folder_repository_impl.h"
#include "data/korvane/repositories_impl/korvane_services_repository_impl.h"
#include "data/korvane/repositories_impl/pinned_chats_repository_impl.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"

// Folders, folder members, pinned chats and the service catalogue.
void registerKorvane(Container& c) {
  // Three DAOs over one AppDatabase. The database is a lazy singleton, so they share it even
  // though they are themselves made anew.
  registerFactoryOf<FolderDao, AppDatabase>(c);
  registerFactoryOf<FolderItemDao, AppDatabase>(c);
  registerFactoryOf<PinnedChatsDao, AppDatabase>(c);
  registerFactoryOf<FolderLocalDataSource, FolderDao>(c);
  registerFactoryOf<FolderMembershipLocalDataSource, FolderItemDao>(c);
  registerFactoryOf<PinnedChatsLocalDataSource, PinnedChatsDao>(c);
  // The two remote sources are built without arguments: unlike the other areas' remote sources,
  // they are handed no HttpClient by the container.
  c.registerFactory<FoldersRemoteDataSource>([] { return std::make_shared<FoldersRemoteDataSource>(); });
  c.registerFactory<FolderItemsRemoteDataSource>([] { return std::make_shared<FolderItemsRemoteDataSource>(); });
  registerFactoryAs<FolderRepository, FolderRepositoryImpl, FolderLocalDataSource, FoldersRemoteDataSource>(c);
  // Membership takes both remote sources, for folders and for their items, and the local source on
  // top of FolderItemDao.
  registerFactoryAs<FolderMembershipRepository, FolderMembershipRepositoryImpl, FolderItemsRemoteDataSource,
                    FoldersRemoteDataSource, FolderMembershipLocalDataSource>(c);
  // The one repository here that is a singleton: the four pin use cases below work on the same
  // object, so state it keeps carries over from one to the next. As a factory, each use case would
  // get its own.
  c.registerLazySingletonAs<PinnedChatsRepository, PinnedChatsRepositoryImpl>([](Container& c) {
    // The same remote source type as for folder membership, but a separate instance, because it is
    // registered as a factory.
    return std::make_shared<PinnedChatsRepositoryImpl>(c.get<FolderItemsRemoteDataSource>(),
                                                       c.get<PinnedChatsLocalDataSource>());
  });
  // No dependency is listed after the implementation, so the source is built without arguments.
  registerFactoryAs<KorvaneServicesDataSource, KorvaneServicesDataSourceImpl>(c);
  registerFactoryAs<KorvaneServicesRepository, KorvaneServicesRepositoryImpl, KorvaneServicesDataSource>(c);
  registerFactoryOf<AddFolderUseCase, FolderRepository>(c);
  registerFactoryOf<DeleteFolderUseCase, FolderRepository>(c);
  registerFactoryOf<GetFoldersUseCase, FolderRepository>(c);
  registerFactoryOf<UpdateFolderUseCase, FolderRepository>(c);
  // Membership use cases go to FolderMembershipRepository, not to FolderRepository, which serves
  // the four use cases above.
  registerFactoryOf<GetAllFoldersItemsUseCase, FolderMembershipRepository>(c);
  registerFactoryOf<GetFolderIdsForChatUseCase, FolderMembershipRepository>(c);
  registerFactoryOf<SetFoldersForChatUseCase, FolderMembershipRepository>(c);
  registerFactoryOf<GetPinnedChatsUseCase, PinnedChatsRepository>(c);
  registerFactoryOf<PinChatUseCase, PinnedChatsRepository>(c);
  registerFactoryOf<UnpinChatUseCase, PinnedChatsRepository>(c);
  registerFactoryOf<UpdatePinnedChatOrderUseCase, PinnedChatsRepository>(c);
  registerFactoryOf<GetServiceByIdUseCase, KorvaneServicesRepository>(c);
  registerFactoryOf<GetServicesUseCase, KorvaneServicesRepository>(c);
}
