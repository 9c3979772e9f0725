// The users, status and presence use cases over the whole chain against the
// development server: the wire form of each request, the answer, the events the
// server sends, and refusals.

#include "core/network/http_client.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/common/entities/server_exception_entity.h"
#include "domain/users/usecases/users_use_cases.h"

#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

using testing_support::await;
using testing_support::DemoUser;
using testing_support::DevServerTest;

namespace {

// Gives each test the full chain from repository through data source and HTTP client to the
// development server, signed in as one user, with a second user to watch the events.
class UsersUseCasesTest : public DevServerTest {
 protected:
  // The order matters: the base set-up comes first because the next lines use server(), and "me"
  // must be filled before clientFor() reads its authorization.
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    othello = server().user("othello@tavrel.test");
    repository = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(clientFor(server().baseUrl())));
  }

  // Takes the origin as a parameter so that a test can also build a client for an address where
  // nothing listens.
  std::shared_ptr<HttpClient> clientFor(const QString& origin) {
    BaseOptions options;
    options.baseUrl = origin + "/api/v1";
    options.headers.set("Authorization", me.authorization());
    return std::make_shared<HttpClient>(options);
  }

  // The last request the server received, for its method, path, query and body.
  QJsonObject lastRequest() { return server().requests().last().toObject(); }

  // Call it before the action under test, so that the queue is there to collect the events. The
  // check is EXPECT because ASSERT can't be used in a function that returns a value.
  QString openQueue(const DemoUser& user, const QJsonArray& types) {
    const QString id = server().openQueue(user, types);
    EXPECT_FALSE(id.isEmpty());
    return id;
  }

  QJsonArray events(const DemoUser& user, const QString& queueId) { return server().pendingEvents(user, queueId); }

  DemoUser me;
  DemoUser othello;
  std::shared_ptr<UsersRepository> repository;
};

