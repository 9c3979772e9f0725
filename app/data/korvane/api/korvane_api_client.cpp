/*
 * Maps folder, folder item and service calls to HTTP requests and parses the answers. Each method
 * builds its path, passes copies of client_ and baseUrl_ to send(), and after the wait uses the
 * response alone, so this object need not outlive the request. Ids pass through pathSegment while
 * the path is built; a refused id throws inside the coroutine, so the error reaches the caller on
 * awaiting the task and no request is sent.
 */
#include "data/korvane/api/korvane_api_client.h"

#include "core/network/http_client.h"

#include <QUrl>

#include <stdexcept>

namespace {

// Ends without a slash so that callers can append to it: the id "a b" gives "folders/a%20b", and
// the item list adds "/items/".
QString folderPath(const QString& folderUuid) {
  return QStringLiteral("folders/") + KorvaneApiClient::pathSegment(folderUuid);
}

// Both ids are encoded separately, so a slash inside one cannot shift the other: "f1" and "i/2"
// give "folders/f1/items/i%2F2".
QString itemPath(const QString& folderUuid, const QString& itemUuid) {
  return folderPath(folderUuid) + QStringLiteral("/items/") + KorvaneApiClient::pathSegment(itemUuid);
}

// One request on the main client: its options, this API's base, no extra headers or flags.
QCoro::Task<HttpResponse> send(std::shared_ptr<HttpClient> client, QString ownBaseUrl, QByteArray method,
                               QString path, RequestBody body = {}, ResponseType responseType = ResponseType::json) {
  // The parameters are taken by value because this is a coroutine: its frame must own the client
  // and strings until the answer arrives, whatever happens to the caller's copies.
  RequestOptions options;
  options.method = std::move(method);
  // Combined for every request, not once in the constructor, so the main client's base is the one
  // in its options at the time of the call.
  options.baseUrl = KorvaneApiClient::combineBaseUrls(client->options().baseUrl, ownBaseUrl);
  options.path = std::move(path);
  options.body = std::move(body);
  options.responseType = responseType;
  auto request = client->request(std::move(options));
  co_return co_await std::move(request);
}

// For answers whose top level is a JSON array; each element goes through the DTO's own fromJson.
// Single-object answers use JsonReader instead.
template <class Dto>
QList<Dto> readArray(const QByteArray& body) {
  return JsonArrayReader::parse(body).map(&Dto::fromJson);
}

}  // namespace

KorvaneApiClient::KorvaneApiClient(std::shared_ptr<HttpClient> client, QString baseUrl)
    : client_(std::move(client)), baseUrl_(std::move(baseUrl)) {}

QString KorvaneApiClient::combineBaseUrls(const QString& mainBaseUrl, const QString& ownBaseUrl) {
  // A base of nothing but spaces counts as blank too, and the main base is returned unchanged.
  if (ownBaseUrl.trimmed().isEmpty()) return mainBaseUrl;
  const QUrl own(ownBaseUrl);
  // QUrl calls a URL relative when it has no scheme, so a bare host name without one is taken as a
  // path and resolved below.
  if (!own.isRelative()) return ownBaseUrl;
  // Standard URL resolution makes the slashes matter. With a main path of "/api/v1/", "ext/" gives
  // "/api/v1/ext/"; with "/api/v1" the last segment is replaced, giving "/api/ext/"; and "/ext/"
  // replaces the whole path in both cases.
  return QUrl(mainBaseUrl).resolved(own).toString();
}

QString KorvaneApiClient::pathSegment(const QString& id) {
  // Percent-encoding leaves dots as they are, so "." and ".." would still act as path steps after
  // it and have to be refused here.
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
    throw std::invalid_argument("an empty or dot id cannot name a resource: \"" + id.toStdString() + "\"");
  }
  // The encoded bytes are plain ASCII, so fromLatin1 loses nothing. For example, "a/b c" becomes
  // "a%2Fb%20c", and other letters become their UTF-8 bytes.
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<QList<FolderDto>> KorvaneApiClient::getFolders() {
  auto request = send(client_, baseUrl_, "GET", QStringLiteral("folders/"));
  const HttpResponse response = co_await std::move(request);
  co_return readArray<FolderDto>(response.body);
}

