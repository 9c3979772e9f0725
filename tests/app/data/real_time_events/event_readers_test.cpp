// The strict readers of the event queue's answers and events.

#include "data/real_time_events/dto/event_dtos.h"
#include "data/real_time_events/dto/events_by_queue_id_dto.h"
#include "data/real_time_events/dto/register_queue_dto.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

// Runs a JSON text through parse, DTO and entity in one go. The malformed-event test below calls
// it for the exception alone, which may come from whichever of the three steps first finds the
// fault.
std::shared_ptr<EventEntity> readEvent(const char* json) {
  return parseEventDto(JsonReader::parse(json))->toEntity();
}

// Casts an event to the expected entity class. dynamic_pointer_cast gives null for another class,
// and the throw turns that into a test failure instead of a null dereference in the caller. The
// call is therefore a check in itself: the peer_add and realm_bot rows do nothing else with the
// result.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<EventEntity>& event) {
  auto typed = std::dynamic_pointer_cast<T>(event);
  if (!typed) throw std::runtime_error("event of another kind");
  return typed;
}

// The adjacent literals join into one complete JSON object, closing brace included. The message
// row splices it in as the value of "message" and adds just the outer brace, so a change here must
// keep the object closed.
const char* const kMessage =
    R"({"id":41,"is_me_message":false,"avatar_url":null,"content":"<p>Hi</p>","sender_id":9,)"
    R"("sender_full_name":"Desdemona","display_recipient":"general","type":"stream","stream_id":1,)"
    R"("subject":"lunch","timestamp":1700000000,"reactions":[],"recipient_id":20})";

// One row of the table: an event as the server sends it, the type it must read as, and the checks
// particular to that kind.
struct KindCase {
  const char* name;
  // A QByteArray rather than a plain literal, because the message row is built by joining three
  // pieces at run time.
  QByteArray json;
  EventType type;
  // Gets the event as its base class; the lambdas narrow it with as<T>. Their auto parameter is
  // deduced as the shared pointer named here.
  std::function<void(const std::shared_ptr<EventEntity>&)> check;
};

