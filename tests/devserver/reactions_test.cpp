// Reactions on the development server take and refuse emoji as the chat server does.

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using testing_support::DemoUser;
using testing_support::DevServerTest;
using testing_support::HttpAnswer;

namespace {

// Both people of these tests work on one message that othello posts before each test. Tests add
// and remove reactions through react() and read the outcome back through reactions(), so what they
// compare is what the server stored and not only what it answered.
class ReactionsTest : public DevServerTest {
 protected:
  // The base class's SetUp comes first, since the lines after it already use server().
  void SetUp() override {
    DevServerTest::SetUp();
    iago = server().user();
    othello = server().user(QStringLiteral("othello@tavrel.test"));
    const HttpAnswer sent = server().call("POST", "/api/v1/messages",
                                          {{"type", "stream"}, {"to", "general"}, {"topic", "reactions"}, {"content", "react"}},
                                          othello.authorization());
    // A fatal failure in SetUp keeps gtest from running the test body, which would otherwise work
    // on a path without a real message id.
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    // A message with id 57 gives "/api/v1/messages/57". reactions() reads that path as it is, and
    // react() appends "/reactions" to it.
    path = QStringLiteral("/api/v1/messages/%1").arg(sent.json()["id"].toInteger());
  }

  // The method picks adding ("POST") or removing ("DELETE"), and the reaction belongs to the user
  // whose authorization is sent.
  HttpAnswer react(const QByteArray& method, const QJsonObject& body, const DemoUser& user) {
    return server().call(method, path + "/reactions", body, user.authorization());
  }

  // Fetches the message anew at each call, as iago whoever reacted. A message without reactions
  // gives an empty array.
  QJsonArray reactions() {
    return server().call("GET", path, {}, iago.authorization()).json()["message"].toObject()["reactions"].toArray();
  }