TEST_F(UsersUseCasesTest, ListsUsersWithTheFixedFlagsAndOptionalIds) {
  const auto all = await(GetUsersUseCase(repository).call({}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users");
  // Compares the whole query, which also proves that user_ids is left out when no ids are given.
  EXPECT_EQ(lastRequest()["query"].toObject(),
            (QJsonObject{{"client_gravatar", "false"}, {"include_custom_profile_fields", "true"}}));
  ASSERT_EQ(all.size(), 9);
  // Looked up by id, so the test doesn't depend on the order of the list.
  const auto iago = std::find_if(all.begin(), all.end(), [](const UserEntity& u) { return u.userId == 8; });
  // Stops the test before an end iterator could be dereferenced.
  ASSERT_NE(iago, all.end());
  EXPECT_EQ(iago->email, "iago@tavrel.test");
  EXPECT_EQ(iago->role, UserRole::admin);
  EXPECT_EQ(iago->jobTitle, "Engineering lead");
  EXPECT_EQ(iago->bossName, "Desdemona Ivanova");
  // The avatar arrives as a full URL on the server's own origin, not as a bare path.
  EXPECT_TRUE(iago->avatarUrl && iago->avatarUrl->startsWith(server().baseUrl()));

  const auto some = await(GetUsersUseCase(repository).call({QList<qint64>{12, 10}}));
  // The ids travel as one JSON text, in the order given.
  EXPECT_EQ(lastRequest()["query"].toObject()["user_ids"].toString(), "[12,10]");
  ASSERT_EQ(some.size(), 2);
  EXPECT_EQ(some[0].fullName, "Hamlet Dane");
  EXPECT_EQ(some[1].fullName, "Othello Moreau");
}

TEST_F(UsersUseCasesTest, ReadsOneUserAndTheOwnUser) {
  const UserEntity polonius = await(GetUserByIdUseCase(repository).call(14));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/14");
  // The single-user request carries one flag; client_gravatar belongs to the list request.
  EXPECT_EQ(lastRequest()["query"].toObject(), (QJsonObject{{"include_custom_profile_fields", "true"}}));
  EXPECT_EQ(polonius.role, UserRole::guest);
  EXPECT_TRUE(polonius.isGuest);
  // A user without a job title has an empty text, not a missing value.
  EXPECT_EQ(polonius.jobTitle, "");

  const UserEntity own = await(GetOwnUserUseCase(repository).call());
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me");
  EXPECT_EQ(own.userId, 8);
  EXPECT_EQ(own.timezone, "Europe/Rome");
  EXPECT_EQ(own.jobTitle, "Engineering lead");

  // Errors other than a status update's reach the caller as the HTTP client's own.
  try {
    // An id that no user has; the server refuses it with status 400.
    await(GetUserByIdUseCase(repository).call(999));
    ADD_FAILURE() << "no error";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.statusCode(), 400);
  }
}

TEST_F(UsersUseCasesTest, SetsAndReadsTheOwnStatus) {
  // Othello's queue is opened before the first change, so both updates below land in it.
  const QString queue = openQueue(othello, {"user_status"});
  // The arguments are text, emoji code and emoji name, in that order. An empty one is not sent at
  // all.
  await(UpdateMyStatusUseCase(repository).call({QString("On leave"), std::nullopt, std::nullopt}));
  EXPECT_EQ(lastRequest()["method"].toString(), "POST");
  // The body is form-encoded, with a space as %20 rather than a plus sign.
  EXPECT_EQ(lastRequest()["body"].toString(), "status_text=On%20leave");

  UserStatusEntity status = await(GetUserStatusUseCase(repository).call({8}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/8/status");
  EXPECT_EQ(status.statusText, QString("On leave"));
  EXPECT_FALSE(status.emojiName || status.emojiCode);

  await(UpdateMyStatusUseCase(repository).call({std::nullopt, QString("1f680"), QString("rocket")}));
  // The code comes first in the call, but the name comes first in the body.
  EXPECT_EQ(lastRequest()["body"].toString(), "emoji_name=rocket&emoji_code=1f680");
  status = await(GetUserStatusUseCase(repository).call({8}));
  EXPECT_EQ(status.emojiDisplay(), (UnicodeEmojiDisplay{"rocket", "1f680"}));
  // Leaving out the text keeps the old one: the emoji update adds to the status and doesn't
  // replace it.
  EXPECT_EQ(status.statusText, QString("On leave"));

  const QJsonArray seen = events(othello, queue);
  // Two updates, two events, in the order they were made.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0]["type"].toString(), "user_status");
  EXPECT_EQ(seen[0]["user_id"].toInteger(), 8);
  EXPECT_EQ(seen[0]["status_text"].toString(), "On leave");
  EXPECT_EQ(seen[1]["emoji_name"].toString(), "rocket");
}

TEST_F(UsersUseCasesTest, StatusRefusalsBecomeServerErrorsAndOtherFailuresStayHttpErrors) {
  try {
    // 61 characters, one more than the server's limit of 60.
    await(UpdateMyStatusUseCase(repository).call({QString(61, QChar('x')), std::nullopt, std::nullopt}));
    ADD_FAILURE() << "no error";
  } catch (const ServerExceptionEntity& e) {
    // The server's own message and code reach the caller through ServerExceptionEntity.
    EXPECT_EQ(e.msg, "status_text is too long (limit: 60 characters)");
    EXPECT_EQ(e.code, QString("BAD_REQUEST"));
  }

  QTcpServer closed;
  // Without a port argument the system picks a free one, which avoids a clash with a fixed number.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // Read while still listening, because a closed server reports port 0.
  const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
  // With the listener gone, connections to that port find nobody there.
  closed.close();
  auto unreachable = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(clientFor(origin)));
  // No answer came back, so there is no server message or code to carry over, and the error stays
  // the HTTP client's.
  EXPECT_THROW(await(UpdateMyStatusUseCase(unreachable).call({QString("x"), std::nullopt, std::nullopt})), HttpException);
}

TEST_F(UsersUseCasesTest, ReportsAndReadsPresence) {
  const QString queue = openQueue(othello, {"presence"});
  const auto ping = await(UpdatePresenceUseCase(repository).call({std::nullopt, true, true, PresenceStatus::idle}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me/presence");
  // The report travels in the query and the body stays empty. With no last id given,
  // last_update_id is missing from the query.
  EXPECT_EQ(lastRequest()["query"].toObject(),
            (QJsonObject{{"new_user_input", "true"}, {"status", "idle"}, {"ping_only", "true"}}));
  EXPECT_EQ(lastRequest()["body"].toString(), "");
  // The answer to a ping carries no update id; the full report below does return one.
  EXPECT_EQ(ping.presenceLastUpdateId, std::nullopt);

  const auto active = await(UpdatePresenceUseCase(repository).call({-1, false, false, PresenceStatus::active}));
  // The -1 is a real value and is sent as it stands, unlike the missing id above.
  EXPECT_EQ(lastRequest()["query"].toObject()["last_update_id"].toString(), "-1");
  ASSERT_TRUE(active.presenceLastUpdateId);
  EXPECT_GT(*active.presenceLastUpdateId, 0);

  const auto mine = await(GetUserPresenceUseCase(repository).call(8));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/8/presence");
  ASSERT_TRUE(mine.presence.aggregated);
  EXPECT_EQ(mine.presence.aggregated->status, PresenceStatus::active);
  // The report and this check happen at slightly different moments, hence five seconds of leeway.
  EXPECT_NEAR(double(mine.presence.aggregated->timestamp), double(QDateTime::currentSecsSinceEpoch()), 5);

  const auto all = await(GetAllPresencesUseCase(repository).call());
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/realm/presence");
  ASSERT_TRUE(all.presences.contains("iago@tavrel.test"));
  EXPECT_EQ(all.presences["iago@tavrel.test"].aggregated->status, PresenceStatus::active);
  // Opening an event queue alone doesn't give Othello a presence.
  EXPECT_FALSE(all.presences.contains("othello@tavrel.test"));

  // Coming online as idle, then turning active: two presence events.
  const QJsonArray seen = events(othello, queue);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0]["presence"]["website"]["status"].toString(), "idle");
  EXPECT_EQ(seen[1]["presence"]["website"]["status"].toString(), "active");
  // Othello receives the event, but it concerns the user who reported.
  EXPECT_EQ(seen[1]["email"].toString(), "iago@tavrel.test");

  // A failed presence read also stays an HttpException; the conversion to a server error belongs
  // to status updates.
  EXPECT_THROW(await(GetUserPresenceUseCase(repository).call(10)), HttpException);
}

}  // namespace
