/*
 * Checks the two ways a message is read from JSON and the one way it is written. The strict path
 * goes through JsonReader and MessageDto to an entity, while MessageEntity::fromJson reads more
 * leniently and also accepts what toJson() writes. Most tests are tables: a row names a base
 * message, a path inside it and a new value, the helpers build the changed JSON, and the row then
 * checks the entity or the error. The round-trip test sends entities through the writer and the
 * lenient reader and compares them.
 */
#include "data/messages/dto/message_dto.h"
#include "domain/messages/entities/message_entity.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// A channel message as the server sends it, with two reactions and flags.
const char* const kStreamMessage = R"({
  "id": 4101, "is_me_message": false,
  "avatar_url": "https://chat.example.com/avatar/9.png",
  "content": "<p>Deploy is done, see <a href=\"https://ci.example.com/run/77\">run 77</a></p>",
  "sender_id": 9, "sender_full_name": "Oleg Petrov",
  "display_recipient": "backend",
  "flags": ["read", "mentioned"],
  "type": "stream", "stream_id": 12, "subject": "releases",
  "timestamp": 1714557600,
  "reactions": [
    {"emoji_name": "thumbs_up", "emoji_code": "1f44d", "reaction_type": "unicode_emoji", "user_id": 3},
    {"emoji_name": "party", "emoji_code": "31", "reaction_type": "realm_emoji", "user_id": 4}
  ],
  "recipient_id": 88
})";

// A group direct message: three recipients, no avatar, no flags.
const char* const kGroupMessage = R"({
  "id": 4102, "is_me_message": false, "avatar_url": null,
  "content": "<p>Lunch at one?</p>",
  "sender_id": 3, "sender_full_name": "Anna Smirnova",
  "display_recipient": [
    {"id": 3, "email": "anna@example.com", "full_name": "Anna Smirnova"},
    {"id": 7, "email": "ivan@example.com", "full_name": "Ivan Orlov"},
    {"id": 9, "email": "oleg@example.com", "full_name": "Oleg Petrov", "is_mirror_dummy": false}
  ],
  "type": "private", "subject": "",
  "timestamp": 1714557700, "reactions": [], "recipient_id": 301
})";

using testing_support::jsonObject;

// Sets the value at a path of keys and array indexes; an undefined value removes it.
void setAt(QJsonValueRef slot, QStringList path, const QJsonValue& value);

// Works on an object and setAt on a value slot; the two call each other down the path until one
// segment is left. The path is taken by value because each level consumes its own first segment.
void setIn(QJsonObject& object, QStringList path, const QJsonValue& value) {
  const QString key = path.takeFirst();
  if (path.isEmpty()) {
    if (value.isUndefined()) object.remove(key); else object.insert(key, value);
    return;
  }
  // object[key] is a reference into the object, so what setAt assigns to it ends up in the
  // caller's JSON.
  setAt(object[key], path, value);
}

// For "display_recipient.1.email", setIn takes "display_recipient", this function takes 1, and
// setIn gets "email". The path must not be empty, which the callers ensure by checking before they
// descend.
void setAt(QJsonValueRef slot, QStringList path, const QJsonValue& value) {
  bool isIndex = false;
  // A segment that parses as a number is taken as an array index, so an object key made of digits
  // cannot be reached this way.
  const int index = path.first().toInt(&isIndex);
  if (isIndex) {
    // toArray() gives a copy. The change is made there and must be assigned back to the slot
    // below, or it would be lost.
    QJsonArray array = slot.toArray();
    path.removeFirst();
    if (path.isEmpty()) {
      // The index has to exist already; this replaces an element and does not append one.
      array[index] = value;
    } else {
      setAt(array[index], path, value);
    }
    slot = array;
  } else {
    QJsonObject object = slot.toObject();
    // The path is passed on unshortened because setIn removes the key itself.
    setIn(object, path, value);
    slot = object;
  }
}

// Parses the text anew for every call, so one row's change cannot leak into the next.
QJsonObject with(const char* json, const QString& path, const QJsonValue& value) {
  QJsonObject object = jsonObject(json);
  setIn(object, path.split(QLatin1Char('.')), value);
  return object;
}

