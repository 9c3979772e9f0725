#pragma once

// Per-user state of the extension API ("/tavrel/v1/") and of the drafts API.

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

struct ExtensionFolder {
  QString uuid;
  QString title;
  qint64 backgroundColorValue = 0;  // ARGB
  QJsonArray unreadMessages;
  QString systemType;  // "all" or "created"
  QString createdAt;   // ISO 8601, UTC
  QString updatedAt;
};

struct ExtensionFolderItem {
  QString uuid;
  QString folderUuid;
  qint64 chatId = 0;
  std::optional<qint64> orderIndex;
  QString pinnedAt;  // empty while not pinned
  QString createdAt;
  QString updatedAt;
};

// One user's folders and folder items in creation order. The built-in "all"
// folder is made the first time the user reaches the API.
struct ExtensionAccount {
  bool started = false;
  QList<ExtensionFolder> folders;
  QList<ExtensionFolderItem> items;
};

struct StoredDraft {
  qint64 id = 0;
  qint64 userId = 0;
  QString type;  // "", "stream" or "private"
  QList<qint64> to;
  QString topic;
  QString content;
  qint64 timestamp = 0;  // last edit, Unix seconds
};
