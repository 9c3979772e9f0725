/*
 * Carries drafts to and from the repository: requests convert themselves to DTOs through
 * DraftEntity::toDto, and the answers add their data to the message of ResponseEntity.
 */
#pragma once

#include "data/drafts/dto/draft_dto.h"
#include "domain/common/entities/response_entity.h"
#include "domain/drafts/entities/draft_entity.h"

#include <QList>

struct GetDraftsResponseEntity : ResponseEntity {
  QList<DraftEntity> drafts;  // in answer order
};

struct CreateDraftsRequestEntity {
  QList<DraftEntity> drafts;

  CreateDraftsRequestDto toDto() const {
    CreateDraftsRequestDto dto;
    // Keeps the list order, which is what lets the ids of the answer be paired with these drafts
    // by position. An empty list gives an empty DTO.
    for (const auto& draft : drafts) dto.drafts.append(draft.toDto());
    return dto;
  }
};

struct CreateDraftsResponseEntity : ResponseEntity {
  QList<qint64> ids;  // of the created drafts, in request order
};

struct EditDraftRequestEntity {
  qint64 id = 0;
  DraftEntity draft;

  // This id stands apart from the draft's own optional id; both go into the DTO as they are.
  EditDraftRequestDto toDto() const { return EditDraftRequestDto{id, draft.toDto()}; }
};
