#include "core/network/json_body.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct BodyCase {
  const char* name;
  QByteArray body;
  QJsonValue expected;
};

// What every answer body reads as: objects and arrays, scalars, blank and broken bodies.
TEST(JsonBody, EveryKindOfBodyReadsAsItsValue) {
  const QJsonValue undefined(QJsonValue::Undefined);
  const std::vector<BodyCase> cases = {
      {"object", R"({"result":"success","id":7})", QJsonObject{{"result", "success"}, {"id", 7}}},
      {"array", R"([1,"two",{"three":3}])", QJsonArray{1, "two", QJsonObject{{"three", 3}}}},
      {"blank around an object", " \n{\"a\":[]}\r\n ", QJsonObject{{"a", QJsonArray()}}},
      {"number", "42", 42},
      {"text", R"("ok")", "ok"},
      {"true", "true", true},
      {"null", "null", QJsonValue(QJsonValue::Null)},
      {"empty", "", QJsonValue(QJsonValue::Null)},
      {"blank", " \n\t", QJsonValue(QJsonValue::Null)},
      {"two objects", R"({"a":1},{"b":2})", undefined},
      {"object and more", R"({"a":1} x)", undefined},
      {"unclosed object", R"({"a":1)", undefined},
      {"two scalars", "1,2", undefined},
      {"html", "<html>Bad gateway</html>", undefined},
  };
  for (const auto& c : cases) {
    const QJsonValue value = parseJsonBody(c.body);
    EXPECT_EQ(value.type(), c.expected.type()) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
  }
}

// A large answer (read off the caller's thread) reads as the same value as when it is
// read at once, and a broken one still reads as not JSON.
TEST(JsonBody, ALargeAnswerReadsAsTheSameValue) {
  QJsonArray messages;
  for (int i = 0; i < 2000; ++i) {
    messages.append(QJsonObject{{"id", i}, {"content", QStringLiteral("<p>message %1 with some text</p>").arg(i)}});
  }
  const QJsonObject page{{"result", "success"}, {"messages", messages}};
  const QByteArray body = QJsonDocument(page).toJson(QJsonDocument::Compact);
  ASSERT_GT(body.size(), 64 * 1024);

  EXPECT_EQ(parseJsonBody(body), QJsonValue(page));
  EXPECT_EQ(parseJsonBody(QJsonDocument(messages).toJson()), QJsonValue(messages));
  EXPECT_TRUE(parseJsonBody(body.left(body.size() - 1)).isUndefined());
}

}  // namespace