  DemoUser iago;
  DemoUser othello;
  QString path;
};

// All cases share one message. A taken reaction is removed again before the next case and a
// refused one must leave nothing, so each case starts from an empty list and can compare the whole
// of it.
TEST_F(ReactionsTest, NamesCodesAndTypesAreCheckedAsTheChatServerChecksThem) {
  struct Case {
    const char* name;
    // Sent as it stands; a taken case also reads its expected emoji_name from here.
    QJsonObject body;
    QString error;      // empty when taken
    QString code = {};  // what a taken reaction is stored with
    // The default serves the plain Unicode rows. Rows taken as zulip's own or as a custom emoji
    // name their type, and refused rows never have it read.
    QString type = QStringLiteral("unicode_emoji");
  };
  // An empty third field means the reaction is taken. The refusals tell which part is at fault:
  // "smile" with the known code 1f642 is an invalid name, while "smile" with fffff is an invalid
  // code. The type decides where a code is looked up, so 1f604 is good for a Unicode emoji and
  // unknown among the custom ones.
  const Case cases[] = {
      {"smile", {{"emoji_name", "smile"}}, {}, "1f604"},
      {"slight_smile", {{"emoji_name", "slight_smile"}}, {}, "1f642"},
      {"+1", {{"emoji_name", "+1"}}, {}, "1f44d"},
      {"thumbs_up, another name of +1", {{"emoji_name", "thumbs_up"}}, {}, "1f44d"},
      {"heart", {{"emoji_name", "heart"}}, {}, "2764"},
      // The program's quick reactions.
      {"joy", {{"emoji_name", "joy"}}, {}, "1f602"},
      {"open_mouth", {{"emoji_name", "open_mouth"}}, {}, "1f62e"},
      {"cry", {{"emoji_name", "cry"}}, {}, "1f622"},
      {"clap", {{"emoji_name", "clap"}}, {}, "1f44f"},
      {"the server's own zulip", {{"emoji_name", "zulip"}}, {}, "zulip", "zulip_extra_emoji"},
      {"a name with its code", {{"emoji_name", "smile"}, {"emoji_code", "1f604"}}, {}, "1f604"},
      {"zulip with its code and type", {{"emoji_name", "zulip"}, {"emoji_code", "zulip"}, {"reaction_type", "zulip_extra_emoji"}},
       {}, "zulip", "zulip_extra_emoji"},
      {"an unknown name", {{"emoji_name", "no_such_emoji"}}, "Emoji 'no_such_emoji' does not exist"},
      {"a name in the wrong case", {{"emoji_name", "Smile"}}, "Emoji 'Smile' does not exist"},
      {"a name with another emoji's code", {{"emoji_name", "smile"}, {"emoji_code", "1f642"}}, "Invalid emoji name."},
      {"an unknown code", {{"emoji_name", "smile"}, {"emoji_code", "fffff"}}, "Invalid emoji code."},
      {"zulip as a Unicode emoji", {{"emoji_name", "zulip"}, {"emoji_code", "zulip"}, {"reaction_type", "unicode_emoji"}},
       "Invalid emoji code."},
      {"a Unicode emoji as zulip's", {{"emoji_name", "smile"}, {"emoji_code", "1f604"}, {"reaction_type", "zulip_extra_emoji"}},
       "Invalid emoji code."},
      // The fixture's custom emoji: 1 "tavrel_party", 2 "old_logo" (deactivated).
      {"a custom emoji by its name", {{"emoji_name", "tavrel_party"}}, {}, "1", "realm_emoji"},
      {"a custom emoji with its id and type",
       {{"emoji_name", "tavrel_party"}, {"emoji_code", "1"}, {"reaction_type", "realm_emoji"}}, {}, "1", "realm_emoji"},
      {"a custom emoji the organization lacks",
       {{"emoji_name", "smile"}, {"emoji_code", "1f604"}, {"reaction_type", "realm_emoji"}}, "Invalid custom emoji."},
      {"a custom emoji under another name",
       {{"emoji_name", "old_logo"}, {"emoji_code", "1"}, {"reaction_type", "realm_emoji"}}, "Invalid custom emoji name."},
      {"a deactivated custom emoji",
       {{"emoji_name", "old_logo"}, {"emoji_code", "2"}, {"reaction_type", "realm_emoji"}},
       "This custom emoji has been deactivated."},
      {"a deactivated custom emoji by its name", {{"emoji_name", "old_logo"}}, "Emoji 'old_logo' does not exist"},
      {"an unknown type", {{"emoji_name", "smile"}, {"emoji_code", "1f604"}, {"reaction_type", "sticker"}},
       "Invalid emoji type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer added = react("POST", c.body, iago);
    // A refused case ends here, with nothing stored and so nothing to remove.
    if (!c.error.isEmpty()) {
      EXPECT_EQ(added.status, 400) << added.body.constData();
      EXPECT_EQ(added.json()["code"].toString(), "BAD_REQUEST");
      EXPECT_EQ(added.json()["msg"].toString(), c.error);
      EXPECT_TRUE(reactions().isEmpty());
      continue;
    }
    // Fatal, unlike the checks of a refusal: without a stored reaction the comparison and the
    // removal below have nothing to work on.
    ASSERT_EQ(added.status, 200) << added.body.constData();
    // Compares the whole array, so a second reaction or an additional field fails too. The name is
    // the one sent: "thumbs_up" stays "thumbs_up" although its code 1f44d is also that of "+1".
    EXPECT_EQ(reactions(), (QJsonArray{QJsonObject{{"emoji_name", c.body["emoji_name"]},
                                                   {"emoji_code", c.code},
                                                   {"reaction_type", c.type},
                                                   {"user_id", iago.userId}}}));
    // Taken back by its code and type, which every taken reaction has.
    const HttpAnswer removed = react("DELETE", {{"emoji_code", c.code}, {"reaction_type", c.type}}, iago);
    EXPECT_EQ(removed.status, 200) << removed.body.constData();
    // Proves the removal and gives the next case its empty list.
    EXPECT_TRUE(reactions().isEmpty());
  }
}

// First iago joins othello's reaction by its code, then removals by name are tried while both
// votes stand, and at last iago's vote alone is taken back.
TEST_F(ReactionsTest, AVoteTakesTheNameOfTheReactionItJoinsAndRemovalsLookUpNames) {
  // othello reacts first, which puts this reaction at index 0 and iago's vote at index 1 below.
  ASSERT_EQ(react("POST", {{"emoji_name", "thumbs_up"}}, othello).status, 200);
  // The code of othello's reaction with a name of no emoji: a vote for it, under its name.
  const HttpAnswer vote =
      react("POST", {{"emoji_name", "no_such_emoji"}, {"emoji_code", "1f44d"}, {"reaction_type", "unicode_emoji"}}, iago);
  ASSERT_EQ(vote.status, 200) << vote.body.constData();
  const QJsonArray both = reactions();
  // Fatal because the next lines read index 1.
  ASSERT_EQ(both.size(), 2);
  // The name sent was "no_such_emoji"; the stored one comes from the reaction already there.
  EXPECT_EQ(both[1].toObject()["emoji_name"].toString(), "thumbs_up");
  EXPECT_EQ(both[1].toObject()["user_id"].toInteger(), iago.userId);
  // "+1" leads to 1f44d, which iago already holds under the name "thumbs_up", so a duplicate is
  // told by its code and not by its name.
  EXPECT_EQ(react("POST", {{"emoji_name", "+1"}}, iago).json()["code"].toString(), "REACTION_ALREADY_EXISTS");

  struct Case {
    const char* name;
    QJsonObject body;
    QString code;
    QString error;
  };
  // iago holds only 1f44d here. "smile" is a known emoji, so its removal gets as far as looking
  // for the reaction and fails there, while an unknown name is refused before that with
  // BAD_REQUEST.
  const Case refusals[] = {
      {"an unknown name", {{"emoji_name", "no_such_emoji"}}, "BAD_REQUEST", "Emoji 'no_such_emoji' does not exist"},
      {"a reaction never made", {{"emoji_name", "smile"}}, "REACTION_DOES_NOT_EXIST", "Reaction doesn't exist."},
      {"zulip without its type", {{"emoji_name", "zulip"}}, "REACTION_DOES_NOT_EXIST", "Reaction doesn't exist."},
      {"neither name nor code", {}, "BAD_REQUEST",
       "At least one of the following arguments must be present: emoji_name, emoji_code"},
  };
  // None of these may remove anything, since the removal after the loop still needs iago's vote.
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = react("DELETE", c.body, iago);
    EXPECT_EQ(answer.status, 400) << answer.body.constData();
    EXPECT_EQ(answer.json()["code"].toString(), c.code);
    EXPECT_EQ(answer.json()["msg"].toString(), c.error);
  }
  // Another name of the same emoji finds iago's vote.
  EXPECT_EQ(react("DELETE", {{"emoji_name", "like"}}, iago).status, 200);
  // A removal touches only the caller's own vote: othello's reaction with the same code stays.
  const QJsonArray left = reactions();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject()["user_id"].toInteger(), othello.userId);
}