// Reads one JSON sample per row and checks the type, the organization and then the row's own
// details. The samples also pin down how loosely numbers are read: an id of 8.0 passes as 8, and
// 4.9 in a message list becomes 4.
TEST(EventReadersTest, ReadsEveryKind) {
  const KindCase cases[] = {
      {"typing", R"({"type":"typing","id":1,"op":"start","message_type":"direct",
          "sender":{"user_id":9,"email":"d@t"},"recipients":[{"user_id":8,"email":"i@t"}]})",
       EventType::typing,
       [](auto e) {
         EXPECT_EQ(as<TypingEventEntity>(e)->op, TypingEventOp::start);
         EXPECT_EQ(as<TypingEventEntity>(e)->sender.userId, 9);
       }},
      {"typing in a channel", R"({"type":"typing","id":2,"op":"stop","message_type":"stream",
          "sender":{"user_id":9,"email":"d@t"},"stream_id":3,"topic":"t"})",
       EventType::typing, [](auto e) { EXPECT_EQ(as<TypingEventEntity>(e)->op, TypingEventOp::stop); }},
      {"message", QByteArray(R"({"type":"message","id":3,"flags":["mentioned"],"message":)") + kMessage + "}",
       EventType::message,
       [](auto e) {
         // The envelope has its own id, 3, beside the message's 41, so this catches a reader that
         // mixes up the two.
         EXPECT_EQ(as<MessageEventEntity>(e)->message.id, 41);
         EXPECT_EQ(as<MessageEventEntity>(e)->message.recipientId, 20);
         // The flags stand next to "message" in the event, not inside it, and are kept as plain
         // texts.
         EXPECT_EQ(as<MessageEventEntity>(e)->flags, QStringList{"mentioned"});
       }},
      {"presence", R"({"type":"presence","id":4,"user_id":10,"email":"o@t","server_timestamp":1700000000.25,
          "presence":{"website":{"client":"website","status":"idle","timestamp":1700000000,"pushable":false}}})",
       EventType::presence,
       [](auto e) {
         const auto p = as<PresenceEventEntity>(e);
         EXPECT_EQ(p->userId, 10);
         // ASSERT returns from this lambda, not from the test, and so keeps the next line from
         // reading a missing website entry while the later rows still run.
         ASSERT_TRUE(p->presence.website);
         EXPECT_EQ(p->presence.website->status, PresenceStatus::idle);
       }},
      {"flags", R"({"type":"update_message_flags","id":5,"op":"remove","flag":"starred","messages":[3,4.9],"all":false})",
       EventType::updateMessageFlags,
       [](auto e) {
         const auto f = as<UpdateMessageFlagsEventEntity>(e);
         EXPECT_EQ(f->op, UpdateMessageFlagsOp::remove);
         EXPECT_EQ(f->flag, MessageFlag::starred);
         // The fraction is cut off, not rounded: 4.9 gives 4, where rounding would give 5. An
         // event's own id is treated more strictly; 7.5 is refused in the malformed cases below.
         EXPECT_EQ(f->messages, (QList<qint64>{3, 4}));
       }},
      {"reaction", R"({"type":"reaction","id":6,"op":"add","user_id":9,"message_id":41,"emoji_name":"smile",
          "emoji_code":"1f604","reaction_type":"unicode_emoji"})",
       EventType::reaction,
       [](auto e) {
         const auto r = as<ReactionEventEntity>(e);
         EXPECT_EQ(r->messageId, 41);
         // The code stays the hexadecimal text of the wire and is not turned into a number.
         EXPECT_EQ(r->emojiCode, "1f604");
         // The wire says "unicode_emoji"; the reader maps that text to the shorter enum name.
         EXPECT_EQ(r->reactionType, ReactionType::unicode);
       }},
      {"delete", R"({"type":"delete_message","id":7,"message_id":41,"message_type":"stream","stream_id":1,"topic":"lunch"})",
       EventType::deleteMessage,
       [](auto e) {
         EXPECT_EQ(as<DeleteMessageEventEntity>(e)->streamId, 1);
         EXPECT_EQ(as<DeleteMessageEventEntity>(e)->topic, "lunch");
       }},
      {"update", R"({"type":"update_message","id":8.0,"message_id":41,"content":"**b**","rendered_content":"<p><b>b</b></p>"})",
       EventType::updateMessage,
       [](auto e) {
         // The id is written 8.0 in this row: a whole number in decimal form is accepted.
         EXPECT_EQ(e->id, 8);
         EXPECT_EQ(as<UpdateMessageEventEntity>(e)->renderedContent, "<p><b>b</b></p>");
         // The edit time is filled in for a person's change of the content. Of the five
         // update_message rows just "edit by a person" yields one, 1700000100. The others lack
         // something: the time itself here, a user_id that is present and not null in the two
         // rendering rows, and new content in the topic move.
         EXPECT_FALSE(as<UpdateMessageEventEntity>(e)->editTimestamp) << "no time given";
       }},
      {"edit by a person", R"({"type":"update_message","id":15,"user_id":9,"edit_timestamp":1700000100,
          "rendering_only":false,"message_id":41,"content":"b","rendered_content":"<p>b</p>"})",
       EventType::updateMessage,
       [](auto e) { EXPECT_EQ(as<UpdateMessageEventEntity>(e)->editTimestamp, 1700000100); }},
      {"link preview rendered later", R"({"type":"update_message","id":16,"user_id":null,"edit_timestamp":1700000100,
          "rendering_only":true,"message_id":41,"content":"b","rendered_content":"<p>b</p>"})",
       EventType::updateMessage,
       [](auto e) { EXPECT_FALSE(as<UpdateMessageEventEntity>(e)->editTimestamp) << "not an edit"; }},
      {"rendering update of an older server", R"({"type":"update_message","id":17,"edit_timestamp":1700000100,
          "message_id":41,"content":"b","rendered_content":"<p>b</p>"})",
       EventType::updateMessage,
       [](auto e) { EXPECT_FALSE(as<UpdateMessageEventEntity>(e)->editTimestamp) << "no user_id: not an edit"; }},
      {"topic move only", R"({"type":"update_message","id":18,"user_id":9,"edit_timestamp":1700000100,
          "rendering_only":false,"message_id":41,"message_ids":[41],"stream_id":1,"orig_subject":"a","subject":"b",
          "propagate_mode":"change_one"})",
       EventType::updateMessage,
       [](auto e) { EXPECT_FALSE(as<UpdateMessageEventEntity>(e)->editTimestamp) << "the content was not edited"; }},
      {"subscription add", R"({"type":"subscription","id":9,"op":"add","subscriptions":[{"name":"design",
          "stream_id":3,"description":"","color":"#76ce90","is_muted":true,"subscribers":[8,9]}]})",
       EventType::subscription,
       [](auto e) {
         // The op picks the entity class for subscription events: add, update and remove have one
         // each, while peer_add reads as an unsupported subscription event. An op the reader
         // doesn't know, such as "join", is an error instead.
         const auto s = as<SubscriptionAddEventEntity>(e);
         // Stops this row's check before the index below could run past an empty list.
         ASSERT_EQ(s->subscriptions.size(), 1);
         EXPECT_TRUE(s->subscriptions[0].isMuted);
       }},
      {"subscription colour", R"({"type":"subscription","id":10,"op":"update","stream_id":3,"property":"color","value":"#aabbcc"})",
       EventType::subscription,
       [](auto e) {
         // The expected value is wrapped by kind: a text for color here, a bool for is_muted in
         // the next row.
         EXPECT_EQ(as<SubscriptionUpdateEventEntity>(e)->value, SubscriptionValue(StringSubscriptionValue{"#aabbcc"}));
       }},
      {"subscription mute", R"({"type":"subscription","id":11,"op":"update","stream_id":3,"property":"is_muted","value":false})",
       EventType::subscription,
       [](auto e) {
         EXPECT_EQ(as<SubscriptionUpdateEventEntity>(e)->property, SubscriptionProperty::isMuted);
         // A value of false must arrive as a real bool, not be taken for a missing value; null is
         // what the reader refuses.
         EXPECT_EQ(as<SubscriptionUpdateEventEntity>(e)->value, SubscriptionValue(BoolSubscriptionValue{false}));
       }},
      {"subscription remove", R"({"type":"subscription","id":15,"op":"remove","subscriptions":[{"name":"design",
          "stream_id":3},{"name":"random","stream_id":4}]})",
       EventType::subscription,
       [](auto e) { EXPECT_EQ(as<SubscriptionRemoveEventEntity>(e)->streamIds, (QList<qint64>{3, 4})); }},
      {"subscription peer_add", R"({"type":"subscription","id":12,"op":"peer_add","stream_ids":[3],"user_ids":[9]})",
       EventType::subscription, [](auto e) { as<SubscriptionUnsupportedEventEntity>(e); }},
      {"user topic", R"({"type":"user_topic","id":13,"stream_id":4,"topic_name":"book club","last_updated":1,"visibility_policy":3})",
       EventType::userTopic,
       [](auto e) { EXPECT_EQ(as<UserTopicEventEntity>(e)->visibilityPolicy, TopicVisibilityPolicy::followed); }},
      {"heartbeat", R"({"type":"heartbeat","id":7})", EventType::unsupported,
       [](auto e) { EXPECT_EQ(e->id, 7); }},
      {"unhandled type", R"({"type":"realm_bot","id":14,"op":"update","bot":{"user_id":9}})", EventType::unsupported,
       [](auto e) { as<UnsupportedEventEntity>(e); }},
  };
  for (const auto& c : cases) {
    // Names the row in failure messages, including those raised inside the row's check, since the
    // trace lasts until the end of the loop body.
    SCOPED_TRACE(c.name);
    const auto event = parseEventDto(JsonReader::parse(c.json))->toEntity();
    // Checked apart from the entity class because the two can differ: peer_add keeps the type
    // subscription although its class is the unsupported one, while heartbeat and realm_bot get
    // the type unsupported.
    EXPECT_EQ(event->type, c.type);
    // No sample names an organization, and reading leaves -1 in that place.
    EXPECT_EQ(event->organizationId, -1);
    c.check(event);
  }
}

