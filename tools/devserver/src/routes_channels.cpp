// Channels: subscriptions and their properties, channels by id, members, topics,
// channel creation and the user's topic settings.

#include "live_events.h"
#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// Colours handed to new subscriptions, by channel id.
const QStringList kSubscriptionColors = {
    QStringLiteral("#76ce90"), QStringLiteral("#fae589"), QStringLiteral("#a6c7e5"), QStringLiteral("#e79ab5"),
    QStringLiteral("#bfd56f"), QStringLiteral("#f4ae55"), QStringLiteral("#b0a5fd"), QStringLiteral("#addfe5"),
    QStringLiteral("#f5ce6e"), QStringLiteral("#c2726a"), QStringLiteral("#94c849"), QStringLiteral("#bd86e5"),
};

ApiError invalidChannel() { return ApiError::badRequest(QStringLiteral("Invalid channel ID")); }

// Match 0 is the whole path, so index 1 is the first captured group. The route patterns admit
// digits only, and a number too large for 64 bits becomes 0, which then goes through the normal
// channel lookup.
qint64 pathId(const Call& call, size_t index = 1) {
  return QString::fromStdString(call.req.matches[index].str()).toLongLong();
}

// Public channels are open to every user, private ones to their subscribers only. Being an
// administrator makes no difference here.
bool canAccess(const Stream& stream, qint64 userId) {
  return !stream.inviteOnly || stream.subscribers.contains(userId);
}

// Gives the channel or throws, so callers need no null check. A missing channel and a hidden
// private one raise the same error, which keeps the existence of the private one from showing.
const Stream& accessibleStream(const World& world, qint64 streamId, qint64 userId) {
  const Stream* stream = world.stream(streamId);
  if (!stream || !canAccess(*stream, userId)) throw invalidChannel();
  return *stream;
}

// The text is escaped before it is wrapped, so markup in a description shows as text. An empty
// description stays an empty string instead of becoming an empty paragraph.
QString renderedDescription(const QString& description) {
  return description.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(description.toHtmlEscaped());
}

// Returns the first hit of a linear scan, which is the oldest message only because the messages
// are walked in ascending id order. A channel without messages gives null.
QJsonValue firstMessageId(const World& world, qint64 streamId) {
  for (const auto& [id, message] : world.messages) {
    if (message.isStream && message.streamId == streamId) return id;
  }
  return QJsonValue::Null;
}

}  // namespace

// The one description of a channel that lookups, "create" events and subscriptions build on, so a
// key added here shows up in all of them. Properties the state doesn't model have fixed values,
// and whether subscribers see the history follows from the channel being public.
QJsonObject streamPayload(const World& world, const Stream& stream) {
  return QJsonObject{
      {QStringLiteral("stream_id"), stream.id},
      {QStringLiteral("name"), stream.name},
      {QStringLiteral("description"), stream.description},
      {QStringLiteral("rendered_description"), renderedDescription(stream.description)},
      {QStringLiteral("date_created"), stream.dateCreated},
      {QStringLiteral("creator_id"), QJsonValue::Null},
      {QStringLiteral("invite_only"), stream.inviteOnly},
      {QStringLiteral("is_web_public"), false},
      {QStringLiteral("is_archived"), false},
      {QStringLiteral("history_public_to_subscribers"), !stream.inviteOnly},
      {QStringLiteral("first_message_id"), firstMessageId(world, stream.id)},
      {QStringLiteral("message_retention_days"), QJsonValue::Null},
      {QStringLiteral("stream_post_policy"), 1},
      {QStringLiteral("is_announcement_only"), false},
      {QStringLiteral("stream_weekly_traffic"), QJsonValue::Null},
      {QStringLiteral("subscriber_count"), qint64(stream.subscribers.size())},
  };
}

