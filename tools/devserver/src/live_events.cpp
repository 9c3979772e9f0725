/*
 * Plays live activity into a running server: the functions take a State, check the ids they are
 * given, change its world where the event has a lasting effect, and push JSON events to the users
 * concerned. Typing and presence are only announced and leave no trace in the world. The audience
 * depends on the event: the holders of a message, the subscribers of a channel, one user, or
 * everyone. Bad input is reported as std::invalid_argument.
 */
#include "live_events.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

// The organization's id in the paths of its emoji pictures.
const int kRealmId = 2;

namespace {

// From this level on, deactivations and reactivations are "update" events.
constexpr int kActivationUpdates = 222;

// Several callers ignore the result and use this only as a check that the user exists, ahead of
// any change.
const User& userOf(const World& world, qint64 id) {
  const User* user = world.user(id);
  if (!user) throw std::invalid_argument("unknown user " + std::to_string(id));
  return *user;
}

// Gives a reference into the map of messages, so callers edit the stored message. It is dead once
// that message is erased.
Message& messageOf(World& world, qint64 id) {
  const auto it = world.messages.find(id);
  if (it == world.messages.end()) throw std::invalid_argument("unknown message " + std::to_string(id));
  return it->second;
}

// Like `messageOf`, this refers to the stored channel, so changes to its subscribers are lasting.
Stream& streamOf(World& world, qint64 id) {
  const auto it = world.streams.find(id);
  if (it == world.streams.end()) throw std::invalid_argument("unknown stream " + std::to_string(id));
  return it->second;
}

QJsonObject person(const User& user) {
  return QJsonObject{{QStringLiteral("user_id"), user.id}, {QStringLiteral("email"), user.email}};
}

// Pushes once per entry, so a user listed twice would get the event twice.
void pushToUsers(State& state, const QList<qint64>& userIds, const QJsonObject& event) {
  for (qint64 id : userIds) state.pushToUser(id, event);
}

// The keys of the flag map are the users who have the message, whether or not any flag is set for
// them.
QList<qint64> holders(const Message& message) {
  QList<qint64> ids;
  for (const auto& [userId, flags] : message.flags) ids.append(userId);
  return ids;
}

}  // namespace

// Announces that the sender started or stopped typing, to a channel or to a direct conversation.
// Nothing is stored, so a "stop" isn't checked against an earlier "start".
void sendTyping(State& state, qint64 senderId, bool start, const MessageTarget& target) {
  World& world = state.world;
  const User& sender = userOf(world, senderId);
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("typing")},
                    {QStringLiteral("op"), start ? QStringLiteral("start") : QStringLiteral("stop")},
                    {QStringLiteral("sender"), person(sender)}};
  QList<qint64> audience;
  if (target.isStream) {
    const Stream& stream = streamOf(world, target.streamId);
    event.insert(QStringLiteral("message_type"), QStringLiteral("stream"));
    event.insert(QStringLiteral("stream_id"), stream.id);
    event.insert(QStringLiteral("topic"), target.topic);
    // A copy, so removing the sender below doesn't unsubscribe them from the channel.
    audience = stream.subscribers;
  } else {
    // The event lists the whole conversation including the sender, sorted by id. Sender 5 writing
    // to 9 and 3 gives the recipients 3, 5, 9, and the event goes to 3 and 9.
    QList<qint64> participants = target.userIds;
    if (!participants.contains(senderId)) participants.append(senderId);
    std::sort(participants.begin(), participants.end());
    QJsonArray recipients;
    // An unknown participant throws here, before anyone has been sent anything.
    for (qint64 id : participants) recipients.append(person(userOf(world, id)));
    event.insert(QStringLiteral("message_type"), QStringLiteral("direct"));
    event.insert(QStringLiteral("recipients"), recipients);
    audience = participants;
  }
  // The sender gets no event about their own typing. In a direct conversation with oneself the
  // audience ends up empty.
  audience.removeAll(senderId);
  pushToUsers(state, audience, event);
}

