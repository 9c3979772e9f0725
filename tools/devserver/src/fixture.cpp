// Reads the fixture file into a `World`. People, channels and senders are named
// by e-mail address and channel name, so the file stays readable; the ids of
// users and channels are given explicitly because message HTML refers to them.

#include "state.h"

#include <QJsonDocument>

#include <stdexcept>

namespace {

// Being [[noreturn]], it lets callers use a pointer or value right after the failed check without
// a return of their own. A message reads like "fixture $.users[2].email: not a text".
[[noreturn]] void fail(const QString& path, const QString& what) {
  throw std::runtime_error(QStringLiteral("fixture %1: %2").arg(path, what).toStdString());
}

// Pairs a JSON object with its path from the root, so that each error can name the exact place.
// Getters without a fallback go through `value`, which fails on a missing key; a fallback stands
// in only for a missing key, so a value of the wrong type still fails.
class Reader {
 public:
  Reader(QJsonObject object, QString path) : object_(std::move(object)), path_(std::move(path)) {}

  QString path(const QString& key) const { return path_ + QLatin1Char('.') + key; }
  const QString& where() const { return path_; }
  // An explicit null counts as missing, so it takes the fallback or fails like an absent key.
  bool has(const QString& key) const { return object_.contains(key) && !object_.value(key).isNull(); }

  QJsonValue value(const QString& key) const {
    if (!has(key)) fail(path(key), QStringLiteral("missing"));
    return object_.value(key);
  }
  QString str(const QString& key) const {
    const QJsonValue v = value(key);
    if (!v.isString()) fail(path(key), QStringLiteral("not a text"));
    return v.toString();
  }
  QString str(const QString& key, const QString& fallback) const { return has(key) ? str(key) : fallback; }
  qint64 integer(const QString& key) const {
    const QJsonValue v = value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d))) fail(path(key), QStringLiteral("not an integer"));
    return static_cast<qint64>(d);
  }
  qint64 integer(const QString& key, qint64 fallback) const { return has(key) ? integer(key) : fallback; }
  bool boolean(const QString& key, bool fallback) const {
    if (!has(key)) return fallback;
    const QJsonValue v = value(key);
    if (!v.isBool()) fail(path(key), QStringLiteral("not a boolean"));
    return v.toBool();
  }
  // Unlike `array`, this has no empty result for a missing key, so optional objects need a `has`
  // test first.
  QJsonObject object(const QString& key) const {
    const QJsonValue v = value(key);
    if (!v.isObject()) fail(path(key), QStringLiteral("not an object"));
    return v.toObject();
  }
  // A missing list reads as an empty one, which makes lists optional throughout the fixture. Only
  // a present value of another type fails.
  QJsonArray array(const QString& key) const {
    if (!has(key)) return {};
    const QJsonValue v = value(key);
    if (!v.isArray()) fail(path(key), QStringLiteral("not an array"));
    return v.toArray();
  }
  QStringList strings(const QString& key) const {
    QStringList out;
    const QJsonArray items = array(key);
    for (int i = 0; i < items.size(); ++i) {
      // The index is part of the path, counted from 0, as in "$.streams[0].subscribers[1]".
      if (!items[i].isString()) fail(QStringLiteral("%1[%2]").arg(path(key)).arg(i), QStringLiteral("not a text"));
      out << items[i].toString();
    }
    return out;
  }
  // Each element of an array of objects, with its path.
  QList<Reader> objects(const QString& key) const {
    QList<Reader> out;
    const QJsonArray items = array(key);
    for (int i = 0; i < items.size(); ++i) {
      // The element's path becomes the base path of its own Reader, so nested errors build on it:
      // "$.messages[4]" leads to "$.messages[4].reactions[0]".
      const QString itemPath = QStringLiteral("%1[%2]").arg(path(key)).arg(i);
      if (!items[i].isObject()) fail(itemPath, QStringLiteral("not an object"));
      out.append(Reader(items[i].toObject(), itemPath));
    }
    return out;
  }

 private:
  QJsonObject object_;
  QString path_;
};

