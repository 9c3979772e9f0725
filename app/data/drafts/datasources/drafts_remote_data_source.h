/*
 * Separates the draft repository from HTTP: callers pass and receive DTOs, await the returned
 * tasks, and need no knowledge of paths or form fields.
 */
#pragma once

#include "data/drafts/dto/draft_dto.h"

#include <QCoro/QCoroTask>

// Drafts on the chat server.
class DraftsRemoteDataSource {
 public:
  virtual ~DraftsRemoteDataSource() = default;

  virtual QCoro::Task<GetDraftsResponseDto> getDrafts() = 0;
  virtual QCoro::Task<CreateDraftsResponseDto> createDrafts(CreateDraftsRequestDto request) = 0;
  virtual QCoro::Task<> editDraft(EditDraftRequestDto request) = 0;
  virtual QCoro::Task<> deleteDraft(qint64 id) = 0;
};