// Tells the other users about one user's status. The status and its time come from the caller and
// are not kept in the world.
void sendPresence(State& state, qint64 userId, const QString& status, qint64 timestamp) {
  const User& user = userOf(state.world, userId);
  const QJsonObject event{
      {QStringLiteral("type"), QStringLiteral("presence")},
      {QStringLiteral("user_id"), user.id},
      {QStringLiteral("email"), user.email},
      {QStringLiteral("server_timestamp"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
      {QStringLiteral("presence"),
       QJsonObject{{QStringLiteral("website"), QJsonObject{{QStringLiteral("client"), QStringLiteral("website")},
                                                           {QStringLiteral("status"), status},
                                                           {QStringLiteral("timestamp"), timestamp},
                                                           {QStringLiteral("pushable"), false}}}}},
  };
  for (const auto& [id, other] : state.world.users) {
    if (id != userId) state.pushToUser(id, event);
  }
}

// Adds or removes one reaction on the stored message, then tells the holders of the message,
// including the user who reacted if they hold it.
void sendReaction(State& state, qint64 messageId, qint64 userId, bool add, const QString& emojiName,
                  const QString& emojiCode, const QString& reactionType) {
  World& world = state.world;
  const User& user = userOf(world, userId);
  Message& message = messageOf(world, messageId);
  // A reaction is identified by user, code and type. The name is left out, so the same emoji under
  // another name still counts as the same reaction.
  const auto sameReaction = [&](const QJsonValue& value) {
    const QJsonObject r = value.toObject();
    return r.value(QStringLiteral("user_id")).toInteger() == userId &&
           r.value(QStringLiteral("emoji_code")).toString() == emojiCode &&
           r.value(QStringLiteral("reaction_type")).toString() == reactionType;
  };
  // -1 means not found; otherwise this is the position that the removal below needs.
  qsizetype found = -1;
  for (qsizetype i = 0; i < message.reactions.size(); ++i) {
    if (sameReaction(message.reactions.at(i))) found = i;
  }
  // Both refusals come before the list is touched, so a refused call changes nothing and sends
  // nothing.
  if (add && found >= 0) throw std::invalid_argument("Reaction already exists.");
  if (!add && found < 0) throw std::invalid_argument("Reaction doesn't exist.");
  if (add) {
    message.reactions.append(QJsonObject{{QStringLiteral("emoji_name"), emojiName},
                                         {QStringLiteral("emoji_code"), emojiCode},
                                         {QStringLiteral("reaction_type"), reactionType},
                                         {QStringLiteral("user_id"), userId}});
  } else {
    message.reactions.removeAt(found);
  }
  const QJsonObject event{
      {QStringLiteral("type"), QStringLiteral("reaction")},
      {QStringLiteral("op"), add ? QStringLiteral("add") : QStringLiteral("remove")},
      {QStringLiteral("user_id"), userId},
      {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_id"), userId},
                                           {QStringLiteral("email"), user.email},
                                           {QStringLiteral("full_name"), user.fullName}}},
      {QStringLiteral("message_id"), messageId},
      {QStringLiteral("emoji_name"), emojiName},
      {QStringLiteral("emoji_code"), emojiCode},
      {QStringLiteral("reaction_type"), reactionType},
  };
  pushToUsers(state, holders(message), event);
}

// Sets or clears one flag for one user on many messages, and reports the result to that user
// alone, since flags are personal.
void sendMessageFlags(State& state, qint64 userId, bool add, const QString& flag, QList<qint64> messageIds,
                      bool all) {
  World& world = state.world;
  userOf(world, userId);
  if (all) {
    // With `all`, the ids passed in are dropped and replaced by every message the user holds.
    messageIds.clear();
    for (const auto& [id, message] : world.messages) {
      if (message.flags.count(userId)) messageIds.append(id);
    }
  }
  // Collects only the messages whose flag really changes. If none does, the event is still sent,
  // with an empty list.
  QList<qint64> changed;
  QJsonObject details;
  for (qint64 id : messageIds) {
    Message& message = messageOf(world, id);
    const auto it = message.flags.find(userId);
    // The message exists but this user doesn't hold it, so it is passed over without an error.
    if (it == message.flags.end()) continue;
    QStringList& flags = it->second;
    // True when there is nothing to do: adding a flag that is there, or removing one that isn't.
    // This also keeps a flag from being listed twice.
    if (add == flags.contains(flag)) continue;
    if (add) {
      flags.append(flag);
    } else {
      flags.removeAll(flag);
    }
    changed.append(id);
    // A message that turns unread again is described by its conversation, in addition to its id in
    // the list.
    if (!add && flag == QLatin1String("read")) {
      QJsonObject detail;
      if (message.isStream) {
        detail = QJsonObject{{QStringLiteral("type"), QStringLiteral("stream")},
                             {QStringLiteral("stream_id"), message.streamId},
                             {QStringLiteral("topic"), message.topic},
                             {QStringLiteral("unmuted_stream_msg"), true}};
      } else {
        // The user's own id is left out, so a message only to oneself gives an empty list.
        QJsonArray others;
        for (qint64 p : message.participants) {
          if (p != userId) others.append(p);
        }
        detail = QJsonObject{{QStringLiteral("type"), QStringLiteral("private")}, {QStringLiteral("user_ids"), others}};
      }
      // JSON object keys are texts, hence the id as a string here while "messages" carries
      // numbers.
      details.insert(QString::number(id), detail);
    }
  }
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("update_message_flags")},
                    {QStringLiteral("op"), add ? QStringLiteral("add") : QStringLiteral("remove")},
                    {QStringLiteral("operation"), add ? QStringLiteral("add") : QStringLiteral("remove")},
                    {QStringLiteral("flag"), flag},
                    {QStringLiteral("messages"), QJsonArray::fromVariantList([&] {
                       // The lambda runs on the spot, turning the ids into the variant list that
                       // `fromVariantList` takes.
                       QVariantList ids;
                       for (qint64 id : changed) ids.append(id);
                       return ids;
                     }())},
                    {QStringLiteral("all"), all}};
  // The details go along only when "read" is removed; for other changes the key is absent rather
  // than empty.
  if (!add && flag == QLatin1String("read")) event.insert(QStringLiteral("message_details"), details);
  state.pushToUser(userId, event);
}