// Reads the way server answers are read, through the DTO. The lenient counterpart in these tests
// is MessageEntity::fromJson.
MessageEntity strict(const QJsonObject& json) {
  return MessageDto::fromJson(JsonReader(json)).toEntity();
}

// Used as a row's value to mean "take this key out", as opposed to QJsonValue::Null, which keeps
// the key and sets it to null.
const QJsonValue kMessageRemove = QJsonValue(QJsonValue::Undefined);

}  // namespace

TEST(MessageCodecs, StrictReaderReadsEveryField) {
  const MessageEntity stream = strict(jsonObject(kStreamMessage));
  EXPECT_EQ(stream.id, 4101);
  EXPECT_FALSE(stream.isMeMessage);
  EXPECT_EQ(stream.avatarUrl, QStringLiteral("https://chat.example.com/avatar/9.png"));
  EXPECT_EQ(stream.senderId, 9);
  EXPECT_EQ(stream.senderFullName, QStringLiteral("Oleg Petrov"));
  // display_recipient has two shapes: a string is a channel name, an array is the people of a
  // direct message. The entity keeps both behind one field.
  EXPECT_EQ(stream.displayRecipient.streamName(), QStringLiteral("backend"));
  EXPECT_EQ(stream.flags, (QStringList{QStringLiteral("read"), QStringLiteral("mentioned")}));
  EXPECT_EQ(stream.type, MessageType::stream);
  EXPECT_EQ(stream.streamId, 12);
  EXPECT_EQ(stream.subject, QStringLiteral("releases"));
  EXPECT_EQ(stream.timestamp, 1714557600);
  EXPECT_EQ(stream.recipientId, 88);
  // ASSERT, not EXPECT, because the lines below index into the list.
  ASSERT_EQ(stream.reactions.size(), 2);
  EXPECT_EQ(stream.reactions[1].emojiName(), QStringLiteral("party"));
  EXPECT_EQ(stream.reactions[1].emojiCode(), QStringLiteral("31"));
  // The wire text "realm_emoji" maps to ReactionType::realm.
  EXPECT_EQ(stream.reactions[1].reactionType(), ReactionType::realm);
  EXPECT_EQ(stream.reactions[1].userId(), 4);
  EXPECT_FALSE(stream.lastEditTimestamp) << "never edited";

  const MessageEntity group = strict(jsonObject(kGroupMessage));
  EXPECT_EQ(group.type, MessageType::private_);
  // The avatar is null in the JSON, while flags and stream_id are absent altogether; the three
  // read alike as unset.
  EXPECT_FALSE(group.avatarUrl);
  EXPECT_FALSE(group.flags);
  EXPECT_FALSE(group.streamId);
  // Stops the test if the recipients were not read as a list of people, since the rest depends on
  // that form.
  ASSERT_TRUE(group.displayRecipient.isDirect());
  const auto& recipients = group.displayRecipient.recipients();
  ASSERT_EQ(recipients.size(), 3);
  EXPECT_EQ(recipients[1].userId, 7);
  EXPECT_EQ(recipients[1].email, QStringLiteral("ivan@example.com"));
  EXPECT_EQ(recipients[1].fullName, QStringLiteral("Ivan Orlov"));
}

