// The drafts holder: finding a conversation's draft, and saving, editing and
// deleting against the development server.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/drafts/datasources/drafts_remote_data_source_impl.h"
#include "data/drafts/repositories_impl/drafts_repository_impl.h"
#include "domain/drafts/usecases/drafts_use_cases.h"
#include "features/drafts/drafts_cubit.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// Hands null for all four use cases, so only state and lookups over it can be exercised here;
// nothing that talks to a server can run.
class SettableDrafts : public DraftsCubit {
 public:
  SettableDrafts() : DraftsCubit(nullptr, nullptr, nullptr, nullptr) {}
  // Drafts and their organization go out in one emission, because getDraftForChat answers only
  // while the list's organization is the selected one.
  void set(QList<DraftEntity> drafts, std::optional<qint64> organization) {
    DraftsState::Changes c;
    c.drafts = std::move(drafts);
    c.organizationId = organization;
    emitState(state().copyWith(c));
  }
};

DraftEntity draft(qint64 id, DraftType type, QList<qint64> to, const QString& topic = {}) {
  DraftEntity d;
  d.id = id;
  d.type = type;
  d.to = std::move(to);
  d.topic = topic;
  d.content = QStringLiteral("d%1").arg(id);
  return d;
}

using testing_support::SilentLogSink;

// Builds the real chain from cubit down to HTTP client against a development server. Tests watch
// two sides: the cubit's state, and the requests the server recorded.
class DraftsServerTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    // The selected organization is a process-wide value, so the earlier one is kept here and put
    // back in TearDown for the tests that follow.
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = 1;
    const auto me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // Stored under the same base URL the client is built with, and before any request is made.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    auto client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    // Kept as a member so that tests can change drafts on the server without the cubit noticing.
    repository = std::make_shared<DraftsRepositoryImpl>(std::make_shared<DraftsRemoteDataSourceImpl>(client));
    cubit = std::make_unique<DraftsCubit>(
        std::make_shared<CreateDraftsUseCase>(repository), std::make_shared<GetDraftsUseCase>(repository),
        std::make_shared<DeleteDraftUseCase>(repository), std::make_shared<EditDraftUseCase>(repository));
  }
  void TearDown() override {
    AppConstants::baseUrl.clear();
    AppConstants::selectedOrganizationId = saved;
    DevServerTest::TearDown();
  }

  // Saves one draft that has no id yet. The arguments are taken by value because a coroutine may
  // still need them after the calling expression has ended.
  QCoro::Task<> save(DraftType type, QList<qint64> to, QString topic, QString content,
                     std::optional<qint64> organization = std::nullopt) {
    DraftEntity d;
    d.type = type;
    d.to = std::move(to);
    d.topic = std::move(topic);
    d.content = std::move(content);
    CreateDraftsRequestEntity request{{d}};
    auto task = cubit->saveDraft(std::move(request), organization);
    co_await std::move(task);
  }

  // Counts requests recorded since the last clearRequests. The path is matched by prefix, so a
  // request for a single draft counts as well as one for the list.
  int requestsNamed(const QString& method) {
    int n = 0;
    for (const QJsonValue& r : server().requests()) {
      if (r["method"].toString() == method && r["path"].toString().startsWith("/api/v1/drafts")) ++n;
    }
    return n;
  }

  std::optional<qint64> saved;
  std::shared_ptr<DraftsRepositoryImpl> repository;
  std::unique_ptr<DraftsCubit> cubit;
};

}  // namespace