// Replaces the content of a stored message and sends the edit to its holders. The world keeps the
// rendered form; the raw text is used for the event and for the "me" test.
void sendMessageEdit(State& state, qint64 messageId, qint64 editorId, const QString& renderedContent,
                     const QString& rawContent) {
  World& world = state.world;
  userOf(world, editorId);
  Message& message = messageOf(world, messageId);
  // Copied before the next line overwrites it, because the event carries the old content too.
  const QString original = message.content;
  message.content = renderedContent;
  // Worked out again from the raw text, since an edit can change whether the message counts as
  // one.
  message.isMeMessage = Message::isMeContent(rawContent);
  message.lastEditTimestamp = QDateTime::currentSecsSinceEpoch();
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("update_message")},
                    {QStringLiteral("user_id"), editorId},
                    {QStringLiteral("edit_timestamp"), *message.lastEditTimestamp},
                    {QStringLiteral("message_id"), messageId},
                    {QStringLiteral("message_ids"), QJsonArray{messageId}},
                    {QStringLiteral("rendering_only"), false},
                    {QStringLiteral("orig_content"), original},
                    {QStringLiteral("orig_rendered_content"), original},
                    {QStringLiteral("content"), rawContent},
                    {QStringLiteral("rendered_content"), renderedContent},
                    {QStringLiteral("is_me_message"), message.isMeMessage}};
  if (message.isStream) event.insert(QStringLiteral("stream_id"), message.streamId);
  for (const auto& [userId, flags] : message.flags) {
    // Each holder gets a copy of the event with their own flags, so one shared object wouldn't do.
    QJsonObject own = event;
    own.insert(QStringLiteral("flags"), QJsonArray::fromStringList(flags));
    state.pushToUser(userId, own);
  }
}

// Takes the message out of the world, then tells those who held it.
void sendMessageDeletion(State& state, qint64 messageId) {
  World& world = state.world;
  // A copy on purpose: the erase below destroys the stored message, while its kind, topic and
  // holders are still needed for the event.
  const Message message = messageOf(world, messageId);
  world.messages.erase(messageId);
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("delete_message")},
                    {QStringLiteral("message_id"), messageId},
                    {QStringLiteral("message_type"), message.isStream ? QStringLiteral("stream") : QStringLiteral("private")}};
  if (message.isStream) {
    event.insert(QStringLiteral("stream_id"), message.streamId);
    event.insert(QStringLiteral("topic"), message.topic);
  }
  pushToUsers(state, holders(message), event);
}