TEST(MessageCodecs, StrictReaderLenientCorners) {
  // Accepted variations and what they read as.
  const struct {
    // The name appears in the failure trace; path and value say what is changed in the base
    // message before it is read.
    const char* name;
    const char* base;
    QString path;
    QJsonValue value;
    std::function<void(const MessageEntity&)> check;
  } cases[] = {
      {"fractional numbers truncate", kStreamMessage, "timestamp", 1714557600.9,
       [](const MessageEntity& m) { EXPECT_EQ(m.timestamp, 1714557600); }},
      {"negative fraction truncates toward zero", kStreamMessage, "stream_id", -3.7,
       [](const MessageEntity& m) { EXPECT_EQ(m.streamId, -3); }},
      {"null stream id is absent", kStreamMessage, "stream_id", QJsonValue::Null,
       [](const MessageEntity& m) { EXPECT_FALSE(m.streamId); }},
      {"absent flags", kStreamMessage, "flags", kMessageRemove, [](const MessageEntity& m) { EXPECT_FALSE(m.flags); }},
      {"absent avatar", kStreamMessage, "avatar_url", kMessageRemove,
       [](const MessageEntity& m) { EXPECT_FALSE(m.avatarUrl); }},
      {"edited content", kStreamMessage, "last_edit_timestamp", 1714558000,
       [](const MessageEntity& m) { EXPECT_EQ(m.lastEditTimestamp, 1714558000); }},
      {"recipient id from user_id", kGroupMessage, "display_recipient.1",
       QJsonObject{{"user_id", 7}, {"email", "ivan@example.com"}},
       [](const MessageEntity& m) { EXPECT_EQ(m.displayRecipient.recipients()[1].userId, 7); }},
      {"recipient without full name", kGroupMessage, "display_recipient.2.full_name", kMessageRemove,
       [](const MessageEntity& m) { EXPECT_EQ(m.displayRecipient.recipients()[2].fullName, QString()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary entity lives until the whole statement ends, so the reference handed to the
    // check stays valid.
    c.check(strict(with(c.base, c.path, c.value)));
  }

  // Only "userId" (the client's own key) is not looked at: the id reads -1.
  const auto camel = with(kGroupMessage, QStringLiteral("display_recipient.0"),
                         QJsonObject{{"userId", 3}, {"email", "anna@example.com"}});
  // The strict reader takes "id" or "user_id". Finding neither is not an error: the entry is kept
  // with -1 as its id, so callers must not treat the value as a real user.
  EXPECT_EQ(strict(camel).displayRecipient.recipients()[0].userId, -1);
  // The same JSON gives 3 here, because the lenient reader has to understand the key that toJson()
  // writes.
  EXPECT_EQ(MessageEntity::fromJson(camel).displayRecipient.recipients()[0].userId, 3);
}

TEST(MessageCodecs, StrictReaderFailuresNameTheKey) {
  const struct {
    const char* base;
    QString path;
    QJsonValue value;
    // The path has to lead to the innermost bad value, as in "$.reactions[1].reaction_type". A
    // recipient's id is stricter than the top-level numbers: 3.5 is refused there, while a
    // timestamp of 1714557600.9 is cut.
    const char* errorPath;
    // An absent display_recipient is reported as format "null", not as a missing key, because the
    // field is judged by its shape.
    const char* reason;
  } cases[] = {
      {kStreamMessage, "id", kMessageRemove, "$.id", "missing key"},
      {kStreamMessage, "sender_id", QJsonValue::Null, "$.sender_id", "null value"},
      {kStreamMessage, "timestamp", "1714557600", "$.timestamp", "expected a number"},
      {kStreamMessage, "is_me_message", 0, "$.is_me_message", "expected a boolean"},
      {kStreamMessage, "content", QJsonArray(), "$.content", "expected a string"},
      {kStreamMessage, "subject", kMessageRemove, "$.subject", "missing key"},
      {kStreamMessage, "avatar_url", 5, "$.avatar_url", "expected a string"},
      {kStreamMessage, "type", "direct", "$.type", "unknown value"},
      {kStreamMessage, "type", kMessageRemove, "$.type", "missing key"},
      {kStreamMessage, "stream_id", "12", "$.stream_id", "expected a number"},
      {kStreamMessage, "flags", "read", "$.flags", "expected an array"},
      {kStreamMessage, "flags.1", 5, "$.flags[1]", "expected a string"},
      {kStreamMessage, "reactions", kMessageRemove, "$.reactions", "missing key"},
      {kStreamMessage, "reactions.1.reaction_type", "custom_emoji", "$.reactions[1].reaction_type", "unknown value"},
      {kStreamMessage, "reactions.0.emoji_code", kMessageRemove, "$.reactions[0].emoji_code", "missing key"},
      {kStreamMessage, "reactions.0.user_id", QJsonValue::Null, "$.reactions[0].user_id", "null value"},
      {kStreamMessage, "display_recipient", 42, "$.display_recipient",
       "Unsupported display_recipient format: number"},
      {kStreamMessage, "display_recipient", QJsonObject(), "$.display_recipient",
       "Unsupported display_recipient format: object"},
      {kStreamMessage, "display_recipient", kMessageRemove, "$.display_recipient",
       "Unsupported display_recipient format: null"},
      {kGroupMessage, "display_recipient.1.email", kMessageRemove, "$.display_recipient[1].email", "missing key"},
      {kGroupMessage, "display_recipient.0.id", 3.5, "$.display_recipient[0].id", "expected an integer"},
      {kGroupMessage, "display_recipient.2", "oleg@example.com", "$.display_recipient[2]", "expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " -> " + c.errorPath);
    try {
      strict(with(c.base, c.path, c.value));
      ADD_FAILURE() << "read without an error";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), QString::fromUtf8(c.errorPath));
      // Compares by containment, so the reason may carry more detail than the row lists.
      EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reason))) << e.what();
    }
  }
}