// Builds in layers, and the order matters: the channel's own keys, then defaults, then what the
// user has stored, and last the value derived from the result. A later layer overwrites an earlier
// one.
QJsonObject subscriptionPayload(const World& world, qint64 userId, const Stream& stream, bool withSubscribers) {
  QJsonObject out = streamPayload(world, stream);
  out.remove(QStringLiteral("subscriber_count"));
  out.insert(QStringLiteral("color"), stream.color);
  out.insert(QStringLiteral("is_muted"), false);
  out.insert(QStringLiteral("pin_to_top"), false);
  for (const char* key : {"desktop_notifications", "audible_notifications", "push_notifications",
                          "email_notifications", "wildcard_mentions_notify"}) {
    // Null stays in place until the user has stored a value of their own for the key.
    out.insert(QString::fromLatin1(key), QJsonValue::Null);
  }
  // Looked up with find because the world is const here and a user who never changed a property
  // has no entry, in which case the defaults stand.
  const auto settings = world.subscriptionProperties.find({userId, stream.id});
  if (settings != world.subscriptionProperties.end()) {
    // Stored keys replace the defaults of the same name, so a colour the user picked wins over the
    // channel's colour.
    for (auto it = settings->second.begin(); it != settings->second.end(); ++it) out.insert(it.key(), it.value());
  }
  // Has to follow the merge, since it is computed from the final "is_muted": a stored true gives
  // false here.
  out.insert(QStringLiteral("in_home_view"), !out.value(QStringLiteral("is_muted")).toBool());
  if (withSubscribers) {
    QJsonArray subscribers;
    for (qint64 id : stream.subscribers) subscribers.append(id);
    out.insert(QStringLiteral("subscribers"), subscribers);
  }
  return out;
}

