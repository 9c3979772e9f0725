#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/drafts/entities/draft_type.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct DraftEntity;

// A draft on the wire. Read: "id" (number or null), "type", "to", "topic",
// "content" and an optional "timestamp" (seconds of its last edit). Written:
// exactly "type", "to", "topic" and "content".
struct DraftDto {
  std::optional<qint64> id;
  DraftType type = DraftType::stream;
  QList<qint64> to;
  QString topic;
  QString content;
  std::optional<qint64> timestamp;

  static DraftDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  DraftEntity toEntity() const;
};

// GET "/drafts".
struct GetDraftsResponseDto : ResponseDto {
  qint64 count = 0;
  QList<DraftDto> drafts;

  static GetDraftsResponseDto fromJson(const JsonReader& json);
};

// POST "/drafts": the drafts go out as one form field, the JSON text of their array.
struct CreateDraftsRequestDto {
  QList<DraftDto> drafts;

  QJsonObject toJson() const;  // {"drafts": [...]}
  QString draftsText() const;  // the JSON text of the array
};

struct CreateDraftsResponseDto : ResponseDto {
  QList<qint64> ids;

  static CreateDraftsResponseDto fromJson(const JsonReader& json);
};

// PATCH "/drafts/{id}": the draft goes out as the JSON text of one form field.
struct EditDraftRequestDto {
  qint64 id = 0;
  DraftDto draft;

  QJsonObject toJson() const;  // {"id": ..., "draft": {...}}
};
