// The extension API and the drafts routes of the development server: per-user
// state and what they refuse.

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testing_support::DevServerTest;

namespace {

// Checks that folders made through the extension API stay with the user who made them, and that
// bad folder, service and draft requests are refused with a set status and message. Both tests
// take a user's authorization from the fixture's server and send it with their requests; leaving
// it out is itself one of the checks. The first test compares the folder lists of two users. The
// second adds one valid folder item, then runs a table of refusals that relies on it.
TEST_F(DevServerTest, ExtensionStateBelongsToEachUser) {
  const QByteArray iago = server().user().authorization();
  const QByteArray desdemona = server().user("desdemona@tavrel.test").authorization();
  const auto folders = [&](const QByteArray& auth) {
    return QJsonDocument::fromJson(server().call("GET", "/tavrel/v1/folders/", {}, auth).body).array();
  };

  const auto created = server().call(
      "POST", "/tavrel/v1/folders/",
      {{"title", "Work"}, {"background_color_value", 4278190335.0}, {"unread_messages", QJsonArray{}}, {"system_type", "created"}},
      iago);
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QString work = created.json()["uuid"].toString();
  // 4278190335 is above 2147483647, the largest signed 32-bit value, so the test sends it as a
  // double and reads it back with toInteger(), which returns 64 bits. A colour cut down to 32 bits
  // would fail here.
  EXPECT_EQ(created.json()["background_color_value"].toInteger(), 4278190335);

  // Two entries: the new folder and the "all" folder that a user has without creating it, which is
  // the single entry in desdemona's list.
  EXPECT_EQ(folders(iago).size(), 2);
  const QJsonArray own = folders(desdemona);
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0]["system_type"].toString(), "all");
  // Another user's folder answers 404, just as an unknown one does, while a call without
  // authorization gets 401.
  EXPECT_EQ(server().call("GET", "/tavrel/v1/folders/" + work + "/items/", {}, desdemona).status, 404);
  EXPECT_EQ(server().call("GET", "/tavrel/v1/folders/").status, 401);
}

TEST_F(DevServerTest, ExtensionAndDraftRoutesRefuseBadRequests) {
  const QByteArray auth = server().user().authorization();
  const QJsonArray initial = QJsonDocument::fromJson(server().call("GET", "/tavrel/v1/folders/", {}, auth).body).array();
  const QString all = "/tavrel/v1/folders/" + initial[0]["uuid"].toString();
  // The table below needs this item: chat 5 makes the later add a duplicate, and its uuid gives
  // the wrong-folder row an item that does exist. A null order_index is accepted here.
  const auto item = server().call("POST", all + "/items/", {{"chat_id", 5}, {"order_index", QJsonValue::Null}}, auth);
  ASSERT_EQ(item.status, 201);

  // Rows that share a status are told apart by msg: both posts to the folders path expect 400, one
  // for the type "shared" and one for a second "all" folder.
  const struct {
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    QString msg;
  } cases[] = {
      {"POST", "/tavrel/v1/folders/", {{"title", "X"}, {"background_color_value", 1}, {"system_type", "shared"}}, 400,
       R"("system_type" must be "all" or "created")"},
      {"POST", "/tavrel/v1/folders/", {{"title", "X"}, {"background_color_value", 1}, {"system_type", "all"}}, 400,
       R"(There is an "all" folder already)"},
      {"PUT", all, {{"title", "X"}, {"background_color_value", "red"}}, 400, R"("background_color_value" must be an integer)"},
      {"DELETE", all, {}, 400, R"(The "all" folder cannot be deleted)"},
      {"POST", all + "/items/", {{"chat_id", 5}}, 400, "The chat is in this folder already"},
      {"PUT", "/tavrel/v1/folders/nope/items/" + item.json()["uuid"].toString(), {{"order_index", 1}}, 404,
       "Folder not found"},
      {"POST", all + "/items/nope/actions/pin/invoke", {}, 404, "Folder item not found"},
      {"GET", "/tavrel/v1/services/nope", {}, 404, "Service not found"},
      {"POST", "/api/v1/drafts",
       {{"drafts", QJsonArray{QJsonObject{{"type", "stream"}, {"to", QJsonArray{1, 2}}, {"topic", ""}, {"content", ""}}}}},
       400, "Must specify exactly 1 channel ID for channel messages"},
      {"POST", "/api/v1/drafts",
       {{"drafts", QJsonArray{QJsonObject{{"type", "private"}, {"to", QJsonArray{999}}, {"topic", ""}, {"content", ""}}}}},
       400, "Invalid user ID 999"},
      {"PATCH", "/api/v1/drafts/77",
       {{"draft", QJsonObject{{"type", "stream"}, {"to", QJsonArray{1}}, {"topic", ""}, {"content", ""}}}}, 404,
       "Draft does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.method + " " + c.path).toStdString());
    const auto answer = server().call(c.method, c.path, c.body, auth);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.json()["msg"].toString(), c.msg);
  }
}

}  // namespace