// Several rows repeat input that the strict reader refuses, such as the type "direct", absent
// reactions or a custom emoji type. Here they fall back to a default: stream, an empty list,
// unicode.
TEST(MessageCodecs, LenientReaderReadings) {
  const struct {
    const char* name;
    const char* base;
    QString path;
    QJsonValue value;
    std::function<void(const MessageEntity&)> check;
  } cases[] = {
      {"unknown type reads as stream", kGroupMessage, "type", "direct",
       [](const MessageEntity& m) { EXPECT_EQ(m.type, MessageType::stream); }},
      {"absent reactions read as none", kStreamMessage, "reactions", kMessageRemove,
       [](const MessageEntity& m) { EXPECT_TRUE(m.reactions.isEmpty()); }},
      {"flags in their text form", kStreamMessage, "flags", QJsonArray{5, "read", true, 1.5},
       [](const MessageEntity& m) {
         // Flags that are not strings are turned into text instead of failing: 5 becomes "5", true
         // becomes "true" and 1.5 becomes "1.5", in their original order.
         EXPECT_EQ(m.flags, (QStringList{QStringLiteral("5"), QStringLiteral("read"), QStringLiteral("true"),
                                          QStringLiteral("1.5")}));
       }},
      {"recipient without any id or email", kGroupMessage, "display_recipient.1", QJsonObject(),
       [](const MessageEntity& m) {
         const auto& r = m.displayRecipient.recipients()[1];
         // Even an empty object yields a recipient, so the list keeps its length and positions.
         EXPECT_EQ(r.userId, -1);
         EXPECT_EQ(r.email, QString());
         EXPECT_EQ(r.fullName, QString());
       }},
      {"unknown reaction type reads as unicode", kStreamMessage, "reactions.1.reaction_type", "custom_emoji",
       [](const MessageEntity& m) { EXPECT_EQ(m.reactions[1].reactionType(), ReactionType::unicode); }},
      {"zulip extra emoji", kStreamMessage, "reactions.1.reaction_type", "zulip_extra_emoji",
       [](const MessageEntity& m) { EXPECT_EQ(m.reactions[1].reactionType(), ReactionType::zulip); }},
      {"reaction user id from userId", kStreamMessage, "reactions.0",
       QJsonObject{{"emoji_name", "heart"}, {"emoji_code", "2764"}, {"userId", 5}},
       [](const MessageEntity& m) { EXPECT_EQ(m.reactions[0].userId(), 5); }},
      {"fractional ids truncate", kStreamMessage, "id", 4101.99, [](const MessageEntity& m) { EXPECT_EQ(m.id, 4101); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(MessageEntity::fromJson(with(c.base, c.path, c.value)));
  }

  // What the lenient reader still refuses.
  const struct {
    // Leniency covers unknown texts and some absent keys, not wrong kinds of value: a type of 1 or
    // a recipient_id of "88" still fails, and so does a message without an id.
    QString path;
    QJsonValue value;
    const char* errorPath;
  } failures[] = {
      {"id", kMessageRemove, "$.id"},
      {"type", 1, "$.type"},
      {"recipient_id", "88", "$.recipient_id"},
      {"reactions.0.emoji_code", kMessageRemove, "$.reactions[0].emoji_code"},
      {"display_recipient", true, "$.display_recipient"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.errorPath);
    try {
      // These rows change the channel message alone, so the table has no base column.
      MessageEntity::fromJson(with(kStreamMessage, f.path, f.value));
      ADD_FAILURE() << "read without an error";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), QString::fromUtf8(f.errorPath));
    }
  }
  try {
    MessageEntity::fromJson(with(kStreamMessage, QStringLiteral("display_recipient"), 42));
    ADD_FAILURE() << "read without an error";
  } catch (const FormatException& e) {
    // The wording matches the strict reader's for the same value.
    EXPECT_EQ(e.reason(), QStringLiteral("Unsupported display_recipient format: number"));
  }
}

