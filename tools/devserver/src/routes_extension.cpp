// The extension API under "/tavrel/v1/": chat folders, the chats in each folder
// (folder items) with their pins, and the service catalogue. Folders and items
// belong to the authorized user; bodies and answers are JSON.

#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// The two values that "system_type" may hold. An account has one "all" folder: account() makes it
// on the first visit, createFolder() refuses a second, deleteFolder() refuses to remove it and
// updateFolder() leaves the type alone.
const QString kAllFolder = QStringLiteral("all");
const QString kCreatedFolder = QStringLiteral("created");

// Times are kept as UTC text with milliseconds. In an item an empty text stands for "no time",
// which itemJson() turns into null.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Index 0 would be the whole matched path, so captured parts start at 1. In the folder routes 1 is
// the folder, 2 the item and 3 the action, in the order of the groups in
// registerExtensionRoutes().
QString pathPart(const Call& call, size_t index) { return QString::fromStdString(call.req.matches[index].str()); }

// A JSON document holds either an array or an object, hence the two branches. A plain value such
// as a number would go out as an empty object, so callers pass only arrays and objects.
void answer(Call& call, int status, const QJsonValue& value) {
  const QByteArray bytes = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  call.raw(status, bytes, "application/json");
}

void noContent(Call& call) { call.raw(204, QByteArray(), "text/plain"); }

// Builds the error without throwing it; the caller writes the throw, which also ends its own path
// without a return value.
ApiError notFound(const QString& what) { return ApiError(404, QStringLiteral("NOT_FOUND"), what + " not found"); }

// The request body as a JSON object; 400 otherwise.
QJsonObject bodyObject(const Call& call) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
  // An empty body is a parse error, and a body such as [1] parses but is no object; both end in
  // the same 400.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    throw ApiError::badRequest(QStringLiteral("The body must be a JSON object"));
  }
  return doc.object();
}

QString requiredText(const QJsonObject& body, const QString& key) {
  const QJsonValue value = body.value(key);
  // An absent key gives an undefined value and is refused like a number or null. An empty text is
  // still a text and passes.
  if (!value.isString()) throw ApiError::badRequest(QStringLiteral("\"%1\" must be a text").arg(key));
  return value.toString();
}

// A whole number; none for an absent or null value when `optional`.
std::optional<qint64> wholeNumber(const QJsonObject& body, const QString& key, bool optional) {
  const QJsonValue value = body.value(key);
  if (optional && (value.isUndefined() || value.isNull())) return std::nullopt;
  // JSON has a single number type, so a whole number is recognized by its value: 3 and 3.0 pass,
  // 3.5 differs from its truncated 3 and is refused.
  if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble())) {
    throw ApiError::badRequest(QStringLiteral("\"%1\" must be an integer").arg(key));
  }
  return value.toInteger();
}

QJsonObject folderJson(const ExtensionFolder& folder) {
  return QJsonObject{
      {QStringLiteral("uuid"), folder.uuid},
      {QStringLiteral("created_at"), folder.createdAt},
      {QStringLiteral("updated_at"), folder.updatedAt},
      {QStringLiteral("title"), folder.title},
      {QStringLiteral("background_color_value"), folder.backgroundColorValue},
      {QStringLiteral("unread_messages"), folder.unreadMessages},
      {QStringLiteral("system_type"), folder.systemType},
  };
}

QJsonObject itemJson(const ExtensionFolderItem& item) {
  // Clients see null for a time that was never set, instead of an empty text. A new item that was
  // never pinned therefore has "pinned_at": null.
  const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
  return QJsonObject{
      {QStringLiteral("uuid"), item.uuid},
      {QStringLiteral("folder_uuid"), item.folderUuid},
      {QStringLiteral("chat_id"), item.chatId},
      {QStringLiteral("order_index"), item.orderIndex ? QJsonValue(*item.orderIndex) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("pinned_at"), textOrNull(item.pinnedAt)},
      {QStringLiteral("created_at"), textOrNull(item.createdAt)},
      {QStringLiteral("updated_at"), textOrNull(item.updatedAt)},
  };
}

// The user's folders and items; the first visit makes the built-in "all" folder.
ExtensionAccount& account(Call& call) {
  // Looking up a new user adds an empty account. The result refers to the stored account, not to a
  // copy, so what the handlers change through it lasts beyond the call.
  ExtensionAccount& account = call.state.world.extensionAccounts[call.user()];
  if (!account.started) {
    account.started = true;
    const QString time = now();
    // The values are matched to the fields by position. Both times are texts, as are the uuid,
    // title and type, so reordering the struct's fields could mix them up without a compile error.
    account.folders.append(ExtensionFolder{newUuid(), QStringLiteral("All chats"), 0xFF4A57B8, {}, kAllFolder, time, time});
  }
  return account;
}

