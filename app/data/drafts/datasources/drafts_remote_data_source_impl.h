/*
 * Serializes draft requests to the text the API client expects and otherwise forwards the calls.
 * No method waits here; each returns the API client's task, which holds its own reference to the
 * HTTP client.
 */
#pragma once

#include "data/drafts/api/drafts_api_client.h"
#include "data/drafts/datasources/drafts_remote_data_source.h"

#include <QJsonDocument>

#include <memory>

class HttpClient;

class DraftsRemoteDataSourceImpl : public DraftsRemoteDataSource {
 public:
  // `client`: the main HTTP client.
  explicit DraftsRemoteDataSourceImpl(std::shared_ptr<HttpClient> client)
      : api_(std::make_shared<DraftsApiClient>(std::move(client))) {}

  QCoro::Task<GetDraftsResponseDto> getDrafts() override { return api_->getDrafts(); }
  QCoro::Task<CreateDraftsResponseDto> createDrafts(CreateDraftsRequestDto request) override {
    return api_->createDrafts(request.draftsText());
  }
  // The id goes into the path and not into the form text, because DraftDto::toJson leaves it out.
  // EditDraftRequestDto::toJson would wrap both in one object, which is not what the form field
  // carries.
  QCoro::Task<> editDraft(EditDraftRequestDto request) override {
    const QByteArray draft = QJsonDocument(request.draft.toJson()).toJson(QJsonDocument::Compact);
    return api_->editDraft(request.id, QString::fromUtf8(draft));
  }
  QCoro::Task<> deleteDraft(qint64 id) override { return api_->deleteDraft(id); }

 private:
  std::shared_ptr<DraftsApiClient> api_;
};