QCoro::Task<FolderDto> KorvaneApiClient::createFolder(CreateFolderDto body) {
  auto request = send(client_, baseUrl_, "POST", QStringLiteral("folders/"), RequestBody::fromJson(body.toJson()));
  const HttpResponse response = co_await std::move(request);
  co_return FolderDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<FolderDto> KorvaneApiClient::updateFolder(QString folderUuid, UpdateFolderDto body) {
  auto request = send(client_, baseUrl_, "PUT", folderPath(folderUuid), RequestBody::fromJson(body.toJson()));
  const HttpResponse response = co_await std::move(request);
  co_return FolderDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> KorvaneApiClient::deleteFolder(QString folderUuid) {
  // The empty body is spelled out to reach the last parameter; the answer is requested as plain
  // because it is not parsed.
  auto request = send(client_, baseUrl_, "DELETE", folderPath(folderUuid), {}, ResponseType::plain);
  co_await std::move(request);
}

QCoro::Task<QList<FolderItemDto>> KorvaneApiClient::getFolderItems(QString folderUuid) {
  auto request = send(client_, baseUrl_, "GET", folderPath(folderUuid) + QStringLiteral("/items/"));
  const HttpResponse response = co_await std::move(request);
  co_return readArray<FolderItemDto>(response.body);
}

QCoro::Task<FolderItemDto> KorvaneApiClient::createFolderItem(QString folderUuid, CreateFolderItemRequest body) {
  auto request = send(client_, baseUrl_, "POST", folderPath(folderUuid) + QStringLiteral("/items/"),
                      RequestBody::fromJson(body.toJson()));
  const HttpResponse response = co_await std::move(request);
  co_return FolderItemDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<FolderItemDto> KorvaneApiClient::updateFolderItem(QString folderUuid, QString itemUuid,
                                                              UpdateFolderItemRequest body) {
  auto request =
      send(client_, baseUrl_, "PUT", itemPath(folderUuid, itemUuid), RequestBody::fromJson(body.toJson()));
  const HttpResponse response = co_await std::move(request);
  co_return FolderItemDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> KorvaneApiClient::deleteFolderItem(QString folderUuid, QString itemUuid) {
  auto request = send(client_, baseUrl_, "DELETE", itemPath(folderUuid, itemUuid), {}, ResponseType::plain);
  co_await std::move(request);
}

QCoro::Task<> KorvaneApiClient::pinFolderItem(QString folderUuid, QString itemUuid) {
  // Pinning is an action below the item's path, sent with an empty body. The answer is dropped, so
  // a caller that needs the item's new state has to read it again.
  auto request = send(client_, baseUrl_, "POST", itemPath(folderUuid, itemUuid) + QStringLiteral("/actions/pin/invoke"),
                      {}, ResponseType::plain);
  co_await std::move(request);
}

QCoro::Task<> KorvaneApiClient::unpinFolderItem(QString folderUuid, QString itemUuid) {
  auto request = send(client_, baseUrl_, "POST",
                      itemPath(folderUuid, itemUuid) + QStringLiteral("/actions/unpin/invoke"), {},
                      ResponseType::plain);
  co_await std::move(request);
}

// Uses a collection of its own, outside "folders/", so no folder uuid is needed and one request
// covers what would otherwise take one per folder.
QCoro::Task<QList<FolderItemDto>> KorvaneApiClient::getAllFoldersItems() {
  auto request = send(client_, baseUrl_, "GET", QStringLiteral("folder_items/"));
  const HttpResponse response = co_await std::move(request);
  co_return readArray<FolderItemDto>(response.body);
}

QCoro::Task<QList<KorvaneServiceDto>> KorvaneApiClient::getServices() {
  auto request = send(client_, baseUrl_, "GET", QStringLiteral("services/"));
  const HttpResponse response = co_await std::move(request);
  co_return readArray<KorvaneServiceDto>(response.body);
}

QCoro::Task<KorvaneServiceDto> KorvaneApiClient::getServiceById(QString serviceId) {
  // An empty id would otherwise leave "services/", the path of the whole list; pathSegment throws
  // before that can be requested.
  auto request = send(client_, baseUrl_, "GET", QStringLiteral("services/") + pathSegment(serviceId));
  const HttpResponse response = co_await std::move(request);
  co_return KorvaneServiceDto::fromJson(JsonReader::parse(response.body));
}