// The reference points into the folder list. Adding or removing folders can move the elements, so
// it must not be used after such a change.
ExtensionFolder& folderAt(ExtensionAccount& account, const QString& uuid) {
  const auto it = std::find_if(account.folders.begin(), account.folders.end(),
                               [&](const ExtensionFolder& folder) { return folder.uuid == uuid; });
  if (it == account.folders.end()) throw notFound(QStringLiteral("Folder"));
  return *it;
}

ExtensionFolderItem& itemAt(ExtensionAccount& account, const QString& folderUuid, const QString& itemUuid) {
  // Called only for its 404: an unknown folder is then reported as a missing folder and not as a
  // missing item. The search below also compares the folder, so an item's uuid under another
  // folder's path is not found.
  folderAt(account, folderUuid);
  const auto it = std::find_if(account.items.begin(), account.items.end(), [&](const ExtensionFolderItem& item) {
    return item.folderUuid == folderUuid && item.uuid == itemUuid;
  });
  if (it == account.items.end()) throw notFound(QStringLiteral("Folder item"));
  return *it;
}

// An empty folderUuid selects the items of all folders. Items come in the order they were added;
// neither pins nor order_index sort them here.
QJsonArray itemsJson(const ExtensionAccount& account, const QString& folderUuid) {
  QJsonArray out;
  for (const auto& item : account.items) {
    if (folderUuid.isEmpty() || item.folderUuid == folderUuid) out.append(itemJson(item));
  }
  return out;
}

// Folders

void listFolders(Call& call) {
  QJsonArray out;
  // account() adds the "all" folder before the loop starts, so even a new user's first list has
  // one entry.
  for (const auto& folder : account(call).folders) out.append(folderJson(folder));
  answer(call, 200, out);
}

void createFolder(Call& call) {
  ExtensionAccount& user = account(call);
  const QJsonObject body = bodyObject(call);
  // The folder is filled as a local value and appended after the last check, so a refused request
  // leaves the account's list as it was.
  ExtensionFolder folder;
  folder.title = requiredText(body, QStringLiteral("title"));
  folder.backgroundColorValue = *wholeNumber(body, QStringLiteral("background_color_value"), false);
  const QJsonValue unread = body.value(QStringLiteral("unread_messages"));
  // The field may be left out, which gives an empty array below. An explicit null is neither
  // absent nor an array and is refused.
  if (!unread.isUndefined() && !unread.isArray()) throw ApiError::badRequest(QStringLiteral("\"unread_messages\" must be an array"));
  folder.unreadMessages = unread.toArray();
  folder.systemType = requiredText(body, QStringLiteral("system_type"));
  if (folder.systemType != kAllFolder && folder.systemType != kCreatedFolder) {
    throw ApiError::badRequest(QStringLiteral("\"system_type\" must be \"all\" or \"created\""));
  }
  if (folder.systemType == kAllFolder) {
    // account() above has already made the "all" folder for a new user, so the check holds on the
    // very first request too.
    const bool hasAll = std::any_of(user.folders.begin(), user.folders.end(),
                                    [](const ExtensionFolder& f) { return f.systemType == kAllFolder; });
    if (hasAll) throw ApiError::badRequest(QStringLiteral("There is an \"all\" folder already"));
  }
  folder.uuid = newUuid();
  folder.createdAt = folder.updatedAt = now();
  user.folders.append(folder);
  answer(call, 201, folderJson(folder));
}

void updateFolder(Call& call) {
  ExtensionFolder& folder = folderAt(account(call), pathPart(call, 1));
  const QJsonObject body = bodyObject(call);
  // Both values are read before either is stored. With a good title and a bad color the request
  // fails and the folder keeps its old title. Other keys in the body are ignored.
  const QString title = requiredText(body, QStringLiteral("title"));
  const qint64 color = *wholeNumber(body, QStringLiteral("background_color_value"), false);
  folder.title = title;
  folder.backgroundColorValue = color;
  folder.updatedAt = now();
  answer(call, 200, folderJson(folder));
}

