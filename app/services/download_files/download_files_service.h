#pragma once

#include <QIODevice>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "core/network/http_client.h"

class PreferenceStore;

// Fetches a file of the selected organization with its credentials.
class DownloadFilesService {
 public:
  static inline const QString kNoBaseUrl = QStringLiteral("Base URL is not set.");

  DownloadFilesService(std::shared_ptr<HttpClient> client, std::shared_ptr<PreferenceStore> preferences);

  // GET of the stored base URL followed by `href` ("/" put in front when missing).
  // The body of the 2xx answer goes to `sink` as it arrives. The base URL is read once
  // and is the origin the credentials belong to. Throws std::logic_error without a
  // base URL and HttpException for a failed request or write.
  QCoro::Task<HttpResponse> download(QString href, ProgressCallback onProgress, QIODevice* sink);

 private:
  std::shared_ptr<HttpClient> client_;
  std::shared_ptr<PreferenceStore> preferences_;
};
