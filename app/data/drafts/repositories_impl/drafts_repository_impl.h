/*
 * Backs the domain's draft repository with a shared remote data source. It keeps no drafts of its
 * own, so each getDrafts call goes to the data source again.
 */
#pragma once

#include "data/drafts/datasources/drafts_remote_data_source.h"
#include "domain/drafts/repositories/drafts_repository.h"

#include <memory>

class DraftsRepositoryImpl : public DraftsRepository {
 public:
  explicit DraftsRepositoryImpl(std::shared_ptr<DraftsRemoteDataSource> dataSource)
      : dataSource_(std::move(dataSource)) {}

  QCoro::Task<GetDraftsResponseEntity> getDrafts() override;
  QCoro::Task<CreateDraftsResponseEntity> createDrafts(CreateDraftsRequestEntity request) override;
  QCoro::Task<> editDraft(EditDraftRequestEntity request) override;
  QCoro::Task<> deleteDraft(qint64 id) override;

 private:
  std::shared_ptr<DraftsRemoteDataSource> dataSource_;
};
