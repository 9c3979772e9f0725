/*
 * Gives each draft operation of the repository its own object with a single call(). The calls
 * forward their arguments and return the repository's task directly, so failures surface where
 * that task is awaited. Keep the repository alive until then, as the task gains no owner here.
 */
#pragma once

#include "domain/drafts/repositories/drafts_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

class GetDraftsUseCase {
 public:
  explicit GetDraftsUseCase(std::shared_ptr<DraftsRepository> repository) : repository_(std::move(repository)) {}
  /* Takes no filter: to find the draft of one conversation, search the answer with
     DraftEntityMatcher. */
  QCoro::Task<GetDraftsResponseEntity> call() { return repository_->getDrafts(); }

 private:
  std::shared_ptr<DraftsRepository> repository_;
};

class CreateDraftsUseCase {
 public:
  explicit CreateDraftsUseCase(std::shared_ptr<DraftsRepository> repository) : repository_(std::move(repository)) {}
  /* The ids in the answer are in the order of the request's drafts. */
  QCoro::Task<CreateDraftsResponseEntity> call(CreateDraftsRequestEntity request) {
    return repository_->createDrafts(std::move(request));
  }

 private:
  std::shared_ptr<DraftsRepository> repository_;
};

class EditDraftUseCase {
 public:
  explicit EditDraftUseCase(std::shared_ptr<DraftsRepository> repository) : repository_(std::move(repository)) {}
  /* The request names the draft to change by its own id field, so that must be set even when the
     contained draft has an id. */
  QCoro::Task<> call(EditDraftRequestEntity request) { return repository_->editDraft(std::move(request)); }

 private:
  std::shared_ptr<DraftsRepository> repository_;
};

class DeleteDraftUseCase {
 public:
  explicit DeleteDraftUseCase(std::shared_ptr<DraftsRepository> repository) : repository_(std::move(repository)) {}
  /* Needs the id the server gave; a draft whose id is still none cannot be deleted this way. */
  QCoro::Task<> call(qint64 id) { return repository_->deleteDraft(id); }

 private:
  std::shared_ptr<DraftsRepository> repository_;
};
