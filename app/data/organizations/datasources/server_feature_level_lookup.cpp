/*
 * Finds a server's feature level, asking its public settings only when none is recorded yet.
 * Concurrent calls for one server share a single read: the first registers a future, and later
 * ones wait on it. A successful read is recorded for later calls, while a failed one gives nullopt
 * and is not remembered, so the next call tries again.
 */
#include "data/organizations/datasources/server_feature_level_lookup.h"

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/utils/whole_number.h"
#include "domain/organizations/entities/server_feature_level.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QHash>
#include <QPromise>

#include <memory>

namespace {

QString keyOf(const QString& baseUrl) {
  QString key = baseUrl.trimmed();
  while (key.endsWith(QLatin1Char('/'))) key.chop(1);
  return key;
}

// Reads under way, by server.
QHash<QString, QFuture<std::optional<int>>>& running() {
  // No lock guards this map, so the lookups have to run on one thread.
  static QHash<QString, QFuture<std::optional<int>>> reads;
  return reads;
}

QCoro::Task<std::optional<int>> readSettings(QString baseUrl) {
  // No credentials: the settings are public, and this client has no interceptors.
  auto client = std::make_shared<HttpClient>();
  RequestOptions options;
  options.responseType = ResponseType::bytes;
  options.deadline = ServerFeatureLevelLookup::kDeadline;
  try {
    auto request = client->get(baseUrl + QStringLiteral("/api/v1/server_settings"), std::move(options));
    const HttpResponse response = co_await std::move(request);
    // Servers before feature levels (below 3.0) leave the key out.
    const int level = int(optWholeNumber(JsonReader::parse(response.body), QStringLiteral("zulip_feature_level")).value_or(0));
    ServerFeatureLevel::record(baseUrl, level);
    co_return level;
  } catch (const std::exception& error) {
    qWarning().noquote() << "The server's feature level could not be read:" << error.what();
  }
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<int>> ServerFeatureLevelLookup::of(QString baseUrl) {
  const QString key = keyOf(baseUrl);
  if (const auto known = ServerFeatureLevel::of(key)) co_return known;
  if (key.isEmpty()) co_return std::nullopt;
  const auto found = running().constFind(key);
  if (found != running().cend()) {
    // A copy of the future, since the map entry is removed before the wait ends.
    QFuture<std::optional<int>> waiting = *found;
    co_return co_await waiting;
  }
  QPromise<std::optional<int>> promise;
  promise.start();
  // Registered before the read starts, because other calls can run while it is suspended.
  running().insert(key, promise.future());
  auto reading = readSettings(key);
  const std::optional<int> level = co_await std::move(reading);
  // Removed before the waiting calls are resumed, so none of them finds a finished read here.
  running().remove(key);
  promise.addResult(level);
  promise.finish();
  co_return level;
}
