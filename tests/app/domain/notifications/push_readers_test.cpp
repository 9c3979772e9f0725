/*
 * Checks the readers that turn notification JSON into typed values, and the writers that turn them
 * back into text. Text first passes through tryDecodePayloadMap(), which yields an object or
 * nothing, and a fromJson() then reads that object. The readers differ in strictness: the full
 * message payload and the push data throw a FormatException carrying the path of the bad key,
 * whereas the tap payload and the message kind fall back to defaults. Payloads that can be written
 * are also read back, so the two directions have to change together.
 */
#include "data/notifications/dto/push_data_dto.h"
#include "domain/notifications/entities/notification_payload_entity.h"
#include "domain/notifications/entities/payload_values.h"
#include "domain/notifications/entities/push_message_kind.h"
#include "domain/notifications/entities/push_notification_tap_payload_entity.h"
#include "domain/notifications/usecases/push_token_use_cases.h"

#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>
#include <type_traits>

// Checked at compile time: giving either class a constructor that needs arguments, without keeping
// a default one, stops the build.
static_assert(std::is_default_constructible_v<RegisterFcmTokenUseCase>);
static_assert(std::is_default_constructible_v<RegisterApnsTokenUseCase>);

namespace {

// Throws when the literal is not a JSON object, so a typing error in a test row fails loudly
// instead of being read as an empty payload.
QJsonObject object(const char* json) {
  const auto decoded = tryDecodePayloadMap(QString::fromUtf8(json));
  if (!decoded) throw std::invalid_argument(json);
  return *decoded;
}

// Quotes, markup, a dash and Cyrillic letters are there to exercise escaping and encoding on the
// way through text. The optional avatar, flags, stream id and reactions are filled in so that the
// round trip covers them too.
MessageEntity pushedChannelMessage() {
  return MessageEntity{
      .id = 9001,
      .isMeMessage = false,
      .avatarUrl = QStringLiteral("https://chat.example.com/avatar/7.png"),
      .content = QStringLiteral("<p>Release \"2.4\" is out — see <a href=\"/x\">notes</a></p>"),
      .senderId = 7,
      .senderFullName = QStringLiteral("Иван Петров"),
      .displayRecipient = StreamDisplayRecipient{QStringLiteral("releases")},
      .flags = QStringList{QStringLiteral("mentioned")},
      .type = MessageType::stream,
      .streamId = 12,
      .subject = QStringLiteral("2.4"),
      .timestamp = 1714557600,
      .reactions = {ReactionEntity(QStringLiteral("tada"), QStringLiteral("1f389"), ReactionType::unicode, 3)},
      .recipientId = 40,
  };
}

}  // namespace

TEST(NotificationPayloadEntity, RoundTripThroughText) {
  const NotificationPayloadEntity payload{.message = pushedChannelMessage(), .organizationId = 3};
  const QString text = payload.toJsonString();
  // The written form is compact, on a single line; line breaks inside values would appear as
  // escapes.
  EXPECT_FALSE(text.contains(QLatin1Char('\n')));

  const auto decoded = tryDecodePayloadMap(text);
  ASSERT_TRUE(decoded);
  // The message is nested as an object, not as a string of JSON that would need a second decoding.
  EXPECT_TRUE(decoded->value(QStringLiteral("message")).isObject());
  EXPECT_EQ(decoded->value(QStringLiteral("organizationId")).toInteger(), 3);

  // Reactions compare by identity, so compare the written forms.
  const auto back = NotificationPayloadEntity::fromJson(*decoded);
  EXPECT_EQ(back.organizationId, 3);
  EXPECT_EQ(back.message.displayTitle(), QStringLiteral("releases"));
  EXPECT_EQ(back.toJson(), payload.toJson());
}

