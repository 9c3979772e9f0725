#pragma once

#include "domain/drafts/entities/drafts_request_entities.h"

#include <QCoro/QCoroTask>

// Drafts on the chat server; failures reach the caller unchanged.
class DraftsRepository {
 public:
  virtual ~DraftsRepository() = default;

  virtual QCoro::Task<GetDraftsResponseEntity> getDrafts() = 0;
  virtual QCoro::Task<CreateDraftsResponseEntity> createDrafts(CreateDraftsRequestEntity request) = 0;
  virtual QCoro::Task<> editDraft(EditDraftRequestEntity request) = 0;
  virtual QCoro::Task<> deleteDraft(qint64 id) = 0;
};
