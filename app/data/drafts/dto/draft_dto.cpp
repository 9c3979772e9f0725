/*
 * Converts drafts between JSON, DTOs and the domain entity. Answers are read through JsonReader,
 * with the shared response fields filled before the specific ones; requests are built from
 * DraftDto::toJson, which the create and edit requests both reuse.
 */
#include "data/drafts/dto/draft_dto.h"

#include "core/utils/whole_number.h"
#include "data/users/dto/id_list_text.h"
#include "domain/drafts/entities/draft_entity.h"

#include <QJsonArray>
#include <QJsonDocument>

DraftDto DraftDto::fromJson(const JsonReader& json) {
  DraftDto dto;
  dto.id = optWholeNumber(json, QStringLiteral("id"));
  dto.type = json.enumValue(QStringLiteral("type"), draftTypeTable());
  dto.to = wholeNumbers(json.array(QStringLiteral("to")));
  dto.topic = json.str(QStringLiteral("topic"));
  dto.content = json.str(QStringLiteral("content"));
  // The cast cuts any fraction, so 12.9 is stored as 12. Without a timestamp the field stays
  // nullopt, which keeps it distinct from 0.
  if (const auto seconds = json.optNumber(QStringLiteral("timestamp"))) dto.timestamp = qint64(*seconds);
  return dto;
}

// A draft that is read and written back loses its id and timestamp here, so callers that need the
// id must carry it separately, as EditDraftRequestDto does.
QJsonObject DraftDto::toJson() const {
  QJsonArray recipients;
  for (qint64 id : to) recipients.append(id);
  return QJsonObject{
      {QStringLiteral("type"), draftTypeTable().toWire(type)},
      {QStringLiteral("to"), recipients},
      {QStringLiteral("topic"), topic},
      {QStringLiteral("content"), content},
  };
}

DraftEntity DraftDto::toEntity() const { return DraftEntity{id, type, to, topic, content, timestamp}; }

GetDraftsResponseDto GetDraftsResponseDto::fromJson(const JsonReader& json) {
  GetDraftsResponseDto dto;
  // Assigning through the base reference sets just the ResponseDto part; count and drafts keep
  // their defaults until the next lines fill them.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.count = wholeNumber(json, QStringLiteral("count"));
  dto.drafts = json.array(QStringLiteral("drafts")).map(&DraftDto::fromJson);
  return dto;
}

QJsonObject CreateDraftsRequestDto::toJson() const {
  QJsonArray array;
  for (const auto& draft : drafts) array.append(draft.toJson());
  return QJsonObject{{QStringLiteral("drafts"), array}};
}

// Takes the array back out of toJson, because the form field holds the bare array without the
// {"drafts": ...} wrapper. An empty list gives "[]".
QString CreateDraftsRequestDto::draftsText() const {
  const QJsonArray array = toJson().value(QStringLiteral("drafts")).toArray();
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

CreateDraftsResponseDto CreateDraftsResponseDto::fromJson(const JsonReader& json) {
  CreateDraftsResponseDto dto;
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.ids = wholeNumbers(json.array(QStringLiteral("ids")));
  return dto;
}

QJsonObject EditDraftRequestDto::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("draft"), draft.toJson()}};
}
