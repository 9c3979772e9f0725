/*
 * Sends the draft requests through the shared HTTP client and turns the answers that matter into
 * DTOs. Each method copies client_ into a local before it waits, so the coroutine keeps the client
 * alive even when this object goes away while a request is running. Listing and creating parse the
 * body as JSON; editing and deleting wait for completion and drop the answer.
 */
#include "data/drafts/api/drafts_api_client.h"

#include "core/network/http_client.h"

namespace {

QString draftPath(qint64 id) { return QStringLiteral("/drafts/") + QString::number(id); }

// Asks for the body as plain text, since editDraft and deleteDraft never parse it.
RequestOptions unreadAnswer() {
  RequestOptions options;
  options.responseType = ResponseType::plain;
  return options;
}

}  // namespace

DraftsApiClient::DraftsApiClient(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<GetDraftsResponseDto> DraftsApiClient::getDrafts() {
  auto client = client_;
  auto request = client->get(QStringLiteral("/drafts"));
  const HttpResponse response = co_await std::move(request);
  co_return GetDraftsResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<CreateDraftsResponseDto> DraftsApiClient::createDrafts(QString drafts) {
  auto client = client_;
  // The value is JSON text that is already serialized, so the form sees one string, such as "[]"
  // for no drafts.
  QueryParameters form{{QStringLiteral("drafts"), drafts}};
  auto request = client->post(QStringLiteral("/drafts"), RequestBody::fromForm(std::move(form)));
  const HttpResponse response = co_await std::move(request);
  co_return CreateDraftsResponseDto::fromJson(JsonReader::parse(response.body));
}

QCoro::Task<> DraftsApiClient::editDraft(qint64 id, QString draft) {
  auto client = client_;
  QueryParameters form{{QStringLiteral("draft"), draft}};
  auto request = client->patch(draftPath(id), RequestBody::fromForm(std::move(form)), unreadAnswer());
  co_await std::move(request);
}

QCoro::Task<> DraftsApiClient::deleteDraft(qint64 id) {
  auto client = client_;
  auto request = client->del(draftPath(id), unreadAnswer());
  co_await std::move(request);
}