// Subscribes a user and sends two different events: the full channel to the new subscriber, and
// just the ids to those already there. With subscribers 1 and 2, adding 3 sends 3 the list 1, 2,
// 3, and sends 1 and 2 a "peer_add" for 3.
void sendSubscriptionAdd(State& state, qint64 userId, qint64 streamId) {
  World& world = state.world;
  userOf(world, userId);
  Stream& stream = streamOf(world, streamId);
  if (stream.subscribers.contains(userId)) throw std::invalid_argument("already subscribed");
  // Taken before the append, so the new subscriber doesn't receive "peer_add" about themselves.
  const QList<qint64> peers = stream.subscribers;
  stream.subscribers.append(userId);
  QJsonArray subscribers;
  // Read after the append, so the list sent includes the new subscriber.
  for (qint64 id : stream.subscribers) subscribers.append(id);
  const QJsonObject subscription{{QStringLiteral("stream_id"), stream.id},
                                 {QStringLiteral("name"), stream.name},
                                 {QStringLiteral("description"), stream.description},
                                 {QStringLiteral("rendered_description"), stream.description},
                                 {QStringLiteral("date_created"), stream.dateCreated},
                                 {QStringLiteral("invite_only"), stream.inviteOnly},
                                 {QStringLiteral("color"), stream.color},
                                 {QStringLiteral("is_muted"), false},
                                 {QStringLiteral("in_home_view"), true},
                                 {QStringLiteral("pin_to_top"), false},
                                 {QStringLiteral("desktop_notifications"), QJsonValue::Null},
                                 {QStringLiteral("audible_notifications"), QJsonValue::Null},
                                 {QStringLiteral("push_notifications"), QJsonValue::Null},
                                 {QStringLiteral("email_notifications"), QJsonValue::Null},
                                 {QStringLiteral("wildcard_mentions_notify"), QJsonValue::Null},
                                 {QStringLiteral("subscribers"), subscribers}};
  state.pushToUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                                       {QStringLiteral("op"), QStringLiteral("add")},
                                       {QStringLiteral("subscriptions"), QJsonArray{subscription}}});
  pushToUsers(state, peers,
              QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                          {QStringLiteral("op"), QStringLiteral("peer_add")},
                          {QStringLiteral("stream_ids"), QJsonArray{stream.id}},
                          {QStringLiteral("user_ids"), QJsonArray{userId}}});
}

// The reverse of `sendSubscriptionAdd`: the user gets "remove" with the channel's name and id, the
// rest get "peer_remove".
void sendSubscriptionRemove(State& state, qint64 userId, qint64 streamId) {
  World& world = state.world;
  userOf(world, userId);
  Stream& stream = streamOf(world, streamId);
  // `removeAll` returns how many entries it removed, so this both unsubscribes the user and
  // detects that they weren't subscribed.
  if (!stream.subscribers.removeAll(userId)) throw std::invalid_argument("not subscribed");
  state.pushToUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                                       {QStringLiteral("op"), QStringLiteral("remove")},
                                       {QStringLiteral("subscriptions"),
                                        QJsonArray{QJsonObject{{QStringLiteral("name"), stream.name},
                                                               {QStringLiteral("stream_id"), stream.id}}}}});
  // The user is already off the list, so this reaches only the remaining subscribers.
  pushToUsers(state, stream.subscribers,
              QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                          {QStringLiteral("op"), QStringLiteral("peer_remove")},
                          {QStringLiteral("stream_ids"), QJsonArray{stream.id}},
                          {QStringLiteral("user_ids"), QJsonArray{userId}}});
}

// Changes one setting of a user's subscription and tells that user. Settings are kept per pair of
// user and channel, apart from the channel itself.
void sendSubscriptionUpdate(State& state, qint64 userId, qint64 streamId, const QString& property,
                            const QJsonValue& value) {
  userOf(state.world, userId);
  streamOf(state.world, streamId);
  // Kept, as the server keeps it: later registrations and subscription lists show it.
  QJsonObject& settings = state.world.subscriptionProperties[{userId, streamId}];
  if (property == QLatin1String("in_home_view")) {
    // Stored under the opposite setting: in_home_view false is kept as is_muted true. The event
    // still carries the property and value as they were passed.
    settings.insert(QStringLiteral("is_muted"), !value.toBool());
  } else {
    settings.insert(property, value);
  }
  state.pushToUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                                       {QStringLiteral("op"), QStringLiteral("update")},
                                       {QStringLiteral("stream_id"), streamId},
                                       {QStringLiteral("property"), property},
                                       {QStringLiteral("value"), value}});
}