// Each row spoils one of the two keys and leaves the other valid, so the reported path must name
// the spoilt one. The id has to be a whole JSON number: 3.5 and the text "3" are refused here,
// although the tap payload reader accepts both.
TEST(NotificationPayloadEntity, RejectsMalformedPayloads) {
  const QJsonObject message = pushedChannelMessage().toJson();
  const struct {
    const char* name;
    // Undefined marks a key that is left out, which is a different case from an explicit null.
    QJsonValue message;
    QJsonValue organizationId;
    const char* path;
  } cases[] = {
      {"message absent", QJsonValue::Undefined, 3, "$.message"},
      {"message text", QStringLiteral("{}"), 3, "$.message"},
      {"message list", QJsonArray{message}, 3, "$.message"},
      {"message null", QJsonValue::Null, 3, "$.message"},
      {"id absent", message, QJsonValue::Undefined, "$.organizationId"},
      {"id null", message, QJsonValue::Null, "$.organizationId"},
      {"id text", message, QStringLiteral("3"), "$.organizationId"},
      {"id fraction", message, 3.5, "$.organizationId"},
      {"id bool", message, true, "$.organizationId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject json;
    if (!c.message.isUndefined()) json.insert(QStringLiteral("message"), c.message);
    if (!c.organizationId.isUndefined()) json.insert(QStringLiteral("organizationId"), c.organizationId);
    try {
      NotificationPayloadEntity::fromJson(json);
      // Runs only when the reader wrongly returns a value; without it such a row would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), QString::fromUtf8(c.path));
    }
  }
  // A message missing a required field fails too.
  QJsonObject broken = message;
  // Removes a key one level down, to show that a fault inside the nested message also makes the
  // whole payload fail.
  broken.remove(QStringLiteral("sender_id"));
  const QJsonObject json{{QStringLiteral("message"), broken}, {QStringLiteral("organizationId"), 3}};
  EXPECT_THROW(NotificationPayloadEntity::fromJson(json), FormatException);
}

// Surrounding white space and letter case are ignored, and four different words mean a private
// message. Anything else in the rows, non-strings included, becomes unknown without an exception.
// The underscore matters: "dm message" is not recognised.
TEST(PushMessageKind, ReadsWordsLeniently) {
  const struct {
    QJsonValue value;
    PushMessageKind kind;
  } cases[] = {
      {QStringLiteral("private_message"), PushMessageKind::privateMessage},
      {QStringLiteral("private_chat_message"), PushMessageKind::privateMessage},
      {QStringLiteral("dm_message"), PushMessageKind::privateMessage},
      {QStringLiteral("direct_message"), PushMessageKind::privateMessage},
      {QStringLiteral(" DM_MESSAGE "), PushMessageKind::privateMessage},
      {QStringLiteral("stream_chat_message"), PushMessageKind::streamChatMessage},
      {QStringLiteral("\tStream_Message\n"), PushMessageKind::streamChatMessage},
      {QStringLiteral("channel"), PushMessageKind::unknown},
      {QStringLiteral("dm message"), PushMessageKind::unknown},
      {QStringLiteral(""), PushMessageKind::unknown},
      {QJsonValue::Undefined, PushMessageKind::unknown},
      {QJsonValue::Null, PushMessageKind::unknown},
      {1, PushMessageKind::unknown},
      {true, PushMessageKind::unknown},
  };
  for (const auto& c : cases) {
    // The value is wrapped in an array because a QJsonDocument can hold only an array or an object
    // at its top level.
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(pushMessageKindFromJson(c.value), c.kind);
  }
  // The word written for a kind must be one the reader knows, unknown included, or the kind would
  // be lost on the way back.
  for (const auto kind : {PushMessageKind::privateMessage, PushMessageKind::streamChatMessage, PushMessageKind::unknown}) {
    EXPECT_EQ(pushMessageKindFromJson(pushMessageKindWireWord(kind)), kind);
  }
}

// An unusable value counts as missing and never makes these rows fail. Fractions in JSON numbers
// are cut toward zero, so 2.9 gives 2 and -3.5 gives -3, but the text "4.5" is refused. Texts are
// trimmed, blank ones become absent, and the number 12 as a topic becomes "12".
TEST(PushNotificationTapPayloadEntity, ReadsLeniently) {
  using P = PushNotificationTapPayloadEntity;
  const struct {
    const char* json;
    // Fields not named keep their defaults, so P{} is also the expected result when each supplied
    // value is unusable. A stream id of "0" is a real value and must stay distinct from an absent
    // one.
    P expected;
  } cases[] = {
      {R"({})", P{}},
      {R"({"userId":"12","senderId":34,"kind":" DM_MESSAGE "})",
       P{.kind = PushMessageKind::privateMessage, .senderId = 34, .userId = 12}},
      {R"({"organizationId":2.9,"messageId":7.9,"streamId":-3.5,"userId":" 5 "})",
       P{.organizationId = 2, .messageId = 7, .streamId = -3, .userId = 5}},
      {R"({"organizationId":"abc","messageId":"abc","senderId":"4.5","streamId":true,"userId":[1]})", P{}},
      {R"({"organizationId":"3","messageId":null,"streamId":"0","userId":null})",
       P{.organizationId = 3, .streamId = 0}},
      {R"({"senderFullName":"  ","content":" hi ","topic":12,"kind":"stream_message"})",
       P{.kind = PushMessageKind::streamChatMessage, .content = QStringLiteral("hi"), .topic = QStringLiteral("12")}},
      {R"({"senderFullName":" Anna ","content":"","topic":null})", P{.senderFullName = QStringLiteral("Anna")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(P::fromJson(object(c.json)), c.expected);
  }
}

// The key order can be checked only on the text, because a QJsonObject does not keep the order of
// insertion.
TEST(PushNotificationTapPayloadEntity, WritesKeysInOrderAndReadsBack) {
  using P = PushNotificationTapPayloadEntity;
  // The quotes and the line break must come out escaped. In the raw string literals below, \n is
  // therefore a backslash and a letter, not a real line break.
  const P full{.organizationId = 3,
               .kind = PushMessageKind::streamChatMessage,
               .messageId = 99,
               .senderId = 34,
               .senderFullName = QStringLiteral("Анна \"A\""),
               .content = QStringLiteral("line\nnext"),
               .streamId = 15,
               .topic = QStringLiteral("2.4"),
               .userId = -1};
  EXPECT_EQ(full.toJsonString(),
            QStringLiteral(R"({"organizationId":3,"kind":"stream_chat_message","messageId":99,"senderId":34,)"
                           R"("senderFullName":"Анна \"A\"","content":"line\nnext","streamId":15,"topic":"2.4",)"
                           R"("userId":-1})"));
  // Absent values are written as null rather than left out, so the keys are the same for an empty
  // and a full payload. The organization and user ids have no absent state and use -1.
  const P empty{};
  EXPECT_EQ(empty.toJsonString(),
            QStringLiteral(R"({"organizationId":-1,"kind":"unknown","messageId":null,"senderId":null,)"
                           R"("senderFullName":null,"content":null,"streamId":null,"topic":null,"userId":-1})"));

  // The third payload is partly filled; its stream id of -1 is present and must not come back as
  // absent.
  for (const P& p : {full, empty, P{.kind = PushMessageKind::privateMessage, .streamId = -1, .userId = 12}}) {
    const auto decoded = tryDecodePayloadMap(p.toJsonString());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, p.toJson());
    // Works because the reader takes null as absent. The line break in the content survives, as
    // trimming touches only the ends.
    EXPECT_EQ(P::fromJson(*decoded), p);
  }
}

// White space around an object is accepted, but text after it is not, and neither is an object
// inside a list. Bad input gives an empty optional, not an exception, so callers have to test the
// result before using it.
TEST(TryDecodePayloadMap, OnlyObjects) {
  const struct {
    const char* text;
    bool decodes;
  } cases[] = {
      {R"({"message":{"id":1}})", true},
      {R"( {} )", true},
      {R"([{"message":1}])", false},
      {R"("text")", false},
      {"42", false},
      {"null", false},
      {"", false},
      {"not json", false},
      {R"({"a":1} trailing)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tryDecodePayloadMap(QString::fromUtf8(c.text)).has_value(), c.decodes);
  }
}

// Push data carries its ids and time as decimal text, so the reader has to convert strings such as
// "15" to numbers.
TEST(PushDataDto, ReadsAllFields) {
  const auto dto = PushDataDto::fromJson(object(R"({
      "kind": "stream_chat_message", "stream_id": "15", "stream": "releases", "user_id": "12",
      "sender_full_name": "Anna", "tavrel_message_id": "501", "realm_url": "https://chat.example.com",
      "time": "1714557600", "sender_id": "34", "content": "hello", "topic": "2.4"})"));
  EXPECT_EQ(dto.kind, PushMessageKind::streamChatMessage);
  EXPECT_EQ(dto.streamId, 15);
  EXPECT_EQ(dto.userId, 12);
  EXPECT_EQ(dto.senderFullName, QStringLiteral("Anna"));
  EXPECT_EQ(dto.messageId, 501);
  EXPECT_EQ(dto.realmUrl, QStringLiteral("https://chat.example.com"));
  EXPECT_EQ(dto.senderId, 34);
  EXPECT_EQ(dto.content, QStringLiteral("hello"));
  EXPECT_EQ(dto.topic, QStringLiteral("2.4"));
}

// Stricter than the tap payload: ids and time must be numeric text, and a real JSON number such as
// 34 is refused. Only content is converted, so 5 becomes "5", while a numeric topic fails. The
// correct stream key wins when both spellings are present, 20 over 15, and the misspelt one is
// used when the correct one is missing or null.
TEST(PushDataDto, FallbacksAndFailures) {
  // Contains the values that the minimal row needs to read successfully; the rows then take away
  // or replace one thing or a few.
  const QJsonObject base = object(R"({"kind": "dm_message", "sender_full_name": "Anna",
      "tavrel_message_id": "501", "time": "1714557600", "sender_id": "34"})");
  const struct {
    const char* name;
    const char* changes;  // merged into base; null values stay as null
    QStringList removed;
    // An absent stream or user id reads as -1. The zeros in failing rows are fillers that are not
    // compared.
    qint64 streamId;
    qint64 userId;
    const char* content;
    const char* failingKey;  // nullptr: reads
  } cases[] = {
      {"minimal", "{}", {}, -1, -1, "", nullptr},
      {"misspelt stream key", R"({"steram_id":"15"})", {}, 15, -1, "", nullptr},
      {"both stream keys", R"({"stream_id":"20","steram_id":"15"})", {}, 20, -1, "", nullptr},
      {"null stream_id", R"({"stream_id":null,"steram_id":"15"})", {}, 15, -1, "", nullptr},
      {"spaced numbers", R"({"user_id":" 12 ","stream_id":"-1"})", {}, -1, 12, "", nullptr},
      {"content number", R"({"content":5,"realm_url":null,"topic":null})", {}, -1, -1, "5", nullptr},
      {"missing sender_id", "{}", {"sender_id"}, 0, 0, nullptr, "$.sender_id"},
      {"sender_id not numeric", R"({"sender_id":"x"})", {}, 0, 0, nullptr, "$.sender_id"},
      {"sender_id a number", R"({"sender_id":34})", {}, 0, 0, nullptr, "$.sender_id"},
      {"missing message id", "{}", {"tavrel_message_id"}, 0, 0, nullptr, "$.tavrel_message_id"},
      {"missing name", "{}", {"sender_full_name"}, 0, 0, nullptr, "$.sender_full_name"},
      {"missing time", "{}", {"time"}, 0, 0, nullptr, "$.time"},
      {"fractional time", R"({"time":"1714557600.5"})", {}, 0, 0, nullptr, "$.time"},
      {"stream_id a number", R"({"stream_id":15})", {}, 0, 0, nullptr, "$.stream_id"},
      {"steram_id not numeric", R"({"steram_id":"x"})", {}, 0, 0, nullptr, "$.steram_id"},
      {"user_id not numeric", R"({"user_id":"abc"})", {}, 0, 0, nullptr, "$.user_id"},
      {"topic a number", R"({"topic":1})", {}, 0, 0, nullptr, "$.topic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject data = base;
    // Removal comes before the merge, so a key named in both places would end up present.
    for (const auto& key : c.removed) data.remove(key);
    const QJsonObject changes = object(c.changes);
    // Inserting an existing key replaces its value, which lets a row swap a good value for a bad
    // one.
    for (auto it = changes.begin(); it != changes.end(); ++it) data.insert(it.key(), it.value());
    if (c.failingKey) {
      try {
        PushDataDto::fromJson(data);
        ADD_FAILURE() << "accepted";
      } catch (const FormatException& e) {
        // Checking the path, and not just the throw, proves that the intended key was refused and
        // not another one.
        EXPECT_EQ(e.path(), QString::fromUtf8(c.failingKey));
      }
      // Failing rows stop here; their content is a null pointer and no dto exists to compare.
      continue;
    }
    const auto dto = PushDataDto::fromJson(data);
    EXPECT_EQ(dto.kind, PushMessageKind::privateMessage);
    EXPECT_EQ(dto.streamId, c.streamId);
    EXPECT_EQ(dto.userId, c.userId);
    // A payload without content gives an empty text. Qt treats null and empty strings as equal, so
    // this does not tell the two apart.
    EXPECT_EQ(dto.content, QString::fromUtf8(c.content));
    EXPECT_EQ(dto.messageId, 501);
    EXPECT_EQ(dto.senderId, 34);
  }
}

// One signed decimal number is accepted, with optional spaces around it. Hex, fractions and inner
// spaces are refused as a whole instead of being read up to the first bad character. The
// twenty-digit value exceeds the largest qint64, 9223372036854775807, and gives nothing rather
// than a wrapped number.
TEST(PushDataDto, ParsesRemovalIds) {
  const struct {
    const char* text;
    // Written as {} in the rows where no id can be read.
    std::optional<qint64> id;
  } cases[] = {
      {"5", 5},       {" 6 ", 6},   {"-7", -7},          {"+8", 8},
      {"", {}},       {" ", {}},    {"x", {}},           {"5.0", {}},
      {"0x10", {}},   {"1 2", {}},  {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimalInteger(QString::fromUtf8(c.text)), c.id);
  }
}
