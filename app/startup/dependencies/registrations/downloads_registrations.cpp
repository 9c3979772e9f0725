/*
 * Wires file downloads: one DownloadFilesService for the program, with a new DownloadFilesCubit
 * for each request.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/network/http_client.h"
#include "core/preferences/preference_store.h"
#include "features/downloads/download_files_cubit.h"
#include "services/download_files/download_files_service.h"

void registerDownloads(Container& c) {
  c.registerLazySingleton<DownloadFilesService>([](Container& c) {
    return std::make_shared<DownloadFilesService>(c.get<HttpClient>(), c.get<PreferenceStore>());
  });
  // Cubits made separately get the same service, so they share whatever state it holds.
  c.registerFactory<DownloadFilesCubit>(
      [](Container& c) { return std::make_shared<DownloadFilesCubit>(c.get<DownloadFilesService>()); });
}