// Feeds broken events to the single-event reader, which must throw and say what was wrong. The
// poll answer's reader, tested further down, is the forgiving one.
TEST(EventReadersTest, RejectsMalformedEvents) {
  // Pairs of an event and a text its error must contain: a field name, the bad value or a longer
  // part of the message. A missing op is reported as null. The flag "mentioned" is refused here,
  // though a message event may carry it among its flags. A heartbeat needs a whole id too, even
  // though its type is unsupported.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"typing","id":1,"op":"start","message_type":"group","sender":{"user_id":9,"email":"d@t"}})", "group"},
      {R"({"type":"typing","id":1,"op":"start","message_type":"direct","sender":{"user_id":9,"email":"d@t"},
          "recipients":[{"user_id":8}]})", "email"},
      {R"({"type":"presence","id":1,"user_id":10,"server_timestamp":1,"presence":{}})", "email"},
      {R"({"type":"update_message_flags","id":1,"op":"add","flag":"mentioned","messages":[],"all":false})", "mentioned"},
      {R"({"type":"heartbeat","id":7.5})", "id"},
      {R"({"id":3})", "type"},
      {R"({"type":"subscription","id":1,"op":"join"})", "Unsupported subscription op: join"},
      {R"({"type":"subscription","id":1})", "Unsupported subscription op: null"},
      {R"({"type":"subscription","id":1,"op":"add","subscriptions":{}})", "Subscription add event has invalid subscriptions: {}"},
      {R"({"type":"subscription","id":1,"op":"add","subscriptions":[5]})", "Subscription add event has invalid subscription item: 5"},
      {R"({"type":"subscription","id":1,"op":"update","stream_id":"3","property":"color","value":"#fff"})",
       "Subscription update event has invalid stream_id: 3"},
      {R"({"type":"subscription","id":1,"op":"update","stream_id":3,"property":"topic","value":"x"})",
       "Unsupported subscription property: topic"},
      {R"({"type":"subscription","id":1,"op":"update","stream_id":3,"property":"color","value":null})",
       "Subscription update event has invalid value: null"},
      {R"({"type":"subscription","id":1,"op":"update","stream_id":3,"property":"color","value":7})",
       "Subscription update event has invalid value: 7"},
      {R"({"type":"subscription","id":"x","op":"remove"})", "Subscription event has invalid id: x"},
      {R"({"type":"subscription","id":1,"op":"remove","subscriptions":[{"name":"design"}]})",
       "Subscription remove event has invalid subscription item"},
  };
  for (const auto& [json, named] : cases) {
    SCOPED_TRACE(json);
    // Catches FormatException alone, so an exception of another class leaves the loop and fails
    // the test.
    try {
      readEvent(json);
      // Reached when the reader accepts the broken event. The failure is not fatal, so the
      // remaining rows are still tried.
      ADD_FAILURE() << "read without error";
    } catch (const FormatException& error) {
      // A substring match, so the wording around the named part may change without breaking the
      // row; the streamed text shows the real message on failure.
      EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(named))) << error.what();
    }
  }
}