// Sets a user's visibility policy for a topic. Policy 0 means no entry is kept; another value
// updates the existing entry or adds one. Topic names match without regard to case, so "release"
// finds a stored "Release".
void sendUserTopic(State& state, qint64 userId, qint64 streamId, const QString& topicName, int visibilityPolicy) {
  World& world = state.world;
  userOf(world, userId);
  streamOf(world, streamId);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  bool stored = false;
  for (auto it = world.userTopics.begin(); it != world.userTopics.end();) {
    if (it->userId == userId && it->streamId == streamId && it->topicName.compare(topicName, Qt::CaseInsensitive) == 0) {
      if (visibilityPolicy == 0) {
        // `erase` gives the entry after the removed one, so the increment at the end of the loop
        // must be skipped or that entry would be missed.
        it = world.userTopics.erase(it);
        continue;
      }
      it->visibilityPolicy = visibilityPolicy;
      it->lastUpdated = now;
      // Keeps the code after the loop from adding a second entry for the same topic.
      stored = true;
    }
    ++it;
  }
  // Policy 0 without a stored entry changes nothing here, but the event below is sent all the
  // same.
  if (!stored && visibilityPolicy != 0) world.userTopics.append(UserTopic{userId, streamId, topicName, visibilityPolicy, now});
  state.pushToUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("user_topic")},
                                       {QStringLiteral("stream_id"), streamId},
                                       {QStringLiteral("topic_name"), topicName},
                                       {QStringLiteral("last_updated"), now},
                                       {QStringLiteral("visibility_policy"), visibilityPolicy}});
}

// Changes the name, the active state or both; an empty optional leaves that property alone.
// Everyone is told, and with both given the name goes first.
void sendRealmUserUpdate(State& state, qint64 userId, const std::optional<QString>& fullName,
                         std::optional<bool> isActive, const QString& origin) {
  // Looked up directly because the user is changed here, while `userOf` gives only a const
  // reference.
  auto it = state.world.users.find(userId);
  if (it == state.world.users.end()) throw std::invalid_argument("unknown user " + std::to_string(userId));
  // One event per property, as the server sends them.
  if (fullName) {
    it->second.fullName = *fullName;
    state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_user")},
                                {QStringLiteral("op"), QStringLiteral("update")},
                                {QStringLiteral("person"), QJsonObject{{QStringLiteral("user_id"), userId},
                                                                       {QStringLiteral("full_name"), *fullName}}}});
  }
  // Tests whether a value was given, not what it is: a given false is a deactivation.
  if (isActive) {
    User& user = it->second;
    user.isActive = *isActive;
    // The form of the event follows the realm's feature level. At 222 and above both directions
    // are an "update" with is_active; at 221 a reactivation is an "add" and a deactivation a
    // "remove".
    if (state.world.realm.featureLevel >= kActivationUpdates) {
      state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_user")},
                                  {QStringLiteral("op"), QStringLiteral("update")},
                                  {QStringLiteral("person"), QJsonObject{{QStringLiteral("user_id"), userId},
                                                                         {QStringLiteral("is_active"), *isActive}}}});
    } else if (*isActive) {
      // Clients are told of a new person here, so the full payload is sent instead of the single
      // property.
      state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_user")},
                                  {QStringLiteral("op"), QStringLiteral("add")},
                                  {QStringLiteral("person"), userPayload(user, origin)}});
    } else {
      // Only the event speaks of a removal: the user stays in the world, marked inactive. The name
      // is the current one, including a change made earlier in the same call.
      state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_user")},
                                  {QStringLiteral("op"), QStringLiteral("remove")},
                                  {QStringLiteral("person"), QJsonObject{{QStringLiteral("user_id"), userId},
                                                                         {QStringLiteral("full_name"), user.fullName}}}});
    }
  }
}

