// The user and channel routes of the development server: what they refuse and
// the parts of their answers the client does not read but the server documents.

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using testing_support::DevServerTest;

namespace {

// Sends each bad request as the same signed-in user and compares the status and all three parts of
// the error body. The cases share one server, so they count on a refused request changing nothing
// that a later one needs.
TEST_F(DevServerTest, UserAndChannelRoutesRefuseBadRequests) {
  const QByteArray auth = server().user().authorization();
  struct Case {
    QByteArray method;
    // May carry a query string, which is how some routes here get their arguments while the body
    // stays empty.
    QString path;
    QJsonObject body;
    int status;
    QString code;
    QString msg;
  };
  // Several rows hold a good value beside the bad one: of the users 8 and 999 only 999 is named in
  // the error. Channel names are compared without regard to case, so "General" clashes with the
  // existing "general" and the message repeats the name as it was sent. A name of one space counts
  // as empty.
  const Case cases[] = {
      {"GET", "/api/v1/users/999", {}, 400, "BAD_REQUEST", "No such user"},
      {"GET", "/api/v1/users?user_ids=[8,999]", {}, 400, "BAD_REQUEST", "Invalid user ID: 999"},
      {"POST", "/api/v1/users/me/status", {}, 400, "BAD_REQUEST", "Client did not pass any new values."},
      {"POST", "/api/v1/users/me/status", {{"emoji_name", "no_such_emoji"}}, 400, "BAD_REQUEST",
       "Emoji 'no_such_emoji' does not exist"},
      {"POST", "/api/v1/users/me/presence?status=offline", {}, 400, "BAD_REQUEST", "Invalid status: offline"},
      {"GET", "/api/v1/users/10/presence", {}, 400, "BAD_REQUEST", "No presence data for 10"},
      {"POST", "/api/v1/users/me/subscriptions/properties",
       {{"subscription_data", QJsonArray{QJsonObject{{"stream_id", 1}, {"property", "is_loud"}, {"value", true}}}}},
       400, "BAD_REQUEST", "Unknown subscription property: is_loud"},
      {"POST", "/api/v1/users/me/subscriptions/properties",
       {{"subscription_data", QJsonArray{QJsonObject{{"stream_id", 1}, {"property", "color"}, {"value", "red"}}}}},
       400, "BAD_REQUEST", "Invalid value for color"},
      {"GET", "/api/v1/streams/99/members", {}, 400, "BAD_REQUEST", "Invalid channel ID"},
      {"GET", "/api/v1/users/me/99/topics", {}, 400, "BAD_REQUEST", "Invalid channel ID"},
      {"POST", "/api/v1/channels/create", {{"name", "General"}, {"subscribers", QJsonArray{8}}}, 400,
       "CHANNEL_ALREADY_EXISTS", "Channel 'General' already exists"},
      {"POST", "/api/v1/channels/create", {{"name", " "}, {"subscribers", QJsonArray{8}}}, 400, "BAD_REQUEST",
       "Channel name can't be empty."},
      {"POST", "/api/v1/user_topics?stream_id=1&topic=x&visibility_policy=4", {}, 400, "BAD_REQUEST",
       "Invalid visibility_policy"},
  };
  for (const auto& c : cases) {
    // Method and path name the failing case, since the rows have no name of their own.
    SCOPED_TRACE((c.method + " " + c.path).toStdString());
    const auto answer = server().call(c.method, c.path, c.body, auth);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.json()["result"].toString(), "error");
    EXPECT_EQ(answer.json()["code"].toString(), c.code);
    EXPECT_EQ(answer.json()["msg"].toString(), c.msg);
  }
}

// The steps build on each other: the mute is read back from a new subscription list, and the
// presence iago reports is what othello reads at the end.
TEST_F(DevServerTest, SubscriptionsAndPresenceAnswerInTheServersShape) {
  const auto iago = server().user();
  const auto subscriptions = server().call("GET", "/api/v1/users/me/subscriptions?include_subscribers=true", {}, iago.authorization());
  ASSERT_EQ(subscriptions.status, 200);
  // Counts on "general" being the first subscription, here and in the second list below.
  const QJsonObject general = subscriptions.json()["subscriptions"][0].toObject();
  EXPECT_EQ(general["name"].toString(), "general");
  // The subscribers come only because the query asked for them; the list fetched later without
  // that argument must lack the field.
  EXPECT_EQ(general["subscribers"].toArray().size(), 8);
  // The legacy property is the opposite of is_muted: true for a channel that is not muted.
  EXPECT_EQ(general["in_home_view"].toBool(), true);

  // Muting through the legacy property shows in both words.
  const auto mute = server().call("POST", "/api/v1/users/me/subscriptions/properties",
                                  {{"subscription_data", QJsonArray{QJsonObject{{"stream_id", 1}, {"property", "in_home_view"}, {"value", false}}}}},
                                  iago.authorization());
  ASSERT_EQ(mute.status, 200) << mute.body.toStdString();
  const QJsonObject muted =
      server().call("GET", "/api/v1/users/me/subscriptions", {}, iago.authorization()).json()["subscriptions"][0].toObject();
  // Only in_home_view was set, to false; the server has to derive is_muted as true from it.
  EXPECT_EQ(muted["is_muted"].toBool(), true);
  EXPECT_EQ(muted["in_home_view"].toBool(), false);
  EXPECT_FALSE(muted.contains("subscribers"));

  // Presence reports: a ping carries no presences; a full report names everyone known, by e-mail.
  EXPECT_EQ(server().call("POST", "/api/v1/users/me/presence?status=active&ping_only=true", {}, iago.authorization()).json(),
            (QJsonObject{{"result", "success"}, {"msg", ""}}));
  const auto othello = server().user("othello@tavrel.test");
  const QJsonObject report =
      server().call("POST", "/api/v1/users/me/presence?status=idle", {}, othello.authorization()).json();
  // The report is keyed by e-mail and covers others than the caller, here iago as seen by othello.
  EXPECT_TRUE(report["presences"].toObject().contains("iago@tavrel.test"));
  // The answer already contains the status that this very request set.
  EXPECT_EQ(report["presences"]["othello@tavrel.test"]["aggregated"]["status"].toString(), "idle");
  const QJsonObject iagoPresence =
      server().call("GET", "/api/v1/users/iago@tavrel.test/presence", {}, othello.authorization()).json();
  // "active" is what iago's ping sent: ping_only shortens the answer, but the status still counts.
  EXPECT_EQ(iagoPresence["presence"]["aggregated"]["status"].toString(), "active");
}

}  // namespace