void deleteFolder(Call& call) {
  ExtensionAccount& user = account(call);
  const QString uuid = pathPart(call, 1);
  // An unknown uuid already ends in folderAt() with 404, so the removals below have a folder to
  // work on.
  if (folderAt(user, uuid).systemType == kAllFolder) {
    throw ApiError::badRequest(QStringLiteral("The \"all\" folder cannot be deleted"));
  }
  user.folders.removeIf([&](const ExtensionFolder& folder) { return folder.uuid == uuid; });
  // Items live in one list for the whole account, not inside their folder. Without this step the
  // deleted folder's items would still show up in listAllFolderItems().
  user.items.removeIf([&](const ExtensionFolderItem& item) { return item.folderUuid == uuid; });
  noContent(call);
}

// Folder items

void listFolderItems(Call& call) {
  ExtensionAccount& user = account(call);
  const QString folderUuid = pathPart(call, 1);
  // Without this lookup an unknown folder would answer 200 with an empty list instead of 404.
  folderAt(user, folderUuid);
  answer(call, 200, itemsJson(user, folderUuid));
}

void listAllFolderItems(Call& call) { answer(call, 200, itemsJson(account(call), QString())); }

void createFolderItem(Call& call) {
  ExtensionAccount& user = account(call);
  const QString folderUuid = pathPart(call, 1);
  folderAt(user, folderUuid);
  const QJsonObject body = bodyObject(call);
  ExtensionFolderItem item;
  item.chatId = *wholeNumber(body, QStringLiteral("chat_id"), false);
  item.orderIndex = wholeNumber(body, QStringLiteral("order_index"), true);
  // A chat may be in several folders but only once in each, so both the folder and the chat are
  // compared.
  const bool present = std::any_of(user.items.begin(), user.items.end(), [&](const ExtensionFolderItem& other) {
    return other.folderUuid == folderUuid && other.chatId == item.chatId;
  });
  if (present) throw ApiError::badRequest(QStringLiteral("The chat is in this folder already"));
  item.uuid = newUuid();
  item.folderUuid = folderUuid;
  item.createdAt = item.updatedAt = now();
  user.items.append(item);
  answer(call, 201, itemJson(item));
}

void updateFolderItem(Call& call) {
  ExtensionFolderItem& item = itemAt(account(call), pathPart(call, 1), pathPart(call, 2));
  const QJsonObject body = bodyObject(call);
  // Here the place is required, and null is refused; only unpinning takes it away. The value is
  // checked before it is assigned, so a refused request keeps the old place.
  item.orderIndex = *wholeNumber(body, QStringLiteral("order_index"), false);
  item.updatedAt = now();
  answer(call, 200, itemJson(item));
}

void deleteFolderItem(Call& call) {
  ExtensionAccount& user = account(call);
  // The uuid is copied out because removeIf() shifts elements while it runs, and a reference to
  // the item's own field could then show another item's uuid.
  const QString itemUuid = itemAt(user, pathPart(call, 1), pathPart(call, 2)).uuid;
  user.items.removeIf([&](const ExtensionFolderItem& item) { return item.uuid == itemUuid; });
  noContent(call);
}

// Pinning stamps the pin time and, when the item has no place yet, puts it after
// the folder's other pins; unpinning clears both.
void pinAction(Call& call) {
  ExtensionAccount& user = account(call);
  const QString folderUuid = pathPart(call, 1);
  ExtensionFolderItem& item = itemAt(user, folderUuid, pathPart(call, 2));
  const QString time = now();
  if (pathPart(call, 3) == QLatin1String("pin")) {
    // Pinning again keeps the first pin time and the place; only updated_at moves on.
    if (item.pinnedAt.isEmpty()) item.pinnedAt = time;
    if (!item.orderIndex) {
      // With other pins at 0 and 4 the item gets 5; without other placed pins it gets 0. Items
      // that have a place but no pin are not counted, nor are those of other folders.
      qint64 next = 0;
      for (const auto& other : user.items) {
        if (other.folderUuid == folderUuid && !other.pinnedAt.isEmpty() && other.orderIndex && other.uuid != item.uuid) {
          next = std::max(next, *other.orderIndex + 1);
        }
      }
      item.orderIndex = next;
    }
  } else {
    // The route lets only "pin" and "unpin" through, so this branch is "unpin". Dropping the place
    // too means that a later pin puts the item after the others again.
    item.pinnedAt.clear();
    item.orderIndex.reset();
  }
  item.updatedAt = time;
  answer(call, 200, itemJson(item));
}

// Services

