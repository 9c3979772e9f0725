// Every event shape the server documents for the types the client registers
// is read, or left on purpose with a log line that names why.

#include "data/real_time_events/dto/event_dtos.h"
#include "data/real_time_events/dto/events_by_queue_id_dto.h"
#include "domain/real_time_events/entities/live_change_entities.h"
#include "domain/real_time_events/entities/register_queue_entity.h"

#include "support/shared_corpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace {

// Collects what the readers log while alive.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      lines().append(text);
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList all;
    return all;
  }

 private:
  QtMessageHandler previous_ = nullptr;
};

QSet<QString> registeredTypes() {
  QSet<QString> types{QStringLiteral("heartbeat")};
  for (const EventTypes type : allHandledEventTypes()) types.insert(eventTypesTable().toWire(type));
  return types;
}

// Reads one event as a poll answer does; gives its entities.
QList<std::shared_ptr<EventEntity>> readAsPoll(const QJsonObject& event) {
  const QJsonObject answer{{"result", "success"}, {"msg", ""}, {"events", QJsonArray{event}}};
  return EventByQueueIdResponseDto::fromJson(JsonReader(answer)).toEntity().events;
}

TEST(EventExamplesTest, EveryDocumentedExampleOfARegisteredTypeIsRead) {
  const QString path = testing_support::sharedCorpusFile("server-api/event_examples.json");
  if (path.isEmpty()) GTEST_SKIP() << "The server's API examples are not beside the source tree";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray examples = QJsonDocument::fromJson(file.readAll()).array();
  ASSERT_FALSE(examples.isEmpty());

  // Types the client asks for but reads nothing of: acknowledged with a log line naming the type.
  const QSet<QString> onlyAcknowledged{};
  const QSet<QString> registered = registeredTypes();
  QSet<QString> seen;
  for (const QJsonValue& item : examples) {
    const QString type = item["type"].toString();
    if (!registered.contains(type)) continue;
    const QJsonObject example = item["example"].toObject();
    const std::string label = QJsonDocument(example).toJson(QJsonDocument::Compact).left(160).toStdString();
    seen.insert(type);

    // Read on its own, the reader must not throw.
    LogCapture capture;
    std::unique_ptr<EventDto> dto;
    EXPECT_NO_THROW(dto = parseEventDto(JsonReader(example))) << label;
    if (!dto) continue;
    const auto entities = readAsPoll(example);
    ASSERT_FALSE(entities.isEmpty()) << label;
    for (const auto& entity : entities) EXPECT_EQ(entity->id, example["id"].toInteger()) << label;
    // A user who joins comes whole.
    if (type == "realm_user" && item["op"].toString() == "add") {
      const auto added = std::dynamic_pointer_cast<const RealmUserEventEntity>(entities[0]);
      ASSERT_TRUE(added && added->user) << label;
      EXPECT_EQ(added->user->userId, example["person"]["user_id"].toInteger());
      EXPECT_EQ(added->user->fullName, example["person"]["full_name"].toString());
    }
    if (onlyAcknowledged.contains(type)) {
      EXPECT_EQ(entities[0]->type, EventType::unsupported) << label;
      EXPECT_TRUE(capture.lines().join('\n').contains(type)) << label;
    } else {
      // Heartbeats are only acknowledged.
      EXPECT_EQ(entities[0]->type, type == "heartbeat" ? EventType::unsupported : eventTypeFromJson(type)) << label;
      EXPECT_FALSE(capture.lines().join('\n').contains("cannot be read")) << label;
    }
  }
  // The examples cover the kinds the client handles.
  for (const char* type : {"message", "update_message", "delete_message", "reaction", "update_message_flags", "typing",
                           "presence", "subscription", "user_topic", "realm_user", "stream", "realm_emoji",
                           "user_status", "heartbeat"}) {
    EXPECT_TRUE(seen.contains(type)) << type;
  }
}

