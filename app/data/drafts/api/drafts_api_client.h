#pragma once

#include "data/drafts/dto/draft_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class HttpClient;

// The chat server's drafts on the main HTTP client (paths under its REST root).
class DraftsApiClient {
 public:
  explicit DraftsApiClient(std::shared_ptr<HttpClient> client);

  // GET "/drafts".
  QCoro::Task<GetDraftsResponseDto> getDrafts();
  // POST "/drafts", form field "drafts" = the JSON text of the array.
  QCoro::Task<CreateDraftsResponseDto> createDrafts(QString drafts);
  // PATCH "/drafts/{id}", form field "draft" = the JSON text of the draft; the answer is not read.
  QCoro::Task<> editDraft(qint64 id, QString draft);
  // DELETE "/drafts/{id}"; the answer is not read.
  QCoro::Task<> deleteDraft(qint64 id);

 private:
  std::shared_ptr<HttpClient> client_;
};
