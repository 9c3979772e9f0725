#pragma once

#include "core/json/json_reader.h"
#include "domain/korvane/entities/folder_item_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A chat in a folder as the extension API sends it.
struct FolderItemDto {
  QString uuid;
  QString folderUuid;
  qint64 chatId = 0;
  std::optional<qint64> orderIndex;
  std::optional<QDateTime> pinnedAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  // "uuid", "folder_uuid" and "chat_id" are required; the date-times are texts
  // or null, and an absent, empty or unreadable text gives no value.
  static FolderItemDto fromJson(const JsonReader& json);
  FolderItemEntity toEntity() const;
};

// Body of POST "folders/{uuid}/items/".
struct CreateFolderItemRequest {
  qint64 chatId = 0;
  std::optional<qint64> orderIndex;

  // "order_index" is written as null when there is none.
  QJsonObject toJson() const;
};

// Body of PUT "folders/{uuid}/items/{item uuid}".
struct UpdateFolderItemRequest {
  qint64 orderIndex = 0;

  QJsonObject toJson() const;
};

// An ISO 8601 date-time text; nullopt for an absent, empty or unreadable one.
std::optional<QDateTime> readIsoDateTime(const std::optional<QString>& text);