// Shapes the API documents for servers of other versions or capabilities than the examples show.
TEST(EventExamplesTest, ReadsTheShapesOfOtherServerVersions) {
  {
    // A move of three messages to another topic and channel, without content.
    const auto events = readAsPoll(QJsonDocument::fromJson(R"({"type":"update_message","id":3,"user_id":10,
        "edit_timestamp":1,"message_id":58,"message_ids":[57,58,59],"flags":[],"rendering_only":false,
        "stream_id":5,"new_stream_id":6,"orig_subject":"old","subject":"new","propagate_mode":"change_all",
        "topic_links":[]})").object());
    ASSERT_EQ(events.size(), 1);
    const auto move = std::dynamic_pointer_cast<const UpdateMessageEventEntity>(events[0]);
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->hasContent);
    EXPECT_TRUE(move->isMove());
    EXPECT_EQ(move->messageIds, (QList<qint64>{57, 58, 59}));
    EXPECT_EQ(move->newStreamId, 6);
    EXPECT_EQ(move->origSubject, "old");
    EXPECT_EQ(move->subject, "new");
    EXPECT_EQ(move->propagateMode, "change_all");
  }
  {
    // The modern presence shape: several users in one event.
    const auto events = readAsPoll(QJsonDocument::fromJson(R"({"type":"presence","id":4,"presences":{
        "10":{"active_timestamp":1700000100,"idle_timestamp":1700000000},
        "11":{"active_timestamp":1700000000,"idle_timestamp":1700000200}}})").object());
    ASSERT_EQ(events.size(), 2);
    const auto first = std::dynamic_pointer_cast<const PresenceEventEntity>(events[0]);
    const auto second = std::dynamic_pointer_cast<const PresenceEventEntity>(events[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->userId, 10);
    ASSERT_TRUE(first->presence.aggregated);
    EXPECT_EQ(first->presence.aggregated->status, PresenceStatus::active);
    EXPECT_EQ(first->presence.aggregated->timestamp, 1700000100);
    EXPECT_EQ(second->userId, 11);
    EXPECT_EQ(second->presence.aggregated->status, PresenceStatus::idle);
  }
  {
    // A bulk deletion gives one deletion per message.
    const auto events = readAsPoll(QJsonDocument::fromJson(
        R"({"type":"delete_message","id":5,"message_ids":[7,8],"message_type":"stream","stream_id":1,"topic":"t"})").object());
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<const DeleteMessageEventEntity>(events[0])->messageId, 7);
    EXPECT_EQ(std::dynamic_pointer_cast<const DeleteMessageEventEntity>(events[1])->messageId, 8);
  }
  {
    // Older servers name a direct conversation "private".
    const auto events = readAsPoll(QJsonDocument::fromJson(R"({"type":"typing","id":6,"op":"start",
        "message_type":"private","sender":{"user_id":10,"email":"a@t"},"recipients":[{"user_id":8,"email":"b@t"}]})").object());
    ASSERT_EQ(events.size(), 1);
    const auto typing = std::dynamic_pointer_cast<const TypingEventEntity>(events[0]);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->messageType, TypingMessageType::direct);
  }
}

// The channel, user and emoji changes are read for what the client shows; one
// that cannot be read is skipped with a log line and still acknowledged.
TEST(EventExamplesTest, ReadsTheChangesItShowsAndSkipsUnreadableOnes) {
  const auto one = [](const char* json) {
    const auto events = readAsPoll(QJsonDocument::fromJson(json).object());
    return events.size() == 1 ? events[0] : nullptr;
  };
  const auto rename = std::dynamic_pointer_cast<const StreamEventEntity>(
      one(R"({"type":"stream","op":"update","id":1,"stream_id":3,"name":"old","property":"name","value":"new"})"));
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->streamIds, QList<qint64>{3});
  EXPECT_EQ(rename->newName(), "new");
  const auto description = std::dynamic_pointer_cast<const StreamEventEntity>(
      one(R"({"type":"stream","op":"update","id":2,"stream_id":3,"name":"n","property":"description","value":"d"})"));
  ASSERT_TRUE(description);
  EXPECT_FALSE(description->newName());
  // A deletion in either form: the ids alone (newer servers), the older objects alone, or both.
  for (const char* deletion : {R"({"type":"stream","op":"delete","id":9,"stream_ids":[3,4]})",
                               R"({"type":"stream","op":"delete","id":9,"streams":[{"stream_id":3},{"stream_id":4}]})",
                               R"({"type":"stream","op":"delete","id":9,"streams":[{"stream_id":3},{"stream_id":4}],"stream_ids":[3,4]})"}) {
    const auto deleted = std::dynamic_pointer_cast<const StreamEventEntity>(one(deletion));
    ASSERT_TRUE(deleted) << deletion;
    EXPECT_EQ(deleted->streamIds, (QList<qint64>{3, 4})) << deletion;
    EXPECT_EQ(deleted->names.size(), 2) << deletion;
  }

  const auto avatar = std::dynamic_pointer_cast<const RealmUserEventEntity>(
      one(R"({"type":"realm_user","op":"update","id":3,"person":{"user_id":10,"avatar_url":null}})"));
  ASSERT_TRUE(avatar);
  EXPECT_TRUE(avatar->avatarChanged);
  EXPECT_FALSE(avatar->avatarUrl);
  EXPECT_FALSE(avatar->fullName);
  const auto status = std::dynamic_pointer_cast<const UserStatusEventEntity>(
      one(R"({"type":"user_status","id":4,"user_id":10,"status_text":""})"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->statusText, "");
  EXPECT_FALSE(status->emojiName);

  LogCapture capture;
  for (const char* unreadable : {R"({"type":"stream","op":"update","id":5,"property":"name","value":"x"})",
                                 R"({"type":"realm_user","op":"update","id":6,"person":{"full_name":"x"}})",
                                 R"({"type":"user_status","id":7,"user_id":"ten"})",
                                 R"({"type":"realm_emoji","op":"update","id":8,"realm_emoji":{"1":{"name":"x"}}})"}) {
    const auto skipped = one(unreadable);
    ASSERT_TRUE(skipped) << unreadable;
    EXPECT_EQ(skipped->type, EventType::unsupported) << unreadable;
    EXPECT_GT(skipped->id, 4) << unreadable;
  }
  EXPECT_EQ(capture.lines().filter("cannot be read").size(), 4);
}

}  // namespace
