/*
 * Turns a stored base URL and a path into one GET for bytes on the shared HttpClient. The address
 * is checked before any request is made, and the client's answer or exception reaches the awaiting
 * caller.
 */
#include "services/download_files/download_files_service.h"

#include <stdexcept>

#include "core/network/interceptors/organization_scope.h"
#include "core/preferences/preference_store.h"

DownloadFilesService::DownloadFilesService(std::shared_ptr<HttpClient> client,
                                           std::shared_ptr<PreferenceStore> preferences)
    : client_(std::move(client)), preferences_(std::move(preferences)) {}

QCoro::Task<HttpResponse> DownloadFilesService::download(QString href, ProgressCallback onProgress, QIODevice* sink) {
  const QString baseUrl = preferences_->optString(QStringLiteral("baseUrl")).value_or(QString()).trimmed();
  if (baseUrl.isEmpty()) throw std::logic_error(kNoBaseUrl.toStdString());
  // "files/a.png" becomes "/files/a.png", and an empty href becomes "/".
  if (!href.startsWith(QLatin1Char('/'))) href.prepend(QLatin1Char('/'));

  RequestOptions options;
  options.method = "GET";
  options.baseUrl = baseUrl;
  options.path = href;
  options.responseType = ResponseType::bytes;
  options.extra.insert(kSkipBaseUrlInterceptor, true);
  // The credentials belong to the base URL read here, whatever happens meanwhile.
  options.extra.insert(kOrganizationBaseUrlExtra, baseUrl);
  options.onReceiveProgress = std::move(onProgress);
  options.responseSink = sink;
  // The copy in the coroutine frame keeps the client alive even if the service is destroyed during
  // the wait.
  auto client = client_;
  auto request = client->request(std::move(options));
  co_return co_await std::move(request);
}