// Follows a custom emoji from the registered list through adding, use and removal. The event queue
// is opened before the changes and read only at the end, so it must hold both of them in order.
TEST_F(ReactionsTest, CustomEmojiAreRegisteredServedAndChangedWithTheirEvent) {
  // The registration lists them with the chat server's fields; their pictures are PNGs.
  const HttpAnswer registered = server().call("POST", "/api/v1/register", {{"fetch_event_types", "[\"realm_emoji\"]"}},
                                              iago.authorization());
  ASSERT_EQ(registered.status, 200) << registered.body.constData();
  const QJsonObject listed = registered.json()["realm_emoji"].toObject();
  // QJsonObject returns its keys sorted, so the order here is fixed. The deactivated emoji is
  // listed along with the active one.
  EXPECT_EQ(listed.keys(), (QStringList{"1", "2"}));
  // An exact comparison: a missing, additional or differently typed field fails, and the id is a
  // string while the author's id is a number.
  EXPECT_EQ(listed["1"].toObject(), (QJsonObject{{"id", "1"},
                                                 {"name", "tavrel_party"},
                                                 {"source_url", "/user_avatars/2/emoji/images/1.png"},
                                                 {"still_url", QJsonValue::Null},
                                                 {"deactivated", false},
                                                 {"author_id", iago.userId}}));
  EXPECT_TRUE(listed["2"].toObject()["deactivated"].toBool());
  for (const char* picture : {"/user_avatars/2/emoji/images/1.png", "/user_avatars/2/emoji/images/2.png",
                              "/static/generated/emoji/images/emoji/unicode/zulip.png"}) {
    // No authorization is passed, so the pictures must be served without signing in.
    const HttpAnswer image = server().call("GET", QString::fromLatin1(picture));
    EXPECT_EQ(image.status, 200) << picture;
    // These are the first four bytes of the PNG signature. The hex escape ends after 89 because P
    // is no hex digit.
    EXPECT_TRUE(image.body.startsWith("\x89PNG")) << picture;
  }
  EXPECT_EQ(server().call("GET", "/user_avatars/2/emoji/images/9.png").status, 404);

  // Added and removed through the control API, each with the whole list in an "update" event.
  const QString queue = server().openQueue(othello, QJsonArray{"realm_emoji"});
  ASSERT_FALSE(queue.isEmpty());
  const HttpAnswer added =
      server().call("POST", "/devserver/realm_emoji", {{"op", "add"}, {"name", "octopus"}, {"user", "iago@tavrel.test"}});
  ASSERT_EQ(added.status, 200) << added.body.constData();
  // A name in use cannot be added twice, and the refused call must leave no event either, as the
  // count below shows.
  EXPECT_EQ(server().call("POST", "/devserver/realm_emoji", {{"op", "add"}, {"name", "octopus"}, {"user", "iago@tavrel.test"}})
                .status,
            400);
  ASSERT_EQ(react("POST", {{"emoji_name", "octopus"}}, iago).status, 200);
  // The fixture's emoji have the ids 1 and 2, so the added one gets 3.
  EXPECT_EQ(reactions()[0].toObject()["emoji_code"].toString(), "3");
  EXPECT_EQ(server().call("GET", "/user_avatars/2/emoji/images/3.png").status, 200);
  // Removing deactivates the emoji and keeps its entry, which is why the second removal is refused
  // and the last event still lists id 3.
  ASSERT_EQ(server().call("POST", "/devserver/realm_emoji", {{"op", "remove"}, {"name", "octopus"}}).status, 200);
  EXPECT_EQ(server().call("POST", "/devserver/realm_emoji", {{"op", "remove"}, {"name", "octopus"}}).status, 400);
  // Taken back by its code, then refused anew (a vote for a reaction that stays would be taken).
  ASSERT_EQ(react("DELETE", {{"emoji_code", "3"}, {"reaction_type", "realm_emoji"}}, iago).status, 200);
  EXPECT_EQ(react("POST", {{"emoji_name", "octopus"}, {"emoji_code", "3"}, {"reaction_type", "realm_emoji"}}, othello)
                .json()["msg"]
                .toString(),
            "This custom emoji has been deactivated.");

  const QJsonArray events = server().pendingEvents(othello, queue);
  // Four calls tried to change the list and two were taken, so there are two events. The queue
  // asks for "realm_emoji" alone, which keeps the reactions made meanwhile out of it.
  ASSERT_EQ(events.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject event = events[i].toObject();
    EXPECT_EQ(event["type"].toString(), "realm_emoji");
    EXPECT_EQ(event["op"].toString(), "update");
    const QJsonObject all = event["realm_emoji"].toObject();
    EXPECT_EQ(all.keys(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(all["3"].toObject()["name"].toString(), "octopus");
    // Event 0 is the adding, with the emoji active; event 1 is the removal, with it deactivated.
    EXPECT_EQ(all["3"].toObject()["deactivated"].toBool(), i == 1);
  }
}

}  // namespace
