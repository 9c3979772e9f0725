// The readers of subscription, channel and topic answers, and the texts the
// channel operations write.

#include "data/channels/dto/channel_dto.h"
#include "data/channels/dto/subscription_dto.h"
#include "data/channels/dto/topic_dto.h"
#include "domain/channels/entities/channel_request_entities.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An undefined value is never stored in a JSON object, so it can serve as the mark for taking a
// key out. QJsonValue::Null could not do that job, because a key holding null is a case of its own
// below.
const QJsonValue kRemove = QJsonValue(QJsonValue::Undefined);

using testing_support::jsonObject;

// Works on its own copy of the object, so one base can be altered again and again and each case
// differs from a good answer in a single key.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
  if (value.isUndefined()) object.remove(key); else object.insert(key, value);
  return object;
}

// Passes only if the read throws a FormatException whose path matches exactly. A read that
// succeeds is reported by ADD_FAILURE, and an exception of another type leaves the function and
// fails the test that called it.
template <class Dto>
void expectFailureAt(const QJsonObject& json, const QString& path) {
  // The checks sit on the same lines for every caller, so the trace is what tells which case
  // failed.
  SCOPED_TRACE(path.toStdString());
  try {
    Dto::fromJson(JsonReader(json));
    ADD_FAILURE() << "read without failure";
  } catch (const FormatException& e) {
    EXPECT_EQ(e.path(), path);
  }
}

const char* const kSubscription = R"({
  "stream_id": 12, "name": "backend", "description": "Services and APIs", "color": "#76ce90",
  "is_muted": false, "invite_only": false, "in_home_view": true
})";

// Puts the subscription into a one-element array, which is why the failure paths below contain
// "subscriptions[0]".
QJsonObject subscriptionsAnswer(const QJsonObject& subscription) {
  return QJsonObject{{"result", "success"}, {"msg", ""}, {"subscriptions", QJsonArray{subscription}}};
}

TEST(ChannelReadersTest, SubscriptionListReadsStrictly) {
  const auto plain = SubscriptionsResponseDto::fromJson(JsonReader(subscriptionsAnswer(jsonObject(kSubscription)))).toEntity();
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(plain[0].streamId, 12);
  EXPECT_EQ(plain[0].name, "backend");
  EXPECT_EQ(plain[0].description, "Services and APIs");
  EXPECT_EQ(plain[0].color, "#76ce90");
  EXPECT_FALSE(plain[0].isMuted);
  EXPECT_FALSE(plain[0].subscribers.has_value());

  // 9.0 has no fractional part and is read as the id 9, so a whole number written as a double is
  // accepted.
  const auto withSubscribers = SubscriptionsResponseDto::fromJson(
      JsonReader(subscriptionsAnswer(with(jsonObject(kSubscription), "subscribers", QJsonArray{4, 9.0}))));
  EXPECT_EQ(withSubscribers.toEntity()[0].subscribers, (QList<qint64>{4, 9}));

  const QJsonObject base = jsonObject(kSubscription);
  // The cases cover a missing key, a null, text where a boolean belongs, and a bad element inside
  // a nested list. In the list [4, "9"] the first element reads well, so the path must name index
  // 1.
  expectFailureAt<SubscriptionsResponseDto>(subscriptionsAnswer(with(base, "description", kRemove)), "$.subscriptions[0].description");
  expectFailureAt<SubscriptionsResponseDto>(subscriptionsAnswer(with(base, "color", QJsonValue::Null)), "$.subscriptions[0].color");
  expectFailureAt<SubscriptionsResponseDto>(subscriptionsAnswer(with(base, "is_muted", "true")), "$.subscriptions[0].is_muted");
  expectFailureAt<SubscriptionsResponseDto>(subscriptionsAnswer(with(base, "subscribers", QJsonArray{4, "9"})),
                                            "$.subscriptions[0].subscribers[1]");
  // Here the key is removed from the outer answer, not from the subscription, so the path has no
  // list index.
  expectFailureAt<SubscriptionsResponseDto>(with(subscriptionsAnswer(base), "msg", kRemove), "$.msg");
}

