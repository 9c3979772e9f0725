#pragma once

#include "core/json/json_reader.h"
#include "domain/korvane/entities/folder_entity.h"
#include "domain/korvane/entities/folder_system_type.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// A folder as the extension API sends it.
struct FolderDto {
  QString uuid;
  QString createdAt;
  QString updatedAt;
  QString title;
  qint64 backgroundColorValue = 0;  // ARGB
  QList<qint64> unreadMessages;
  FolderSystemType systemType = FolderSystemType::created;

  // Every key is required; numbers are cut to whole numbers; a "system_type"
  // other than "all" or "created" throws FormatException.
  static FolderDto fromJson(const JsonReader& json);
  // No member chats yet.
  FolderEntity toEntity() const;
};

// Body of POST "folders/".
struct CreateFolderDto {
  QString title;
  qint64 backgroundColorValue = 0;
  QList<qint64> unreadMessages;
  FolderSystemType systemType = FolderSystemType::created;

  QJsonObject toJson() const;
};

// Body of PUT "folders/{uuid}".
struct UpdateFolderDto {
  QString title;
  qint64 backgroundColorValue = 0;

  QJsonObject toJson() const;
};
