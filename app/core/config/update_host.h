#pragma once

#include <QString>
#include <QUrl>

// Where releases are published: an https origin fixed at build time
// (TAVREL_UPDATE_HOST). Tests may point it elsewhere; only https is ever accepted.
class UpdateHost {
 public:
  static QString baseUrl();
  static void setBaseUrl(const QString& url);

  // The index and its digest under "/korvane_tavrel/".
  static QUrl indexUrl();
  static QUrl indexShaUrl();
  // True when the URL is https with the update host's host and port.
  static bool isOnUpdateHost(const QUrl& url);
  // Throws std::runtime_error unless the base URL is https.
  static void requireHttps();
};
