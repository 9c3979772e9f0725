/*
 * Assembles the layers beneath an AuthCubit so that tests run real storage and networking code.
 * AuthParts builds the stores, the client and the repositories once, and cubit() wraps them in use
 * cases, so a test can look into the same objects the cubit writes to. Passing one token store and
 * folder to a second AuthParts imitates a restart. SavedCurrentOrganization has to be created
 * before anything changes AppConstants.
 */
#pragma once

// An AuthCubit over real parts: an organizations database and preferences in a
// temporary folder, a token store (in memory unless given), the main HTTP
// client, and no live connections unless a polling service is given.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "data/organizations/dao/organizations_dao.h"
#include "data/organizations/datasources/organizations_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/organizations/repositories_impl/organizations_repository_impl.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/authentication/auth_cubit.h"
#include "features/authentication/data/api/auth_api_client.h"
#include "features/authentication/data/datasources/auth_remote_data_source.h"
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"
#include "features/authentication/domain/usecases/auth_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/in_memory_token_storage.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace auth_testing {

// Keeps the process-wide current organization as it was.
struct SavedCurrentOrganization {
  // The snapshot is taken by the member initializers, at the moment the object is created.
  QString baseUrl = AppConstants::baseUrl;
  std::optional<qint64> id = AppConstants::selectedOrganizationId;
  ~SavedCurrentOrganization() {
    AppConstants::baseUrl = baseUrl;
    AppConstants::selectedOrganizationId = id;
  }
};

// Holds each shared part as a public member, so tests can seed data before a cubit starts and
// inspect it afterwards.
struct AuthParts {
  explicit AuthParts(std::shared_ptr<TokenStorage> tokenStorage = std::make_shared<InMemoryTokenStorage>(),
                     QString folder = {})
      : tokens(std::move(tokenStorage)) {
    // A given folder belongs to the caller and must outlive this object; the temporary one is then
    // left unused.
    const QString root = folder.isEmpty() ? dir.path() : folder;
    // Fixed file names are what let a second AuthParts on the same folder find the first one's
    // data.
    db = std::make_shared<AppDatabase>(root + "/app_database.sqlite");
    preferences = std::make_shared<PreferenceStore>(root + "/preferences.ini");
    organizations = std::make_shared<OrganizationsRepositoryImpl>(
        std::make_shared<OrganizationsLocalDataSource>(std::make_shared<OrganizationsDao>(db)),
        std::make_shared<OrganizationsDataSource>());
    // Takes the base URL current at this moment, which may still be empty, and shares the token
    // store with the auth repository.
    client = DioFactory::build(AppConstants::baseUrl.trimmed(), tokens);
    auth = std::make_shared<AuthRepositoryImpl>(
        std::make_shared<AuthRemoteDataSourceImpl>(std::make_shared<AuthApiClient>(client)), tokens);
    users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  }

  // Each call makes a new cubit over the same parts. Reading use cases take the token store
  // directly while saving and deleting go through the auth repository, which was built on that
  // same store.
  std::shared_ptr<AuthCubit> cubit(std::shared_ptr<MultiPollingService> polling = nullptr) {
    return std::make_shared<AuthCubit>(
        preferences, std::make_shared<FetchApiKeyUseCase>(auth), std::make_shared<SaveTokenUseCase>(auth),
        std::make_shared<GetTokenUseCase>(tokens), std::make_shared<DeleteTokenUseCase>(auth), std::move(polling),
        std::make_shared<UpdatePresenceUseCase>(users), std::make_shared<GetOrganizationSettingsUseCase>(organizations),
        std::make_shared<SaveSessionIdUseCase>(auth), std::make_shared<DeleteSessionIdUseCase>(auth),
        std::make_shared<SaveCsrftokenUseCase>(auth), std::make_shared<GetCsrftokenUseCase>(tokens),
        std::make_shared<GetSessionIdUseCase>(tokens), std::make_shared<DeleteCsrftokenUseCase>(auth),
        std::make_shared<AddOrganizationUseCase>(organizations), std::make_shared<GetOrganizationByIdUseCase>(organizations),
        std::make_shared<GetAllOrganizationsUseCase>(organizations), client);
  }

  // Declared first and so destroyed last: the folder is removed after the members that use files
  // in it have been released.
  QTemporaryDir dir;
  std::shared_ptr<TokenStorage> tokens;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<OrganizationsRepository> organizations;
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<AuthRepository> auth;
  std::shared_ptr<UsersRepository> users;
};

}  // namespace auth_testing