TEST(DraftsCubitTest, FindsTheDraftOfAConversationByKindAndTarget) {
  const std::optional<qint64> savedOrganization = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 1;
  SettableDrafts drafts;
  // Drafts 1, 2 and 3 all target {5} and differ only in kind or topic, so a lookup that ignores
  // either picks the wrong one. Topic B stands before A, which makes "first" mean list order and
  // not alphabetical order.
  drafts.set({draft(1, DraftType::private_, {5}), draft(2, DraftType::stream, {5}, "B"),
              draft(3, DraftType::stream, {5}, "A"), draft(4, DraftType::private_, {3, 7}),
              draft(5, DraftType::private_, {8, 9, 10})},
             1);
  struct Case {
    const char* name;
    std::optional<QList<qint64>> userIds;
    std::optional<qint64> channelId;
    std::optional<QString> topic;
    std::optional<qint64> selfId;
    std::optional<qint64> found;
  };
  // The own id is added to the ids looked for: {9, 10} with own id 8 matches draft 5, stored as
  // {8, 9, 10}, while without it the same ids match nothing.
  const QList<Case> cases{
      {"direct ids as a set", QList<qint64>{7, 3}, {}, {}, {}, 4},
      {"a direct draft to [5] is not channel 5's", {}, 5, QString("A"), {}, 3},
      {"channel 5 without a topic: its first draft", {}, 5, {}, {}, 2},
      {"channel 5 on another topic", {}, 5, QString("C"), {}, {}},
      {"user ids win over a channel", QList<qint64>{5}, 5, {}, {}, 1},
      {"a draft listing the own id", QList<qint64>{9, 10}, {}, {}, 8, 5},
      {"the own id only counts when given", QList<qint64>{9, 10}, {}, {}, {}, {}},
      {"neither", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = drafts.getDraftForChat(c.userIds, c.channelId, c.topic, c.selfId);
    // Both sides are optionals, so "nothing found" and an empty expected id compare equal.
    EXPECT_EQ(found ? found->id : std::nullopt, c.found);
  }
  // The list of another organization finds nothing.
  AppConstants::selectedOrganizationId = 2;
  // The same ids found draft 4 in the table above; only the selected organization has changed.
  EXPECT_FALSE(drafts.getDraftForChat(QList<qint64>{7, 3}));
  AppConstants::selectedOrganizationId = savedOrganization;
}

TEST_F(DraftsServerTest, SavesOnlyNewTargets) {
  await(cubit->getDrafts());
  // The saved draft shows up in the state without another getDrafts call from the test.
  await(save(DraftType::private_, {9, 10}, "", "first"));
  ASSERT_EQ(cubit->state().drafts.size(), 1);
  server().clearRequests();
  await(save(DraftType::private_, {10, 9}, "", "second"));
  // {10, 9} and {9, 10} are the same conversation, so nothing is posted and the first text stays.
  EXPECT_EQ(requestsNamed("POST"), 0);
  EXPECT_EQ(cubit->state().drafts[0].content, "first");

  await(save(DraftType::stream, {2}, "A", "on A"));
  await(save(DraftType::stream, {2}, "B", "on B"));
  await(save(DraftType::stream, {2}, "A", "again"));
  // One direct draft plus topics A and B of channel 2 make three; the second save on A adds none.
  EXPECT_EQ(cubit->state().drafts.size(), 3);
  EXPECT_EQ(cubit->state().organizationId, 1);

  // A save for a conversation of an organization that is no longer selected is not sent.
  server().clearRequests();
  // The last argument says the draft belongs to organization 2 while 1 is selected.
  await(save(DraftType::stream, {3}, "", "elsewhere", 2));
  EXPECT_EQ(requestsNamed("POST"), 0);
}

TEST_F(DraftsServerTest, EditAndDeleteMarkTheDraftPending) {
  await(cubit->getDrafts());
  await(save(DraftType::stream, {1}, "plans", "text"));
  ASSERT_EQ(cubit->state().drafts.size(), 1);
  const qint64 id = *cubit->state().drafts[0].id;
  // Holds the pending id at each change, with repeats collapsed. The very first emission is
  // recorded even if it carries no id, so {id, nullopt} also proves that the mark was set before
  // anything else was emitted.
  QList<std::optional<qint64>> pending;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
    if (pending.isEmpty() || pending.last() != cubit->pendingDraftId()) pending.append(cubit->pendingDraftId());
  });

  server().clearRequests();
  // The text equals the stored one, so neither the state nor the server is touched.
  await(cubit->editDraft(id, "text"));
  EXPECT_TRUE(pending.isEmpty());
  EXPECT_EQ(server().requests().size(), 0);

  await(cubit->editDraft(id, "new text"));
  EXPECT_EQ(pending, (QList<std::optional<qint64>>{id, std::nullopt}));
  EXPECT_EQ(cubit->state().drafts[0].content, "new text");
  EXPECT_EQ(cubit->draftsModel()->count(), 1);

  // An id the list lacks changes nothing and sends nothing.
  pending.clear();
  server().clearRequests();
  await(cubit->editDraft(id + 100, "x"));
  EXPECT_EQ(server().requests().size(), 0);

  // Gone on the server already: the deletion fails, the draft stays listed.
  await(DeleteDraftUseCase(repository).call(id));
  await(cubit->deleteDraft(id));
  // The record was last cleared before the edit with the unknown id, so this also shows that that
  // edit emitted no state.
  EXPECT_EQ(pending, (QList<std::optional<qint64>>{id, std::nullopt}));
  EXPECT_EQ(cubit->state().drafts.size(), 1);

  // An empty text deletes.
  await(save(DraftType::stream, {1}, "other", "more"));
  // Saving reloads the list, which drops the draft already gone on the server; only the new one is
  // left.
  ASSERT_EQ(cubit->state().drafts.size(), 1);
  const qint64 other = *cubit->state().drafts[0].id;
  pending.clear();
  await(cubit->editDraft(other, ""));
  EXPECT_EQ(pending, (QList<std::optional<qint64>>{other, std::nullopt}));
  EXPECT_TRUE(cubit->state().drafts.isEmpty());
  EXPECT_EQ(cubit->draftsModel()->count(), 0);
}