TEST(ChannelReadersTest, ChannelMembersAndCreateAnswers) {
  const auto channel = ChannelByIdResponseDto::fromJson(JsonReader(jsonObject(
      R"({"result": "success", "msg": "", "stream": {"stream_id": 12, "name": "backend", "subscriber_count": 7, "invite_only": false}})")));
  const StreamEntity stream = channel.toEntity().stream;
  EXPECT_EQ(stream.streamId, 12);
  EXPECT_EQ(stream.name, "backend");
  EXPECT_EQ(stream.subscriberCount, 7);
  // The same channel as above without its subscriber count: the count is required, and a missing
  // one is not read as 0.
  expectFailureAt<ChannelByIdResponseDto>(jsonObject(R"({"result": "success", "msg": "", "stream": {"stream_id": 12, "name": "backend"}})"),
                                          "$.stream.subscriber_count");

  const auto members = ChannelMembersResponseDto::fromJson(JsonReader(jsonObject(R"({"result": "success", "msg": "", "subscribers": [8, 10]})")));
  EXPECT_EQ(members.toEntity().subscribers, (QList<qint64>{8, 10}));
  expectFailureAt<ChannelMembersResponseDto>(jsonObject(R"({"result": "success", "msg": "", "subscribers": [8, null]})"), "$.subscribers[1]");

  EXPECT_EQ(CreateChannelResponseDto::fromJson(JsonReader(jsonObject(R"({"result": "success", "msg": "", "id": 31})"))).toEntity().id, 31);
  expectFailureAt<CreateChannelResponseDto>(jsonObject(R"({"result": "success", "msg": ""})"), "$.id");
}

// The server sends "release" (900) before "ci" (1200). Sorting by name or by highest id first
// would swap them, so the checks by index show that the reader keeps the order it was given.
TEST(ChannelReadersTest, TopicsKeepServerOrderAndStartWithoutPolicy) {
  const auto topics = TopicsResponseDto::fromJson(JsonReader(jsonObject(
      R"({"result": "success", "msg": "", "topics": [{"max_id": 900, "name": "release"}, {"max_id": 1200, "name": "ci"}]})")))
                          .toEntity();
  ASSERT_EQ(topics.size(), 2);
  EXPECT_EQ(topics[0].topicName, "release");
  EXPECT_EQ(topics[0].maxId, 900);
  EXPECT_EQ(topics[1].topicName, "ci");
  for (const auto& topic : topics) {
    EXPECT_EQ(topic.visibilityPolicy, TopicVisibilityPolicy::none);
    EXPECT_TRUE(topic.unreadMessages.isEmpty());
    EXPECT_EQ(topic.lastMessagePreview, "");
    EXPECT_EQ(topic.lastMessageSenderName, "");
  }
  expectFailureAt<TopicsResponseDto>(jsonObject(R"({"result": "success", "msg": "", "topics": [{"name": "ci"}]})"), "$.topics[0].max_id");
}

// The policies 0 to 3 are the accepted range, and the values just outside it, -1 and 4, must fail
// rather than fall back to none. The policy is held as a QJsonValue so that numbers, text and null
// fit into one table.
TEST(ChannelReadersTest, UserTopicPolicies) {
  struct Case {
    QJsonValue policy;
    std::optional<TopicVisibilityPolicy> expected;  // none: the read fails
  };
  const Case cases[] = {
      {0, TopicVisibilityPolicy::none},      {1, TopicVisibilityPolicy::muted},   {2, TopicVisibilityPolicy::unmuted},
      {3, TopicVisibilityPolicy::followed},  {4, std::nullopt},                   {-1, std::nullopt},
      {"1", std::nullopt},                   {QJsonValue::Null, std::nullopt},
  };
  for (const auto& c : cases) {
    const QJsonObject json{{"stream_id", 12}, {"topic_name", "release"}, {"last_updated", 1714557600}, {"visibility_policy", c.policy}};
    if (c.expected) {
      const UserTopicEntity entity = UserTopicDto::fromJson(JsonReader(json)).toEntity();
      EXPECT_EQ(entity, (UserTopicEntity{12, "release", *c.expected}));
    } else {
      expectFailureAt<UserTopicDto>(json, "$.visibility_policy");
    }
  }
}

TEST(ChannelRequestsTest, WrittenTexts) {
  // The texts are compared character by character, so the order stream_id, property, value is part
  // of the check. A QJsonObject would write its keys sorted, with "property" first.
  EXPECT_EQ((UpdateSubscriptionRequestEntity{{{12, true}}}.toDto().toForm()),
            R"([{"stream_id":12,"property":"is_muted","value":true}])");
  EXPECT_EQ((UpdateSubscriptionRequestEntity{{{12, false}, {3, true}}}.toDto().toForm()),
            R"([{"stream_id":12,"property":"is_muted","value":false},{"stream_id":3,"property":"is_muted","value":true}])");
  // The value holds a quotation mark, which must come out as a backslash and a quotation mark, or
  // the text would stop being valid JSON.
  const SubscriptionPropertyUpdateDto color{5, SubscriptionProperty::color, StringSubscriptionValue{"#a\"b"}};
  EXPECT_EQ(color.toJsonText(), R"({"stream_id":5,"property":"color","value":"#a\"b"})");

  // The user ids become a JSON text of their own, while the channel name goes into a separate
  // object without them.
  const AddSubscribersToChannelDto add = AddSubscribersToChannelEntity{"General", {4, 9}}.toDto();
  EXPECT_EQ(add.principals(), "[4,9]");
  EXPECT_EQ(add.toSubscription(), (QJsonObject{{"name", "General"}}));
}

}  // namespace