// Looks only among the users read so far, so `readUsers` has to run before anything that calls
// this. `path` is where the address stood in the fixture and serves only the error.
qint64 userIdByEmail(const World& world, const QString& email, const QString& path) {
  const User* user = world.userByEmail(email);
  if (!user) fail(path, QStringLiteral("unknown user %1").arg(email));
  return user->id;
}

// Keeps the order of the list and gives an empty one when the key is absent. An unknown address is
// reported with the path of the list, and the message names the address.
QList<qint64> userIds(const World& world, const Reader& r, const QString& key) {
  QList<qint64> out;
  for (const QString& email : r.strings(key)) out << userIdByEmail(world, email, r.path(key));
  return out;
}

// Keys read without a fallback must be in the fixture; the others may be left out.
void readRealm(World& world, const Reader& r) {
  RealmSettings& realm = world.realm;
  realm.stringId = r.str(QStringLiteral("string_id"));
  realm.name = r.str(QStringLiteral("name"));
  realm.description = r.str(QStringLiteral("description"), QString());
  realm.icon = r.str(QStringLiteral("icon"));
  realm.jitsiServerUrl = r.str(QStringLiteral("jitsi_server_url"));
  realm.zulipVersion = r.str(QStringLiteral("zulip_version"));
  // Falls back to the version just read, so `zulipVersion` has to be set before this line.
  realm.zulipMergeBase = r.str(QStringLiteral("zulip_merge_base"), realm.zulipVersion);
  realm.featureLevel = int(r.integer(QStringLiteral("zulip_feature_level")));
  // The limits fall back to the values that RealmSettings starts with, so those defaults live in
  // one place.
  realm.maxStreamNameLength = int(r.integer(QStringLiteral("max_stream_name_length"), realm.maxStreamNameLength));
  realm.maxStreamDescriptionLength =
      int(r.integer(QStringLiteral("max_stream_description_length"), realm.maxStreamDescriptionLength));
  realm.maxTopicLength = int(r.integer(QStringLiteral("max_topic_length"), realm.maxTopicLength));
  realm.maxMessageLength = int(r.integer(QStringLiteral("max_message_length"), realm.maxMessageLength));
  realm.maxFileUploadSizeMib =
      int(r.integer(QStringLiteral("max_file_upload_size_mib"), realm.maxFileUploadSizeMib));
  realm.pushNotificationsEnabled = r.boolean(QStringLiteral("push_notifications_enabled"), false);
  realm.externalAuthenticationMethods = r.array(QStringLiteral("external_authentication_methods"));
}

// Fills the map that later sections use to resolve e-mail addresses. Both the id and the address
// must be unique.
void readUsers(World& world, const Reader& root) {
  for (const Reader& r : root.objects(QStringLiteral("users"))) {
    User user;
    user.id = r.integer(QStringLiteral("user_id"));
    user.email = r.str(QStringLiteral("email"));
    user.fullName = r.str(QStringLiteral("full_name"));
    user.password = r.str(QStringLiteral("password"));
    user.apiKey = r.str(QStringLiteral("api_key"));
    user.role = int(r.integer(QStringLiteral("role")));
    user.timezone = r.str(QStringLiteral("timezone"), QString());
    user.dateJoined = r.str(QStringLiteral("date_joined"));
    user.isBot = r.boolean(QStringLiteral("is_bot"), false);
    user.isActive = r.boolean(QStringLiteral("is_active"), true);
    // The default path is built from the id, which must therefore be read first: user 7 gets
    // "/user_avatars/7/avatar.svg".
    user.avatarPath = r.str(QStringLiteral("avatar"), QStringLiteral("/user_avatars/%1/avatar.svg").arg(user.id));
    if (r.has(QStringLiteral("profile_data"))) user.profileData = r.object(QStringLiteral("profile_data"));
    // Checked by hand because `emplace` would silently keep the first user and drop the second.
    if (world.users.count(user.id)) fail(r.path(QStringLiteral("user_id")), QStringLiteral("duplicate id"));
    // Other sections refer to people by address alone, so two users sharing one would make those
    // references ambiguous.
    if (world.userByEmail(user.email)) fail(r.path(QStringLiteral("email")), QStringLiteral("duplicate e-mail"));
    // The move leaves the integer id intact, so using it as the key in the same call is fine.
    world.users.emplace(user.id, std::move(user));
  }
}

