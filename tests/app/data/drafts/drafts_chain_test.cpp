// Drafts through the whole chain against the development server.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/drafts/datasources/drafts_remote_data_source_impl.h"
#include "data/drafts/repositories_impl/drafts_repository_impl.h"
#include "domain/drafts/usecases/drafts_use_cases.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <functional>

using testing_support::await;

namespace {

using testing_support::SilentLogSink;

// Drops the result of the create call so that it fits the Task<> signature of the refusal table.
// Both parameters are taken by value, so they live in the coroutine frame while the request is
// pending.
QCoro::Task<> createOnly(std::shared_ptr<DraftsRepository> repository, CreateDraftsRequestEntity request) {
  co_await CreateDraftsUseCase(repository).call(std::move(request));
}

// Wires repository, remote data source and HTTP client to the server of the base fixture. The base
// URL is static state shared by the whole process, so SetUp sets it and TearDown clears it for the
// next test.
class DraftsChainTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    const auto me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // The token is stored under the same base URL that the client is built with, and before the
    // first request needs it.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    auto client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    repository = std::make_shared<DraftsRepositoryImpl>(std::make_shared<DraftsRemoteDataSourceImpl>(client));
  }

  void TearDown() override {
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }

  QList<DraftEntity> drafts() { return await(GetDraftsUseCase(repository).call()).drafts; }

  // The one form field of the last request to `path`, parsed as JSON.
  QJsonValue sentField(const QString& method, const QString& path, const QString& field) {
    // Later matches overwrite earlier ones, so the newest request wins. With no match the body is
    // empty and the field count check below fails.
    QJsonObject last;
    for (const QJsonValue& entry : server().requests()) {
      if (entry["method"].toString() == method && entry["path"].toString() == path) last = entry.toObject();
    }
    const QUrlQuery form(last["body"].toString());
    EXPECT_EQ(form.queryItems().size(), 1);
    const QByteArray text = form.queryItemValue(field, QUrl::FullyDecoded).toUtf8();
    // The brackets let an array and an object take the same path: [{...}] becomes [[{...}]], and
    // element 0 is the original value. An empty field gives an empty array, where at(0) is
    // undefined.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
  }

  std::shared_ptr<DraftsRepository> repository;
};

TEST_F(DraftsChainTest, CreateEditDeleteAndMatch) {
  const DraftEntity toChannel{std::nullopt, DraftType::stream, {1}, "", "about the release"};
  const DraftEntity toUsers{std::nullopt, DraftType::private_, {10, 9}, "", "lunch?"};
  // Both drafts travel in one request. They have no id yet, so none is in the JSON; the ids appear
  // when the drafts are read back.
  await(CreateDraftsUseCase(repository).call({{toChannel, toUsers}}));
  EXPECT_EQ(sentField("POST", "/api/v1/drafts", "drafts"),
            QJsonDocument::fromJson(R"([{"type":"stream","to":[1],"topic":"","content":"about the release"},
                                        {"type":"private","to":[10,9],"topic":"","content":"lunch?"}])").array());

  QList<DraftEntity> stored = drafts();
  ASSERT_EQ(stored.size(), 2);
  ASSERT_TRUE(stored[0].id && stored[1].id);
  // The stored topic is empty: no topic and an empty topic both match it, a named one does not.
  EXPECT_TRUE(DraftEntityMatcher::matchesChannel(stored[0], 1, std::nullopt));
  EXPECT_TRUE(DraftEntityMatcher::matchesChannel(stored[0], 1, QString("")));
  EXPECT_FALSE(DraftEntityMatcher::matchesChannel(stored[0], 1, QString("release")));
  // Order does not matter, as {9, 10} matches the stored {10, 9}, but a part of the recipients is
  // not enough.
  EXPECT_TRUE(DraftEntityMatcher::matchesUsers(stored[1], {9, 10}));
  EXPECT_FALSE(DraftEntityMatcher::matchesUsers(stored[1], {9}));

  const qint64 id = *stored[0].id;
  // Only the content changes, yet the whole draft is sent; the id goes into the path and not into
  // the JSON.
  await(EditDraftUseCase(repository).call({id, stored[0].copyWith({.content = QString("release on Friday")})}));
  EXPECT_EQ(sentField("PATCH", "/api/v1/drafts/" + QString::number(id), "draft"),
            QJsonDocument::fromJson(R"({"type":"stream","to":[1],"topic":"","content":"release on Friday"})").object());
  stored = drafts();
  const auto edited = std::find_if(stored.begin(), stored.end(), [&](const DraftEntity& d) { return d.id == id; });
  ASSERT_NE(edited, stored.end());
  EXPECT_EQ(edited->content, "release on Friday");

  await(DeleteDraftUseCase(repository).call(id));
  stored = drafts();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].content, "lunch?");
}

TEST_F(DraftsChainTest, RefusalsReachTheCaller) {
  // Each request is wrapped in a function so that it starts inside the try block below. In the
  // edit and delete cases the first 404 is a draft id, the second the expected status.
  const struct {
    const char* name;
    std::function<QCoro::Task<>()> run;
    int status;
  } cases[] = {
      {"edit of a missing draft",
       [&] { return EditDraftUseCase(repository).call({404, {std::nullopt, DraftType::stream, {1}, "t", "x"}}); }, 404},
      {"delete of a missing draft", [&] { return DeleteDraftUseCase(repository).call(404); }, 404},
      {"unknown channel",
       [&] { return createOnly(repository, {{{std::nullopt, DraftType::stream, {999}, "t", "x"}}}); },
       400},
  };
  for (const auto& c : cases) {
    try {
      await(c.run());
      // Reached only when the call returned normally, so a refusal that gets lost on the way fails
      // the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const HttpException& e) {
      EXPECT_EQ(e.statusCode(), c.status) << c.name;
    }
  }
  // The refused create must not have left a draft behind.
  EXPECT_TRUE(drafts().isEmpty());
}

}  // namespace