namespace {

// There is no index from user to channels, so this walks all channels and keeps those that list
// the caller as a subscriber.
void listSubscriptions(Call& call) {
  const World& world = call.state.world;
  const bool withSubscribers = call.params.boolean(QStringLiteral("include_subscribers"), false);
  QJsonArray subscriptions;
  for (const auto& [id, stream] : world.streams) {
    if (stream.subscribers.contains(call.user())) {
      subscriptions.append(subscriptionPayload(world, call.user(), stream, withSubscribers));
    }
  }
  call.success(QJsonObject{{QStringLiteral("subscriptions"), subscriptions}});
}

// The users who see the channel, and so its creation and membership changes.
QList<qint64> audience(const World& world, const Stream& stream) {
  // A private channel's audience is its current subscribers, so it is empty for one that was just
  // created. For a public channel it is every active user, subscribed or not.
  if (stream.inviteOnly) return stream.subscribers;
  QList<qint64> out;
  for (const auto& [id, user] : world.users) {
    if (user.isActive) out.append(id);
  }
  return out;
}

// A name of blanks only counts as empty, because channels are stored under their trimmed name. A
// name of exactly the limit's length is accepted.
void checkChannelName(const World& world, const QString& name) {
  if (name.trimmed().isEmpty()) throw ApiError::badRequest(QStringLiteral("Channel name can't be empty."));
  if (name.size() > world.realm.maxStreamNameLength) {
    throw ApiError::badRequest(QStringLiteral("Channel name too long (limit: %1 characters).").arg(world.realm.maxStreamNameLength));
  }
}

// Stores a channel without subscribers and sends no events. It doesn't look for a channel of the
// same name, so callers must have checked that, along with the name itself.
Stream& createStream(State& state, const QString& name, const QString& description, bool inviteOnly) {
  World& world = state.world;
  Stream stream;
  // Takes the highest id in use plus one, relying on the map being ordered by id: with channels 1,
  // 2 and 7 the new one is 8, and gaps are not refilled.
  stream.id = world.streams.empty() ? 1 : world.streams.rbegin()->first + 1;
  stream.recipientId = world.nextRecipientId++;
  stream.name = name.trimmed();
  stream.description = description;
  // The twelve colours repeat by remainder: id 1 takes the second colour, id 12 the first, and id
  // 13 the second again.
  stream.color = kSubscriptionColors.at(int(stream.id % kSubscriptionColors.size()));
  stream.inviteOnly = inviteOnly;
  stream.dateCreated = QDateTime::currentSecsSinceEpoch();
  // The local object is moved from here, so only the stored one may be used afterwards. The id is
  // new, so the insertion can't collide with an existing entry, and the reference stays valid
  // while other channels are added.
  Stream& stored = world.streams.emplace(stream.id, std::move(stream)).first->second;
  return stored;
}

// A private channel is announced to the users about to be subscribed to it.
void announceStream(State& state, const Stream& stream, const QList<qint64>& joining) {
  // Meant to run before subscribe(), so that clients hear of the channel before they get a
  // subscription to it. At that point a new private channel has no subscribers and audience()
  // gives nobody, which is why the joining users are passed in separately.
  const QJsonObject event{{QStringLiteral("type"), QStringLiteral("stream")},
                          {QStringLiteral("op"), QStringLiteral("create")},
                          {QStringLiteral("streams"), QJsonArray{streamPayload(state.world, stream)}}};
  QList<qint64> users = audience(state.world, stream);
  if (stream.inviteOnly) {
    for (qint64 userId : joining) {
      // The check keeps a user who is listed twice from getting the event twice.
      if (!users.contains(userId)) users.append(userId);
    }
  }
  for (qint64 userId : users) state.pushToUser(userId, event);
}

// Subscribes the users who are not subscribed yet and tells everyone concerned; gives them.
QList<qint64> subscribe(State& state, Stream& stream, const QList<qint64>& userIds) {
  // Collects only users who are new to the channel, each once even if the request repeats them. If
  // none remain, the function returns before sending any event.
  QList<qint64> added;
  for (qint64 userId : userIds) {
    if (!stream.subscribers.contains(userId) && !added.contains(userId)) added.append(userId);
  }
  if (added.isEmpty()) return added;
  // Copied before the list grows, because a private channel's peer event goes to those who were
  // already in it.
  const QList<qint64> before = stream.subscribers;
  // Must come before the events are built: each new subscriber's payload carries the full member
  // list, including everyone added in the same call.
  stream.subscribers.append(added);
  for (qint64 userId : added) {
    state.pushToUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("subscription")},
                                         {QStringLiteral("op"), QStringLiteral("add")},
                                         {QStringLiteral("subscriptions"),
                                          QJsonArray{subscriptionPayload(state.world, userId, stream, true)}}});
  }
  QJsonArray addedIds;
  for (qint64 id : added) addedIds.append(id);
  const QJsonObject peerAdd{{QStringLiteral("type"), QStringLiteral("subscription")},
                            {QStringLiteral("op"), QStringLiteral("peer_add")},
                            {QStringLiteral("stream_ids"), QJsonArray{stream.id}},
                            {QStringLiteral("user_ids"), addedIds}};
  // New members are skipped since their own "add" event already lists everyone. For a private
  // channel with members 1 and 2 and a request for 2 and 3, only 3 is added: 3 gets "add" with
  // members 1, 2 and 3, while 1 and 2 get "peer_add" with 3.
  for (qint64 userId : stream.inviteOnly ? before : audience(state.world, stream)) {
    if (!added.contains(userId)) state.pushToUser(userId, peerAdd);
  }
  return added;
}

// Accepts a user id as a number or an email as a string. Any other JSON type leaves the pointer
// null and ends in the same error as an unknown or deactivated user.
qint64 principalId(const World& world, const QJsonValue& principal) {
  const User* user = nullptr;
  if (principal.isDouble()) {
    user = world.user(principal.toInteger());
  } else if (principal.isString()) {
    user = world.userByEmail(principal.toString());
  }
  if (!user || !user->isActive) throw ApiError::badRequest(QStringLiteral("No such user"));
  return user->id;
}