// One bad event must not cost the whole answer. An event with a readable id survives as a
// placeholder under that id, and an element that is no object, having no id to keep, is dropped.
TEST(EventReadersTest, PollAnswerSkipsUnreadableEventsButKeepsTheirIds) {
  const auto answer = EventByQueueIdResponseDto::fromJson(JsonReader::parse(
      R"({"result":"success","msg":"","queue_id":"q2","events":[
          {"type":"user_topic","id":20,"stream_id":4,"topic_name":"a","visibility_policy":1},
          {"type":"update_message_flags","id":21,"op":"add","flag":"unknown","messages":[1],"all":false},
          "not an object",
          {"type":"reaction","id":22,"op":"add"}]})")).toEntity();
  // Four elements go in and three come out: the bare text is gone. The assertion also guards the
  // indexes below.
  ASSERT_EQ(answer.events.size(), 3);
  EXPECT_EQ(answer.events[0]->type, EventType::userTopic);
  // The type itself is a known one, but the flag "unknown" makes the event unreadable, so it turns
  // into unsupported instead of throwing.
  EXPECT_EQ(answer.events[1]->type, EventType::unsupported);
  EXPECT_EQ(answer.events[1]->id, 21);
  // This reaction lacks its user, message and emoji, yet its id 22 is kept.
  EXPECT_EQ(answer.events[2]->id, 22);
  EXPECT_EQ(answer.queueId, "q2");

  // Missing "events" reads as an empty list and missing "queue_id" as no value; neither is an
  // error.
  const auto empty = EventByQueueIdResponseDto::fromJson(JsonReader::parse(R"({"result":"success","msg":""})")).toEntity();
  EXPECT_TRUE(empty.events.isEmpty());
  EXPECT_FALSE(empty.queueId);

  // The tolerance covers single events, not the envelope: an answer without "msg" is refused even
  // when its list is fine.
  EXPECT_THROW(EventByQueueIdResponseDto::fromJson(JsonReader::parse(R"({"result":"success","events":[]})")), FormatException);
  // Likewise "events" must be a list when present; an object is not taken for an empty one.
  EXPECT_THROW(EventByQueueIdResponseDto::fromJson(JsonReader::parse(R"({"result":"success","msg":"","events":{}})")),
               FormatException);
}

