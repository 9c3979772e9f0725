// The starred and mentions lists against the development server: paging a long
// starred list to its oldest message, and following stars and new mentions live.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "domain/messages/usecases/messages_use_cases.h"
#include "features/activity/activity_list_cubit.h"

#include <QSet>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Points the selected organization, a static shared by the whole process, at the test server's
// one, and puts the former value back for the tests that follow.
class ActivityServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: first the selection, then the base fixture.
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // Changes the star through the repository and waits for the request to finish, so the next step
  // starts after the server has answered.
  void setStarred(QList<qint64> ids, UpdateMessageFlagsOp op) {
    UpdateMessagesFlagsRequestEntity request;
    request.messages = std::move(ids);
    request.op = op;
    request.flag = MessageFlag::starred;
    await(repository->updateMessagesFlags(request));
  }

  // Counts page loads. Method and exact path are compared, so a POST or a longer path such as a
  // flags update adds nothing.
  int pageRequests() {
    int count = 0;
    for (const QJsonObject& r : requestsTo("/api/v1/messages")) {
      if (r["method"].toString() == "GET" && r["path"].toString() == "/api/v1/messages") ++count;
    }
    return count;
  }

  static QList<qint64> ids(const ActivityListCubit& cubit) {
    QList<qint64> out;
    for (const auto& m : cubit.state().messages) out.append(m.id);
    return out;
  }

  // Empty when no organization was selected before the test.
  std::optional<qint64> saved;
};

// At 100 messages a page, two requests cannot hold 250 messages; the third reaches the oldest one.
TEST_F(ActivityServerTest, TwoHundredFiftyStarredMessagesLoadInThreeRequestsEachOnce) {
  const QList<qint64> injected = injectMessages(
      {{"sender", "prospero@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}}, 250);
  setStarred(injected, UpdateMessageFlagsOp::add);
  // Forgets what the setup sent, so that the count below covers the list's own loads.
  server().clearRequests();

  // No polling service: this list changes through paging alone.
  StarredCubit cubit(std::make_shared<GetMessagesUseCase>(repository), nullptr);
  await(cubit.getMessages());
  EXPECT_EQ(cubit.state().messages.size(), 100);
  // The cap of 10 ends the loop if isAllLoaded is never set; the test then fails on the count
  // instead of hanging.
  int scrolls = 0;
  while (!cubit.state().isAllLoaded && scrolls++ < 10) await(cubit.loadMoreMessages());
  EXPECT_EQ(pageRequests(), 3);

  const QList<qint64> listed = ids(cubit);
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  // A set drops duplicates, so equal sizes mean that no id is listed twice, not even where two
  // pages meet.
  EXPECT_EQ(QSet<qint64>(listed.begin(), listed.end()).size(), listed.size());
  for (qint64 id : injected) EXPECT_TRUE(listed.contains(id)) << id;
  // lastMessageId is the oldest listed id, which stands first because the list runs from old to
  // new.
  EXPECT_EQ(cubit.state().lastMessageId, listed.first());
  for (const auto& m : cubit.state().messages) EXPECT_TRUE(m.flags.value_or(QStringList()).contains("starred")) << m.id;
}

TEST_F(ActivityServerTest, TheListsFollowStarsAndNewMentions) {
  const QList<qint64> injected = injectMessages(
      {{"sender", "prospero@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}}, 3);
  // The third message stays unstarred, for the check further down that a later star adds no row.
  setStarred({injected[0], injected[1]}, UpdateMessageFlagsOp::add);

  real_time_testing::Harness harness;
  // Both ids must agree, because the lists ignore events stamped with an organization other than
  // the selected one.
  ASSERT_EQ(harness.addOrganization(server().baseUrl(), me), organizationId);
  auto polling = harness.service();
  await(polling->addConnection(organizationId, server().baseUrl()));
  StarredCubit starred(std::make_shared<GetMessagesUseCase>(repository), polling);
  MentionsCubit mentions(std::make_shared<GetMessagesUseCase>(repository), polling);
  await(starred.getMessages());
  await(mentions.getMessages());
  ASSERT_TRUE(ids(starred).contains(injected[0]));
  // The server may hold other starred or mentioning messages, so the later checks are relative to
  // these counts.
  const auto rows = starred.state().messages.size();
  const auto mentionRows = mentions.state().messages.size();

  // False both for an unstarred row and for a missing one, so the row count below is what tells
  // the two apart.
  const auto isStarred = [&](qint64 id) {
    for (const auto& m : starred.state().messages) {
      if (m.id == id) return m.flags.value_or(QStringList()).contains("starred");
    }
    return false;
  };
  setStarred({injected[0]}, UpdateMessageFlagsOp::remove);
  EXPECT_TRUE(waitUntil([&] { return !isStarred(injected[0]); }));
  // The returning star on injected[0] is the signal to wait for; injected[2] is expected to show
  // nothing, so there is nothing to wait for there.
  setStarred({injected[0], injected[2]}, UpdateMessageFlagsOp::add);
  EXPECT_TRUE(waitUntil([&] { return isStarred(injected[0]); }));
  EXPECT_EQ(starred.state().messages.size(), rows);  // a row is neither removed nor added
  EXPECT_FALSE(ids(starred).contains(injected[2]));

  // The content is rendered HTML: the span with the user's id is what makes it a mention, not the
  // visible name.
  const qint64 mention = server().injectMessage(
      {{"sender", "prospero@tavrel.test"},
       {"type", "private"},
       {"to", QJsonArray{me.email}},
       {"content", QStringLiteral("<p><span class=\"user-mention\" data-user-id=\"%1\">@%2</span> look</p>")
                       .arg(me.userId)
                       .arg(me.fullName)}});
  EXPECT_TRUE(waitUntil([&] { return ids(mentions).contains(mention); }));
  EXPECT_EQ(mentions.state().messages.size(), mentionRows + 1);
  EXPECT_EQ(ids(mentions).last(), mention);
  starred.close();
  mentions.close();
  await(polling->closeConnection(organizationId));
}

}  // namespace