// Joins channels that exist and creates those that don't. All entries are checked in a first pass
// and carried out in a second, so a bad entry late in the list leaves no earlier channel created
// or joined.
void addSubscriptions(Call& call) {
  State& state = call.state;
  World& world = state.world;
  const QJsonValue subscriptions = call.params.json(QStringLiteral("subscriptions"));
  if (!subscriptions.isArray()) throw ApiError::badRequest(QStringLiteral("subscriptions is not a list"));
  // The caller is only the default. A given list replaces it entirely, so a caller who subscribes
  // others is not subscribed unless listed too.
  QList<qint64> principals{call.user()};
  if (const auto given = call.params.optJson(QStringLiteral("principals"))) {
    if (!given->isArray()) throw ApiError::badRequest(QStringLiteral("principals is not a list"));
    principals.clear();
    for (const QJsonValue& principal : given->toArray()) principals.append(principalId(world, principal));
  }
  const bool inviteOnly = call.params.boolean(QStringLiteral("invite_only"), false);

  // Checked before anything changes.
  QList<std::pair<QString, QString>> requested;
  for (qsizetype i = 0; i < subscriptions.toArray().size(); ++i) {
    const QJsonValue entry = subscriptions.toArray().at(i);
    if (!entry.isObject() || !entry.toObject().value(QStringLiteral("name")).isString()) {
      throw ApiError::badRequest(QStringLiteral("subscriptions[%1][\"name\"] is not a string").arg(i));
    }
    const QString name = entry.toObject().value(QStringLiteral("name")).toString();
    checkChannelName(world, name);
    const Stream* existing = world.streamByName(name.trimmed());
    // One channel the caller can't see refuses the whole request, and keeps a private channel from
    // being joined by its name.
    if (existing && !canAccess(*existing, call.user())) {
      throw ApiError::badRequest(QStringLiteral("Unable to access channel (%1).").arg(name));
    }
    // A missing description becomes an empty string. It is used only if the channel gets created;
    // an existing channel keeps its own.
    requested.append({name.trimmed(), entry.toObject().value(QStringLiteral("description")).toString()});
  }

  QJsonObject subscribed;
  QJsonObject alreadySubscribed;
  for (const auto& [name, description] : requested) {
    // Looked up again rather than remembered from the first pass, since an earlier entry may have
    // created it. If a new name is listed twice, the first entry creates and subscribes, and the
    // second finds the channel and reports it as already subscribed.
    const Stream* found = world.streamByName(name);
    // The lookup gives a const pointer, so the channel is fetched once more by id to get one that
    // can be changed.
    Stream* stream = found ? &world.streams.at(found->id) : nullptr;
    if (!stream) {
      stream = &createStream(state, name, description, inviteOnly);
      announceStream(state, *stream, principals);
    }
    const QList<qint64> added = subscribe(state, *stream, principals);
    for (qint64 userId : principals) {
      QJsonObject& target = added.contains(userId) ? subscribed : alreadySubscribed;
      // A user without an entry yet yields an empty array. The array is a copy, so it is written
      // back after the name is added.
      QJsonArray names = target.value(QString::number(userId)).toArray();
      names.append(stream->name);
      target.insert(QString::number(userId), names);
    }
  }
  call.success(QJsonObject{{QStringLiteral("subscribed"), subscribed},
                           {QStringLiteral("already_subscribed"), alreadySubscribed}});
}

// Both flag kinds take only true or false in a change. The optional ones are those that
// subscriptionPayload() shows as null while the user has stored nothing.
enum class ValueKind { flag, optionalFlag, color };

// Serves as the list of properties a client may change; an empty result makes the caller answer
// 400. A new property needs an entry here and a default in subscriptionPayload().
std::optional<ValueKind> propertyKind(const QString& property) {
  if (property == QLatin1String("color")) return ValueKind::color;
  if (property == QLatin1String("is_muted") || property == QLatin1String("in_home_view") ||
      property == QLatin1String("pin_to_top")) {
    return ValueKind::flag;
  }
  for (const char* name : {"desktop_notifications", "audible_notifications", "push_notifications",
                           "email_notifications", "wildcard_mentions_notify"}) {
    if (property == QLatin1String(name)) return ValueKind::optionalFlag;
  }
  return std::nullopt;
}

