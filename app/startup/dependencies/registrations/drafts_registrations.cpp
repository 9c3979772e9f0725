/*
 * Wires the use cases that create, delete, edit and list drafts on the server, through one
 * repository type and its remote source.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "data/drafts/datasources/drafts_remote_data_source_impl.h"
#include "data/drafts/repositories_impl/drafts_repository_impl.h"
#include "domain/drafts/usecases/drafts_use_cases.h"

void registerDrafts(Container& c) {
  registerFactoryAs<DraftsRemoteDataSource, DraftsRemoteDataSourceImpl, HttpClient>(c);
  registerFactoryAs<DraftsRepository, DraftsRepositoryImpl, DraftsRemoteDataSource>(c);
  // These drafts are separate from LocalDraftStore, which registerConversations adds and which
  // takes no dependencies.
  registerFactoryOf<CreateDraftsUseCase, DraftsRepository>(c);
  registerFactoryOf<DeleteDraftUseCase, DraftsRepository>(c);
  registerFactoryOf<EditDraftUseCase, DraftsRepository>(c);
  registerFactoryOf<GetDraftsUseCase, DraftsRepository>(c);
}