TEST(MessageCodecs, WriterRoundTrip) {
  const MessageEntity group = strict(jsonObject(kGroupMessage));
  // The writer is not a mirror of the server's JSON. It writes unset flags and stream_id as null,
  // names the recipient id "userId", and drops is_mirror_dummy, which the entity does not hold.
  const QJsonObject written = group.toJson();
  const QJsonObject expected = jsonObject(R"({
    "id": 4102, "is_me_message": false, "avatar_url": null,
    "content": "<p>Lunch at one?</p>",
    "sender_id": 3, "sender_full_name": "Anna Smirnova",
    "display_recipient": [
      {"email": "anna@example.com", "userId": 3, "full_name": "Anna Smirnova"},
      {"email": "ivan@example.com", "userId": 7, "full_name": "Ivan Orlov"},
      {"email": "oleg@example.com", "userId": 9, "full_name": "Oleg Petrov"}
    ],
    "flags": null, "type": "private", "stream_id": null, "subject": "",
    "timestamp": 1714557700, "reactions": [], "recipient_id": 301
  })");
  EXPECT_EQ(written, expected);

  // Reading back must use the lenient reader; the strict one does not look at "userId" and would
  // give -1 for these recipients.
  const MessageEntity groupBack = MessageEntity::fromJson(written);
  EXPECT_EQ(groupBack, group);
  // Names are compared on their own, so the test does not depend on equality covering them.
  EXPECT_EQ(groupBack.senderFullName, group.senderFullName);
  EXPECT_EQ(groupBack.displayRecipient.recipients()[2].fullName, QStringLiteral("Oleg Petrov"));
  // Written text survives a trip through bytes as well.
  EXPECT_EQ(MessageEntity::fromJson(QJsonDocument::fromJson(QJsonDocument(written).toJson()).object()), group);

  // With reactions the fields come back, but as new reaction objects.
  const MessageEntity stream = strict(jsonObject(kStreamMessage));
  const MessageEntity streamBack = MessageEntity::fromJson(stream.toJson());
  // Reactions compare by object, not by content, so a message with reactions differs from its own
  // copy read back from JSON. The group message compared equal above because its list is empty.
  EXPECT_NE(streamBack, stream);
  EXPECT_EQ(streamBack.toJson(), stream.toJson());
  // Putting the original reaction objects into the copy makes the two equal, which shows that
  // nothing else was lost.
  EXPECT_EQ(streamBack.copyWith({.reactions = stream.reactions}), stream);
  EXPECT_EQ(stream.toJson().value(QStringLiteral("reactions")).toArray().at(1).toObject(),
            jsonObject(R"({"emoji_name": "party", "emoji_code": "31", "reaction_type": "realm_emoji", "user_id": 4})"));

  // An edited message keeps its edit time through the trip.
  const MessageEntity edited = group.copyWith({.lastEditTimestamp = 1714558000});
  // The key is written when an edit time is set; the unedited message above has no such key, not
  // even a null.
  EXPECT_EQ(edited.toJson().value(QStringLiteral("last_edit_timestamp")).toInteger(), 1714558000);
  EXPECT_EQ(MessageEntity::fromJson(edited.toJson()), edited);
  // The edit time is part of equality, so an edited message counts as changed even if its content
  // is the same.
  EXPECT_NE(edited, group);
}