QJsonArray catalogue(const Call& call) {
  // Built anew for each call, since the addresses start with the base URL of the current call. The
  // uuids are fixed, so one taken from the list still works in getService().
  const QString icon = call.baseUrl() + QStringLiteral("/user_avatars/realm/icon.svg");
  const auto service = [&](const char* uuid, const char* name, const char* description, const char* path) {
    return QJsonObject{
        {QStringLiteral("uuid"), QString::fromLatin1(uuid)},
        {QStringLiteral("name"), QString::fromUtf8(name)},
        {QStringLiteral("description"), QString::fromUtf8(description)},
        {QStringLiteral("service_url"), call.baseUrl() + QString::fromLatin1(path)},
        {QStringLiteral("icon"), icon},
    };
  };
  return QJsonArray{
      service("00000000-0000-0000-0000-000000000001", "Personal account", "Your profile and settings", "/services/account"),
      service("00000000-0000-0000-0000-000000000002", "Calendar", "Meetings and events", "/services/calendar"),
      service("00000000-0000-0000-0000-000000000003", "Mail", "Team mail", "/services/mail"),
  };
}

void listServices(Call& call) { answer(call, 200, catalogue(call)); }

void getService(Call& call) {
  const QString uuid = pathPart(call, 1);
  for (const QJsonValue& service : catalogue(call)) {
    if (service[QStringLiteral("uuid")].toString() == uuid) return answer(call, 200, service);
  }
  throw notFound(QStringLiteral("Service"));
}

// The pages the catalogue's addresses open; the personal account links to a meeting
// room of the organization and to a page elsewhere on this server.
void servicePage(Call& call) {
  const QString which = pathPart(call, 1);
  const RealmSettings& realm = call.state.world.realm;
  // A setting that starts with a slash is a path on this server and gets the base URL in front;
  // other values are used as they are. The loop then drops trailing slashes, so "/meet/" leads to
  // "/meet/team-standup" without a double slash.
  QString meeting =
      realm.jitsiServerUrl.startsWith(QLatin1Char('/')) ? call.baseUrl() + realm.jitsiServerUrl : realm.jitsiServerUrl;
  while (meeting.endsWith(QLatin1Char('/'))) meeting.chop(1);
  QString links;
  // An empty setting leaves the account page without a meeting link. The address is escaped so
  // that a quote in it cannot end the href attribute.
  if (which == QLatin1String("account") && !meeting.isEmpty()) {
    links = QStringLiteral("<p><a id=\"meeting\" href=\"%1/team-standup\">Join the team stand-up</a></p>")
                .arg(meeting.toHtmlEscaped());
  }
  links += QStringLiteral("<p><a id=\"calendar\" href=\"%1/services/calendar\">Calendar</a> · "
                          "<a id=\"mail\" href=\"%1/services/mail\">Mail</a></p>")
               .arg(call.baseUrl());
  // Both texts go into one arg() call, which fills the places in a single pass. With chained
  // calls, a "%2" inside the first text would be taken for a place.
  const QString page = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>%1</title></head>
<body style="font-family:sans-serif;margin:24px;color:#1f2533">
<h2>%1</h2>%2
</body></html>
)")
                           .arg(which.toHtmlEscaped(), links);
  call.raw(200, page.toUtf8(), "text/html; charset=utf-8");
}

}  // namespace

// Each ([^/]+) takes one path segment, and its position is the index the handlers give to
// pathPart(). A new group in front of the others would shift those numbers. The closing "/?" makes
// the last slash optional.
void registerExtensionRoutes(Router& router) {
  const std::string root = "/tavrel/v1";
  const std::string folder = root + "/folders/([^/]+)";
  const std::string item = folder + "/items/([^/]+)";
  router.authorized(Method::Get, root + "/folders/", listFolders);
  router.authorized(Method::Post, root + "/folders/", createFolder);
  router.authorized(Method::Put, folder + "/?", updateFolder);
  router.authorized(Method::Delete, folder + "/?", deleteFolder);
  router.authorized(Method::Get, folder + "/items/", listFolderItems);
  router.authorized(Method::Post, folder + "/items/", createFolderItem);
  router.authorized(Method::Put, item + "/?", updateFolderItem);
  router.authorized(Method::Delete, item + "/?", deleteFolderItem);
  router.authorized(Method::Post, item + "/actions/(pin|unpin)/invoke/?", pinAction);
  router.authorized(Method::Get, root + "/folder_items/", listAllFolderItems);
  router.authorized(Method::Get, root + "/services/", listServices);
  router.authorized(Method::Get, root + "/services/([^/]+)/?", getService);
  // This page reads only the realm settings and no account, so it works without a user. The group
  // limits the name to the three paths in the catalogue.
  router.plain(Method::Get, "/services/(account|calendar|mail)/?", servicePage);
}