// Checks every entry first and collects the changes, then applies them in request order. An error
// in the last entry therefore leaves the earlier ones unapplied, and if a property occurs twice
// the later value stands.
void updateSubscriptionProperties(Call& call) {
  State& state = call.state;
  World& world = state.world;
  const QJsonValue data = call.params.json(QStringLiteral("subscription_data"));
  if (!data.isArray()) throw ApiError::badRequest(QStringLiteral("subscription_data is not a list"));

  struct Change {
    qint64 streamId;
    QString property;
    QJsonValue value;
  };
  QList<Change> changes;
  // Static, so the pattern is compiled once. It wants all six digits: "#76ce90" passes, "#7ce"
  // does not.
  static const QRegularExpression hexColor(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  for (qsizetype i = 0; i < data.toArray().size(); ++i) {
    // An entry that isn't an object turns into an empty one, whose missing keys the next check
    // rejects.
    const QJsonObject entry = data.toArray().at(i).toObject();
    const QJsonValue streamId = entry.value(QStringLiteral("stream_id"));
    const QJsonValue property = entry.value(QStringLiteral("property"));
    const QJsonValue value = entry.value(QStringLiteral("value"));
    // Only an absent value is refused here. An explicit null gets past this point and fails the
    // type check below with the property's name in the message.
    if (!streamId.isDouble() || !property.isString() || value.isUndefined()) {
      throw ApiError::badRequest(QStringLiteral("subscription_data[%1] is not a property change").arg(i));
    }
    const auto kind = propertyKind(property.toString());
    if (!kind) throw ApiError::badRequest(QStringLiteral("Unknown subscription property: %1").arg(property.toString()));
    const bool valid = *kind == ValueKind::color ? value.isString() && hexColor.match(value.toString()).hasMatch()
                                                 : value.isBool();
    if (!valid) throw ApiError::badRequest(QStringLiteral("Invalid value for %1").arg(property.toString()));
    const Stream* stream = world.stream(streamId.toInteger());
    if (!stream || !canAccess(*stream, call.user())) throw invalidChannel();
    if (!stream->subscribers.contains(call.user())) {
      throw ApiError::badRequest(QStringLiteral("Not subscribed to channel ID %1").arg(stream->id));
    }
    changes.append({stream->id, property.toString(), value});
  }

  for (const Change& change : changes) {
    // Creates the user's entry for this channel on the first change. The key is user and channel
    // together, so one user's settings don't affect another's.
    QJsonObject& settings = world.subscriptionProperties[{call.user(), change.streamId}];
    // "in_home_view" is the inverse of "is_muted"; both events go out for either.
    const bool isMuting = change.property == QLatin1String("is_muted") || change.property == QLatin1String("in_home_view");
    QList<std::pair<QString, QJsonValue>> events;
    if (isMuting) {
      // Only "is_muted" is stored, whichever name was sent, so the two can't disagree. Setting
      // "in_home_view" to false gives muted true, stores "is_muted" true, and sends "in_home_view"
      // false followed by "is_muted" true.
      const bool muted = change.property == QLatin1String("is_muted") ? change.value.toBool() : !change.value.toBool();
      settings.insert(QStringLiteral("is_muted"), muted);
      events = {{QStringLiteral("in_home_view"), !muted}, {QStringLiteral("is_muted"), muted}};
    } else {
      settings.insert(change.property, change.value);
      events = {{change.property, change.value}};
    }
    for (const auto& [property, value] : events) sendSubscriptionUpdate(state, call.user(), change.streamId, property, value);
  }
  call.success();
}

void getStream(Call& call) {
  const World& world = call.state.world;
  const Stream& stream = accessibleStream(world, pathId(call), call.user());
  call.success(QJsonObject{{QStringLiteral("stream"), streamPayload(world, stream)}});
}

// PATCH "/streams/{id}": a new name or description, told to everyone who can see the channel.
void updateStream(Call& call) {
  World& world = call.state.world;
  const User* user = world.user(call.user());
  const Stream& shown = accessibleStream(world, pathId(call), call.user());
  // Comes after the access check, so a channel the caller can't see answers with the
  // invalid-channel error for administrators and others alike.
  if (!user || !user->isAdmin()) throw ApiError::badRequest(QStringLiteral("Must be an organization or channel administrator"));
  // The access check gives a const reference; this fetches the same channel for writing, and its
  // id is known to exist.
  Stream& stream = world.streams.at(shown.id);
  // The event's "name" is the name before the change, with the new value in "value". If "a" is
  // renamed to "b" and described in one call, the first event is named "a" and the second "b",
  // because the rename has already happened by then.
  const auto announce = [&](const QString& property, const QJsonValue& value, const QString& oldName) {
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("stream")}, {QStringLiteral("op"), QStringLiteral("update")},
                            {QStringLiteral("stream_id"), stream.id},     {QStringLiteral("name"), oldName},
                            {QStringLiteral("property"), property},      {QStringLiteral("value"), value}};
    for (qint64 userId : audience(world, stream)) call.state.pushToUser(userId, event);
  };
  if (const auto name = call.params.optStr(QStringLiteral("new_name"))) {
    checkChannelName(world, *name);
    const Stream* other = world.streamByName(name->trimmed());
    // Finding the channel itself is no conflict, so sending its present name again is accepted.
    if (other && other->id != stream.id) {
      throw ApiError::badRequest(QStringLiteral("Channel name '%1' is already taken.").arg(name->trimmed()));
    }
    // Saved before the assignment, since the event still has to carry it.
    const QString oldName = stream.name;
    stream.name = name->trimmed();
    announce(QStringLiteral("name"), stream.name, oldName);
  }
  if (const auto description = call.params.optStr(QStringLiteral("description"))) {
    stream.description = *description;
    announce(QStringLiteral("description"), stream.description, stream.name);
  }
  call.success();
}