TEST(EventReadersTest, RegistrationAnswerAndRequest) {
  const auto full = RegisterQueueResponseDto::fromJson(JsonReader::parse(
      R"({"queue_id":"q1","msg":"","result":"success","last_event_id":-1,"realm_jitsi_server_url":"https://meet.example",
          "max_stream_name_length":60,"max_stream_description_length":1024.0,"server_emoji_data_url":"https://e/x.json",
          "user_topics":[{"stream_id":4,"topic_name":"book club","last_updated":1,"visibility_policy":1}],
          "zulip_feature_level":300,"event_queue_longpoll_timeout_seconds":90,"max_message_id":77})")).toEntity();
  // Compares the whole entity, built by position, so a field inserted in the middle shifts the
  // values after it. The true is meetingUrlGiven. The description length arrives as 1024.0 and
  // reads as 1024, and the topic's last_updated has no counterpart in the entity.
  EXPECT_EQ(full, (RegisterQueueEntity{"q1", -1, "https://meet.example", 60, 1024,
                                       QList<UserTopicEntity>{{4, "book club", TopicVisibilityPolicy::muted}},
                                       "https://e/x.json", true, 300, 90, 77}));
  // Without an organization's own meeting server, the server's default; null everywhere: none.
  const auto byDefault = RegisterQueueResponseDto::fromJson(JsonReader::parse(
      R"({"queue_id":"q1","msg":"","result":"success","last_event_id":1,"realm_jitsi_server_url":null,
          "server_jitsi_server_url":"https://default.example","jitsi_server_url":"https://default.example"})")).toEntity();
  EXPECT_EQ(byDefault.realmJitsiServerUrl, "https://default.example");
  const auto off = RegisterQueueResponseDto::fromJson(JsonReader::parse(
      R"({"queue_id":"q1","msg":"","result":"success","last_event_id":1,"jitsi_server_url":null})")).toEntity();
  // A key that is present but null still counts as given. This keeps "the server says there is no
  // meeting URL" apart from the answer not mentioning one.
  EXPECT_TRUE(off.meetingUrlGiven);
  EXPECT_FALSE(off.realmJitsiServerUrl);

  const auto bare = RegisterQueueResponseDto::fromJson(
      JsonReader::parse(R"({"queue_id":"q1","msg":"","result":"success","last_event_id":5})")).toEntity();
  // The smallest answer that reads. Members past the seventh are left to their defaults, so this
  // also states that absent keys change nothing.
  EXPECT_EQ(bare, (RegisterQueueEntity{"q1", 5, {}, {}, {}, {}, {}}));

  // The same minimal answer without "msg": the envelope is required here as well.
  EXPECT_THROW(RegisterQueueResponseDto::fromJson(JsonReader::parse(R"({"queue_id":"q1","result":"success","last_event_id":5})")),
               FormatException);

  // Muted channels, also from servers that only say "in_home_view".
  const auto subscribed = RegisterQueueResponseDto::fromJson(JsonReader::parse(
      R"({"queue_id":"q1","msg":"","result":"success","last_event_id":5,"subscriptions":[
          {"stream_id":1,"name":"a","is_muted":true,"in_home_view":false},{"stream_id":2,"name":"b","is_muted":false},
          {"stream_id":3,"name":"c","in_home_view":false},{"stream_id":4,"name":"d","in_home_view":true},
          {"stream_id":5,"name":"e"}]})")).toEntity();
  // Channel 1 is muted by is_muted and channel 3 by in_home_view being false, which means the
  // opposite of muted. Channel 5 has neither key and counts as not muted.
  EXPECT_EQ(subscribed.mutedChannelIds, (QList<qint64>{1, 3}));
  // Without a subscriptions list there is no value at all, which differs from an empty list, where
  // nothing is muted.
  EXPECT_FALSE(bare.mutedChannelIds);

  const RegisterQueueRequestBodyDto body{allHandledEventTypes(), {}};
  // Compared as text, so order and spacing count. A newly handled event type has to be added here
  // and to the count below.
  EXPECT_EQ(body.eventTypesText(),
            R"(["message","update_message","delete_message","reaction","update_message_flags","typing","presence",)"
            R"("subscription","user_topic","realm_user","stream","realm_emoji","user_status"])");
  // In the JSON form the types are a real array, not the text checked above.
  EXPECT_EQ(body.toJson().value("event_types").toArray().size(), 13);
}

}  // namespace