// Creates a user, announces them to everyone and returns the new id. Address and name are trimmed
// first, so a value of blanks alone is refused.
qint64 sendRealmUserAdd(State& state, const QString& email, const QString& fullName, const QString& origin) {
  World& world = state.world;
  if (email.trimmed().isEmpty() || fullName.trimmed().isEmpty()) throw std::invalid_argument("email and full_name are needed");
  if (world.userByEmail(email.trimmed())) throw std::invalid_argument("email already in use");
  User user;
  // The map is ordered by id, so its last key is the highest: with users 3 and 10 the new one gets
  // 11. An empty world starts at 1.
  user.id = world.users.empty() ? 1 : world.users.rbegin()->first + 1;
  user.email = email.trimmed();
  user.fullName = fullName.trimmed();
  // The Id128 form is 32 hex digits without braces or dashes.
  user.apiKey = QUuid::createUuid().toString(QUuid::Id128);
  user.password = QUuid::createUuid().toString(QUuid::Id128);
  user.timezone = QStringLiteral("UTC");
  user.dateJoined = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  user.avatarPath = QStringLiteral("/user_avatars/%1/avatar.svg").arg(user.id);
  const qint64 id = user.id;
  // Built, like the copy of the id, before the user is moved into the map; afterwards `user` no
  // longer holds its texts.
  const QJsonObject added = userPayload(user, origin);
  world.users.emplace(id, std::move(user));
  state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_user")},
                              {QStringLiteral("op"), QStringLiteral("add")},
                              {QStringLiteral("person"), added}});
  return id;
}

// Gives the custom emoji as one object keyed by id. Deactivated ones are included and marked as
// such. Emoji 3 gets the picture path "/user_avatars/2/emoji/images/3.png".
QJsonObject realmEmojiPayload(const World& world) {
  QJsonObject all;
  for (const RealmEmoji& emoji : world.realmEmoji) {
    all.insert(emoji.id, QJsonObject{{QStringLiteral("id"), emoji.id},
                                     {QStringLiteral("name"), emoji.name},
                                     {QStringLiteral("source_url"), QStringLiteral("/user_avatars/%1/emoji/images/%2.png")
                                                                        .arg(kRealmId)
                                                                        .arg(emoji.id)},
                                     {QStringLiteral("still_url"), QJsonValue::Null},
                                     {QStringLiteral("deactivated"), emoji.deactivated},
                                     {QStringLiteral("author_id"), emoji.authorId}});
  }
  return all;
}

namespace {

// Sends the complete set after each change rather than the difference, so it must be called once
// the world has been updated.
void pushRealmEmoji(State& state) {
  state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("realm_emoji")},
                              {QStringLiteral("op"), QStringLiteral("update")},
                              {QStringLiteral("realm_emoji"), realmEmojiPayload(state.world)}});
}

// Finds an emoji by its exact name, passing over deactivated ones, so a name is free again after a
// removal. The pointer leads into the world's list and holds only until that list changes; null
// means no match.
RealmEmoji* activeRealmEmoji(World& world, const QString& name) {
  for (RealmEmoji& emoji : world.realmEmoji) {
    if (!emoji.deactivated && emoji.name == name) return &emoji;
  }
  return nullptr;
}

}  // namespace

// Registers a custom emoji under the next free id. Author, form of the name and uniqueness are
// checked before the counter moves, so a refused call uses up no id.
void sendRealmEmojiAdd(State& state, qint64 authorId, const QString& name) {
  userOf(state.world, authorId);
  // Static, so the pattern is built once and shared by later calls. It allows 1 to 60 lower-case
  // letters, digits, underscores and hyphens.
  static const QRegularExpression validName(QStringLiteral("^[a-z0-9_-]{1,60}$"));
  if (!validName.match(name).hasMatch()) throw std::invalid_argument("invalid emoji name");
  if (activeRealmEmoji(state.world, name)) throw std::invalid_argument("A custom emoji with this name already exists.");
  state.world.realmEmoji.append(RealmEmoji{QString::number(state.world.nextRealmEmojiId++), name, authorId, false});
  pushRealmEmoji(state);
}

// Deactivates an emoji instead of deleting it: the entry and its id stay in the list, and the
// payload goes on showing it. A second removal of the same name fails, as no active emoji is
// found.
void sendRealmEmojiRemove(State& state, const QString& name) {
  RealmEmoji* emoji = activeRealmEmoji(state.world, name);
  if (!emoji) throw std::invalid_argument("Emoji does not exist");
  emoji->deactivated = true;
  pushRealmEmoji(state);
}