// Needs the users in place, since subscribers are given by address.
void readStreams(World& world, const Reader& root, qint64 now) {
  for (const Reader& r : root.objects(QStringLiteral("streams"))) {
    Stream stream;
    stream.id = r.integer(QStringLiteral("stream_id"));
    stream.name = r.str(QStringLiteral("name"));
    stream.description = r.str(QStringLiteral("description"), QString());
    stream.color = r.str(QStringLiteral("color"));
    stream.inviteOnly = r.boolean(QStringLiteral("invite_only"), false);
    // Ages are relative to `now`, in Unix seconds: 2 days ago gives `now` - 172800. Without the
    // key the channel is created at `now`.
    stream.dateCreated = now - r.integer(QStringLiteral("created_days_ago"), 0) * 86400;
    stream.subscribers = userIds(world, r, QStringLiteral("subscribers"));
    // Recipient ids come from a counter in the world and follow the order of the channels in the
    // fixture.
    stream.recipientId = world.nextRecipientId++;
    if (world.streams.count(stream.id)) fail(r.path(QStringLiteral("stream_id")), QStringLiteral("duplicate id"));
    if (world.streamByName(stream.name)) fail(r.path(QStringLiteral("name")), QStringLiteral("duplicate name"));
    world.streams.emplace(stream.id, std::move(stream));
  }
}

// Resolves a channel name against the channels already read; an unknown name stops the loading.
qint64 streamIdByName(const World& world, const Reader& r, const QString& key) {
  const QString name = r.str(key);
  const Stream* stream = world.streamByName(name);
  if (!stream) fail(r.path(key), QStringLiteral("unknown channel %1").arg(name));
  return stream->id;
}

// Adds each message through the world's own `addMessage`, then adjusts the stored copy: edit time,
// flags and reactions. Users and channels must already be loaded.
void readMessages(World& world, const Reader& root, qint64 now) {
  for (const Reader& r : root.objects(QStringLiteral("messages"))) {
    const qint64 senderId = userIdByEmail(world, r.str(QStringLiteral("sender")), r.path(QStringLiteral("sender")));
    MessageTarget target;
    // The presence of "stream" decides the kind of message. With it a topic is required; without
    // it the recipients come from "to".
    if (r.has(QStringLiteral("stream"))) {
      target.streamId = streamIdByName(world, r, QStringLiteral("stream"));
      target.topic = r.str(QStringLiteral("topic"));
    } else {
      target.isStream = false;
      target.userIds = userIds(world, r, QStringLiteral("to"));
    }
    // An absolute timestamp wins over a relative one. If neither is given, the missing
    // "minutes_ago" is what gets reported. 5 minutes ago gives `now` - 300.
    const qint64 timestamp = r.has(QStringLiteral("timestamp"))
                                 ? r.integer(QStringLiteral("timestamp"))
                                 : now - r.integer(QStringLiteral("minutes_ago")) * 60;
    std::optional<qint64> id;
    if (r.has(QStringLiteral("id"))) id = r.integer(QStringLiteral("id"));
    Message* message = nullptr;
    try {
      // Keeps the address of the stored message, so the changes below land in the world and not in
      // a copy.
      message = &world.addMessage(senderId, target, r.str(QStringLiteral("content")), timestamp, id);
    } catch (const std::invalid_argument& e) {
      // Adds the message's path to a refusal from `addMessage`. A failure of the Reader inside the
      // try block is a runtime_error, which this handler doesn't catch, so it keeps its own more
      // exact path.
      fail(r.where(), QString::fromUtf8(e.what()));
    }
    message->isMeMessage = r.boolean(QStringLiteral("is_me_message"), false);
    if (r.has(QStringLiteral("edited_minutes_ago"))) {
      message->lastEditTimestamp = now - r.integer(QStringLiteral("edited_minutes_ago")) * 60;
    }
    // Everyone has read the history except where the fixture says otherwise.
    const QList<qint64> unreadBy = userIds(world, r, QStringLiteral("unread_by"));
    const QList<qint64> starredBy = userIds(world, r, QStringLiteral("starred_by"));
    // `flags` maps each receiver to a list of flags. "read" is added only if it isn't there yet,
    // which avoids a double entry: ["mentioned"] becomes ["read", "mentioned"].
    for (auto& [userId, flags] : message->flags) {
      if (!unreadBy.contains(userId) && !flags.contains(QStringLiteral("read"))) flags.prepend(QStringLiteral("read"));
      if (starredBy.contains(userId)) flags << QStringLiteral("starred");
    }
    // The loop above visits receivers only, so a listed user who never got the message would go
    // unnoticed without this check.
    for (qint64 userId : unreadBy + starredBy) {
      if (!message->flags.count(userId)) fail(r.path(QStringLiteral("unread_by")), QStringLiteral("user %1 did not receive the message").arg(userId));
    }
    for (const Reader& reaction : r.objects(QStringLiteral("reactions"))) {
      // The same keys as in `sendReaction`, which compares user_id, emoji_code and reaction_type
      // to find a reaction again.
      message->reactions.append(QJsonObject{
          {QStringLiteral("emoji_name"), reaction.str(QStringLiteral("emoji_name"))},
          {QStringLiteral("emoji_code"), reaction.str(QStringLiteral("emoji_code"))},
          {QStringLiteral("reaction_type"), reaction.str(QStringLiteral("reaction_type"), QStringLiteral("unicode_emoji"))},
          {QStringLiteral("user_id"),
           userIdByEmail(world, reaction.str(QStringLiteral("user")), reaction.path(QStringLiteral("user")))},
      });
    }
  }
}

