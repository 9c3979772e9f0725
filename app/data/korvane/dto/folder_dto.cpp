/*
 * Converts folders between the API's JSON and the app's entities. An answer goes from JsonReader
 * to FolderDto to FolderEntity, while the create and update bodies are only written. The system
 * type is read and written through the same table, so both directions agree on its texts.
 */
#include "data/korvane/dto/folder_dto.h"

#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"

#include <QJsonArray>

FolderDto FolderDto::fromJson(const JsonReader& json) {
  FolderDto dto;
  dto.uuid = json.str(QStringLiteral("uuid"));
  dto.createdAt = json.str(QStringLiteral("created_at"));
  dto.updatedAt = json.str(QStringLiteral("updated_at"));
  dto.title = json.str(QStringLiteral("title"));
  dto.backgroundColorValue = wholeNumber(json, QStringLiteral("background_color_value"));
  dto.unreadMessages = wholeNumbers(json.array(QStringLiteral("unread_messages")));
  dto.systemType = json.enumValue(QStringLiteral("system_type"), folderSystemTypeTable());
  return dto;
}

FolderEntity FolderDto::toEntity() const {
  FolderEntity folder;
  folder.uuid = uuid;
  folder.createdAt = createdAt;
  folder.updatedAt = updatedAt;
  folder.title = title;
  // The wire carries the color as one ARGB number. Opaque red, 0xFFFF0000, is 4294901760, which
  // doesn't fit a signed 32-bit integer, hence the qint64 field.
  folder.backgroundColor = colorFromArgb(backgroundColorValue);
  folder.unreadMessages = unreadMessages;
  folder.systemType = systemType;
  return folder;
}

QJsonObject CreateFolderDto::toJson() const {
  QJsonArray unread;
  for (qint64 id : unreadMessages) unread.append(id);
  return QJsonObject{
      {QStringLiteral("title"), title},
      {QStringLiteral("background_color_value"), backgroundColorValue},
      {QStringLiteral("unread_messages"), unread},
      {QStringLiteral("system_type"), folderSystemTypeTable().toWire(systemType)},
  };
}

// Just the title and color are sent; an update carries neither unread ids nor a system type.
QJsonObject UpdateFolderDto::toJson() const {
  return QJsonObject{
      {QStringLiteral("title"), title},
      {QStringLiteral("background_color_value"), backgroundColorValue},
  };
}
