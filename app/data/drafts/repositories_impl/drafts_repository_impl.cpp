/*
 * Translates between the domain's draft entities and the remote data source's DTOs. Listing and
 * creating wait for the answer and copy its message and payload; editing and deleting have no
 * result to convert, so they return the data source's task directly.
 */
#include "data/drafts/repositories_impl/drafts_repository_impl.h"

QCoro::Task<GetDraftsResponseEntity> DraftsRepositoryImpl::getDrafts() {
  // Keeps the data source alive across the wait, independently of this object.
  auto dataSource = dataSource_;
  const GetDraftsResponseDto answer = co_await dataSource->getDrafts();
  GetDraftsResponseEntity entity;
  entity.msg = answer.msg;
  entity.drafts.reserve(answer.drafts.size());
  // Just the drafts are carried over; the answer's separate count has no place in the entity.
  for (const auto& draft : answer.drafts) entity.drafts.append(draft.toEntity());
  co_return entity;
}

QCoro::Task<CreateDraftsResponseEntity> DraftsRepositoryImpl::createDrafts(CreateDraftsRequestEntity request) {
  auto dataSource = dataSource_;
  const CreateDraftsResponseDto answer = co_await dataSource->createDrafts(request.toDto());
  CreateDraftsResponseEntity entity;
  entity.msg = answer.msg;
  entity.ids = answer.ids;
  co_return entity;
}

QCoro::Task<> DraftsRepositoryImpl::editDraft(EditDraftRequestEntity request) {
  return dataSource_->editDraft(request.toDto());
}

QCoro::Task<> DraftsRepositoryImpl::deleteDraft(qint64 id) { return dataSource_->deleteDraft(id); }
