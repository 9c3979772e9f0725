#include "core/config/update_host.h"

#include <stdexcept>

#include "app_version.h"

namespace {
QString& configured() {
  static QString url = QStringLiteral(TAVREL_UPDATE_HOST);
  return url;
}
}  // namespace

QString UpdateHost::baseUrl() { return configured(); }

void UpdateHost::setBaseUrl(const QString& url) { configured() = url; }

QUrl UpdateHost::indexUrl() { return QUrl(baseUrl() + QStringLiteral("/korvane_tavrel/tavrel-index.json")); }

QUrl UpdateHost::indexShaUrl() { return QUrl(baseUrl() + QStringLiteral("/korvane_tavrel/tavrel-index.json.sha256")); }

bool UpdateHost::isOnUpdateHost(const QUrl& url) {
  const QUrl host(baseUrl());
  return url.isValid() && url.scheme() == QLatin1String("https") && host.scheme() == QLatin1String("https") &&
         url.host().compare(host.host(), Qt::CaseInsensitive) == 0 && url.port(443) == host.port(443) &&
         url.userInfo().isEmpty();
}

void UpdateHost::requireHttps() {
  if (QUrl(baseUrl()).scheme() != QLatin1String("https") || QUrl(baseUrl()).host().isEmpty()) {
    throw std::runtime_error("The update host must use https.");
  }
}