// Refers to both users and channels, so it runs after them. Each entry gets the loading time as
// its last update.
void readUserTopics(World& world, const Reader& root, qint64 now) {
  for (const Reader& r : root.objects(QStringLiteral("user_topics"))) {
    UserTopic topic;
    topic.userId = userIdByEmail(world, r.str(QStringLiteral("user")), r.path(QStringLiteral("user")));
    topic.streamId = streamIdByName(world, r, QStringLiteral("stream"));
    topic.topicName = r.str(QStringLiteral("topic"));
    topic.visibilityPolicy = int(r.integer(QStringLiteral("visibility_policy")));
    topic.lastUpdated = now;
    world.userTopics.append(topic);
  }
}

void readEmoji(World& world, const Reader& root) {
  for (const Reader& r : root.objects(QStringLiteral("emoji"))) {
    world.emoji.append(EmojiEntry{r.str(QStringLiteral("code")), r.strings(QStringLiteral("names"))});
  }
  if (!root.has(QStringLiteral("realm_emoji"))) return;
  for (const Reader& r : root.objects(QStringLiteral("realm_emoji"))) {
    // Ids are numbers kept as text. They come from the same counter as in `sendRealmEmojiAdd`, so
    // emoji added at run time don't reuse an id from the fixture.
    const RealmEmoji emoji{QString::number(world.nextRealmEmojiId++), r.str(QStringLiteral("name")),
                           userIdByEmail(world, r.str(QStringLiteral("author")), r.path(QStringLiteral("author"))),
                           r.boolean(QStringLiteral("deactivated"), false)};
    world.realmEmoji.append(emoji);
  }
}

}  // namespace

// Builds the world section by section; the first error ends it with an exception, and no partial
// world is returned. The order matters: channels and messages name users, and messages and user
// topics name channels. `now` is in Unix seconds and is the one base for the relative ages, so
// they stay consistent with each other.
World loadWorld(const QJsonObject& fixture, qint64 now) {
  World world;
  // "$" stands for the root of the document in error paths.
  const Reader root(fixture, QStringLiteral("$"));
  readRealm(world, Reader(root.object(QStringLiteral("realm")), root.path(QStringLiteral("realm"))));
  readUsers(world, root);
  readStreams(world, root, now);
  // Set before the messages are read, since some of them may come without an id of their own.
  world.nextMessageId = 100;
  readMessages(world, root, now);
  readUserTopics(world, root, now);
  readEmoji(world, root);
  return world;
}