void getStreamId(Call& call) {
  const World& world = call.state.world;
  const Stream* stream = world.streamByName(call.params.str(QStringLiteral("stream")).trimmed());
  // As with ids, a hidden private channel is reported just like a name that doesn't exist.
  if (!stream || !canAccess(*stream, call.user())) {
    throw ApiError::badRequest(QStringLiteral("Invalid channel name '%1'").arg(call.params.str(QStringLiteral("stream"))));
  }
  call.success(QJsonObject{{QStringLiteral("stream_id"), stream->id}});
}

void getStreamMembers(Call& call) {
  const Stream& stream = accessibleStream(call.state.world, pathId(call), call.user());
  QJsonArray subscribers;
  for (qint64 id : stream.subscribers) subscribers.append(id);
  call.success(QJsonObject{{QStringLiteral("subscribers"), subscribers}});
}

// Topics, newest first; names that differ only in letter case are one topic,
// named as in its newest message.
void getTopics(Call& call) {
  const World& world = call.state.world;
  const Stream& stream = accessibleStream(world, pathId(call), call.user());
  QMap<QString, std::pair<qint64, QString>> newest;
  for (const auto& [id, message] : world.messages) {
    if (!message.isStream || message.streamId != stream.id) continue;
    // Inserting replaces the entry under the lower-cased key, so the last message seen decides
    // both id and spelling. This relies on ascending ids: message 5 in "Lunch" and 9 in "lunch"
    // leave one topic, "lunch" with id 9.
    newest.insert(message.topic.toLower(), {id, message.topic});
  }
  QList<std::pair<qint64, QString>> topics = newest.values();
  // The map gives its values in order of the lower-cased names, so they have to be sorted by
  // newest message id.
  std::sort(topics.begin(), topics.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QJsonArray out;
  for (const auto& [maxId, name] : topics) {
    out.append(QJsonObject{{QStringLiteral("max_id"), maxId}, {QStringLiteral("name"), name}});
  }
  call.success(QJsonObject{{QStringLiteral("topics"), out}});
}

// The server's notices about a new channel, sent by a bot of the organization:
// one in the channel itself ("channel events"), and for a public channel with
// `announce` one in "general" ("new channels").
void postCreationNotices(Call& call, const Stream& stream, bool announce) {
  State& state = call.state;
  World& world = state.world;
  // The first active bot becomes the sender; without one the notices come from the caller.
  qint64 senderId = call.user();
  for (const auto& [id, user] : world.users) {
    if (user.isBot && user.isActive) {
      senderId = id;
      break;
    }
  }
  const User* creator = world.user(call.user());
  const QString mention = QStringLiteral("<span class=\"user-mention silent\" data-user-id=\"%1\">%2</span>")
                              .arg(call.user())
                              .arg(creator ? creator->fullName.toHtmlEscaped() : QString());
  // Both values go into one arg() call, which fills them in a single pass, so a "%1" inside the
  // creator's name is not taken for a placeholder. The paragraph stays open here and is closed by
  // whichever branch follows.
  QString notice = QStringLiteral("<p><strong>%1</strong> channel created by %2.")
                       .arg(stream.inviteOnly ? QStringLiteral("Private") : QStringLiteral("Public"), mention);
  if (!stream.description.isEmpty()) {
    notice += QStringLiteral(" <strong>Description:</strong></p>\n<blockquote>\n<p>%1</p>\n</blockquote>")
                  .arg(stream.description.toHtmlEscaped());
  } else {
    notice += QStringLiteral("</p>");
  }
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  MessageTarget here{true, stream.id, QStringLiteral("channel events"), {}};
  call.state.deliverMessage(world.addMessage(senderId, here, notice, now), call.baseUrl());

  const Stream* general = world.streamByName(QStringLiteral("general"));
  // The second notice needs a public channel and an existing "general" that isn't the new channel
  // itself, which would otherwise announce itself.
  if (!announce || stream.inviteOnly || !general || general->id == stream.id) return;
  // The id fills both "%1" places first. The encoded name and the label must then share one arg()
  // call: "a/b" encodes to "a%2Fb", and a separate later call would take its "%2" for a
  // placeholder.
  const QString link = QStringLiteral("<a class=\"stream\" data-stream-id=\"%1\" href=\"/#narrow/channel/%1-%2\">#%3</a>")
                           .arg(stream.id)
                           .arg(QString::fromUtf8(QUrl::toPercentEncoding(stream.name)), stream.name.toHtmlEscaped());
  MessageTarget there{true, general->id, QStringLiteral("new channels"), {}};
  call.state.deliverMessage(
      world.addMessage(senderId, there, QStringLiteral("<p>%1 created a new channel %2.</p>").arg(mention, link), now),
      call.baseUrl());
}

// Every check comes before createStream(), so a refused request leaves no channel behind. Then the
// order is fixed: create, announce, subscribe, and post the notices once the channel has its
// members.
void createChannel(Call& call) {
  State& state = call.state;
  World& world = state.world;
  // The endpoint came with feature level 417; older servers create channels by subscribing.
  if (world.realm.featureLevel < 417) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  const QString name = call.params.str(QStringLiteral("name"));
  const QJsonValue subscribers = call.params.json(QStringLiteral("subscribers"));
  const QString description = call.params.optStr(QStringLiteral("description")).value_or(QString());
  const bool inviteOnly = call.params.boolean(QStringLiteral("invite_only"), false);
  if (!subscribers.isArray()) throw ApiError::badRequest(QStringLiteral("subscribers is not a list"));
  checkChannelName(world, name);
  // Compared by the trimmed name, as that is what createStream() will store. Unlike subscribing by
  // name, an existing channel is an error here.
  if (world.streamByName(name.trimmed())) {
    throw ApiError(400, QStringLiteral("CHANNEL_ALREADY_EXISTS"), QStringLiteral("Channel '%1' already exists").arg(name.trimmed()),
                   QJsonObject{{QStringLiteral("channel_name"), name.trimmed()}});
  }
  // Only the listed users are subscribed; the caller is not added, so a private channel created
  // without them in the list is out of their own reach.
  QList<qint64> userIds;
  for (const QJsonValue& id : subscribers.toArray()) {
    // principalId() would take an email too, so strings are turned away first to keep this
    // endpoint to numeric ids.
    if (!id.isDouble()) throw ApiError::badRequest(QStringLiteral("subscribers is not a list of user IDs"));
    userIds.append(principalId(world, id));
  }
  const bool announce = call.params.boolean(QStringLiteral("announce"), false);
  if (description.size() > world.realm.maxStreamDescriptionLength) {
    throw ApiError::badRequest(QStringLiteral("Channel description too long (limit: %1 characters).")
                                   .arg(world.realm.maxStreamDescriptionLength));
  }
  Stream& stream = createStream(state, name, description, inviteOnly);
  announceStream(state, stream, userIds);
  subscribe(state, stream, userIds);
  postCreationNotices(call, stream, announce);
  call.success(QJsonObject{{QStringLiteral("id"), stream.id}});
}

// Checks the request and compares it with the stored policy, then leaves the change itself to
// sendUserTopic(). Policies run from 0 to 3, which also makes the later narrowing to int lossless.
void setUserTopic(Call& call) {
  State& state = call.state;
  World& world = state.world;
  const qint64 streamId = call.params.integer(QStringLiteral("stream_id"));
  const QString topic = call.params.str(QStringLiteral("topic"));
  const qint64 policy = call.params.integer(QStringLiteral("visibility_policy"));
  if (policy < 0 || policy > 3) throw ApiError::badRequest(QStringLiteral("Invalid visibility_policy"));
  const Stream& stream = accessibleStream(world, streamId, call.user());
  if (topic.size() > world.realm.maxTopicLength) {
    throw ApiError::badRequest(QStringLiteral("Topic too long (limit: %1 characters)").arg(world.realm.maxTopicLength));
  }

  // Letter case is ignored, as in getTopics(), so a policy set for "Lunch" is found again under
  // "lunch".
  const auto it = std::find_if(world.userTopics.begin(), world.userTopics.end(), [&](const UserTopic& entry) {
    return entry.userId == call.user() && entry.streamId == stream.id &&
           entry.topicName.compare(topic, Qt::CaseInsensitive) == 0;
  });
  // No entry counts as policy 0. Setting 0 on a topic without an entry, or repeating the present
  // policy, therefore sends nothing and still succeeds.
  const int current = it == world.userTopics.end() ? 0 : it->visibilityPolicy;
  if (current != policy) sendUserTopic(state, call.user(), stream.id, topic, int(policy));
  call.success();
}

}  // namespace

// All of these use api(), since the handlers depend on call.user(). Each pattern with an id has
// exactly one group, the one pathId() reads by default; another group placed before it would shift
// the index.
void registerChannelRoutes(Router& router) {
  router.api(Method::Get, "/users/me/subscriptions", listSubscriptions);
  router.api(Method::Post, "/users/me/subscriptions", addSubscriptions);
  router.api(Method::Post, "/users/me/subscriptions/properties", updateSubscriptionProperties);
  router.api(Method::Get, "/streams/(\\d+)", getStream);
  router.api(Method::Patch, "/streams/(\\d+)", updateStream);
  router.api(Method::Get, "/streams/(\\d+)/members", getStreamMembers);
  router.api(Method::Get, "/get_stream_id", getStreamId);
  router.api(Method::Get, "/users/me/(\\d+)/topics", getTopics);
  router.api(Method::Post, "/channels/create", createChannel);
  router.api(Method::Post, "/user_topics", setUserTopic);
}
