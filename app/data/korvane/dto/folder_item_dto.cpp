/*
 * Reads folder items from JSON, turns them into entities and writes the two request bodies. The
 * three date-times go through one lenient reader, so an unreadable one costs that field and not
 * the whole item.
 */
#include "data/korvane/dto/folder_item_dto.h"

#include "core/utils/whole_number.h"

#include <QJsonValue>

std::optional<QDateTime> readIsoDateTime(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  const QDateTime value = QDateTime::fromString(*text, Qt::ISODateWithMs);
  // A text such as "soon" parses to an invalid QDateTime. Turning that into nullopt means a
  // date-time that is present is also valid.
  if (!value.isValid()) return std::nullopt;
  return value;
}

FolderItemDto FolderItemDto::fromJson(const JsonReader& json) {
  FolderItemDto dto;
  dto.uuid = json.str(QStringLiteral("uuid"));
  dto.folderUuid = json.str(QStringLiteral("folder_uuid"));
  dto.chatId = wholeNumber(json, QStringLiteral("chat_id"));
  dto.orderIndex = optWholeNumber(json, QStringLiteral("order_index"));
  dto.pinnedAt = readIsoDateTime(json.optStr(QStringLiteral("pinned_at")));
  dto.createdAt = readIsoDateTime(json.optStr(QStringLiteral("created_at")));
  dto.updatedAt = readIsoDateTime(json.optStr(QStringLiteral("updated_at")));
  return dto;
}

FolderItemEntity FolderItemDto::toEntity() const {
  // Positional, so the order must match the entity's fields. createdAt isn't passed on.
  return FolderItemEntity{uuid, folderUuid, chatId, orderIndex, pinnedAt, updatedAt};
}

QJsonObject CreateFolderItemRequest::toJson() const {
  return QJsonObject{
      {QStringLiteral("chat_id"), chatId},
      {QStringLiteral("order_index"), orderIndex ? QJsonValue(*orderIndex) : QJsonValue(QJsonValue::Null)},
  };
}

QJsonObject UpdateFolderItemRequest::toJson() const {
  return QJsonObject{{QStringLiteral("order_index"), orderIndex}};
}