TEST_F(DraftsServerTest, AnAnswerAfterAnOrganizationSwitchIsDropped) {
  DraftEntity d = draft(0, DraftType::stream, {1}, "t");
  d.id.reset();
  CreateDraftsRequestEntity request{{d}};
  // Goes past the cubit, so the server has a draft the cubit does not know. An empty list at the
  // end then means a dropped answer and not an empty server.
  await(CreateDraftsUseCase(repository).call(std::move(request)));
  // A QCoro task starts at once and runs to its first suspension, so the load begins under
  // organization 1 and the switch comes while it is under way.
  auto loading = cubit->getDrafts();
  AppConstants::selectedOrganizationId = 2;
  await(std::move(loading));
  EXPECT_TRUE(cubit->state().drafts.isEmpty());
  EXPECT_FALSE(cubit->state().organizationId);
}

// A save or an edit answered after a switch to another organization does not load the
// list again: that would ask the new organization's server once more for its drafts.
TEST_F(DraftsServerTest, ASaveOrEditAnsweredAfterASwitchLoadsNothing) {
  await(save(DraftType::stream, {1}, "kept", "first"));
  ASSERT_EQ(cubit->state().drafts.size(), 1);
  const qint64 kept = *cubit->state().drafts.first().id;
  struct Row {
    const char* what;
    const char* method;
    // Held as a function so that each operation starts inside the loop, after the selection is
    // reset and the request log cleared.
    std::function<QCoro::Task<>()> start;
  };
  const Row rows[] = {
      {"save", "POST", [&] { return save(DraftType::stream, {1}, "other", "second", 1); }},
      {"edit", "PATCH", [&] { return cubit->editDraft(kept, QStringLiteral("changed"), 1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The round before left organization 2 selected.
    AppConstants::selectedOrganizationId = 1;
    server().clearRequests();
    auto task = row.start();
    AppConstants::selectedOrganizationId = 2;
    await(std::move(task));
    // The write itself does go out, since it began under organization 1; only the reload after it
    // is left out.
    EXPECT_EQ(requestsNamed(row.method), 1);
    EXPECT_EQ(requestsNamed("GET"), 0);
  }
}

// The drafts begun while the splash shows are the shell's and the home's start: one
// request for both, taken once by each; a later start, or another organization, asks again.
TEST_F(DraftsServerTest, AnEarlyLoadIsTakenOnceByEachStartingScreen) {
  await(save(DraftType::stream, {1}, "early", "kept"));
  server().clearRequests();
  // The delay keeps the first load running long enough for the shell to join it.
  server().delayPath(QStringLiteral("/api/v1/drafts"), 150);
  cubit->loadEarly();
  cubit->loadEarly();  // once
  // The shell takes it while it still runs, the home once it has ended.
  await(cubit->getDraftsAtStart(DraftsCubit::shellStart));
  EXPECT_EQ(cubit->state().drafts.size(), 1);
  await(cubit->getDraftsAtStart(DraftsCubit::homeStart));
  // Two loadEarly calls and two starting screens share one request.
  EXPECT_EQ(requestsNamed("GET"), 1);

  // The shell has had its share of the early load, so this start makes the second request.
  await(cubit->getDraftsAtStart(DraftsCubit::shellStart));
  EXPECT_EQ(requestsNamed("GET"), 2);

  cubit->loadEarly();
  AppConstants::selectedOrganizationId = 2;
  await(cubit->getDraftsAtStart(DraftsCubit::homeStart));
  // The third request is the early load for organization 1, the fourth the home's own for
  // organization 2. Nothing awaits the early load, hence the wait on the count.
  EXPECT_TRUE(testing_support::waitUntil([&] { return requestsNamed("GET") == 4; }));
}
