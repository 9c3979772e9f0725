/*
 * Holds the server's data in memory and turns changes to it into events for the clients' queues.
 * addMessage validates and stores a message with a flag list for each recipient; deliverMessage
 * walks those lists and offers an event to each recipient's queues. push only fills a queue, and
 * its callers notify `changed` once after a batch to wake waiting threads. The code takes no lock
 * itself, so callers must serialise access.
 */
#include "state.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

QString ServerOptions::origin() const {
  const QString scheme = tls() ? QStringLiteral("https") : QStringLiteral("http");
  // A colon marks an IPv6 address, which needs brackets to keep its colons apart from the port's:
  // "::1" is shown as "[::1]".
  const QString shownHost = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
  return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

QString absoluteUrl(const QString& origin, const QString& path) {
  // Only paths with a leading slash get the origin; a full URL or an empty string comes back
  // unchanged.
  if (path.startsWith(QLatin1Char('/'))) return origin + path;
  return path;
}

// The pointer refers to the entry inside users, so it must not be kept across State::reset(),
// which replaces the whole world.
const User* World::user(qint64 id) const {
  const auto it = users.find(id);
  return it == users.end() ? nullptr : &it->second;
}

const User* World::userByEmail(const QString& email) const {
  for (const auto& [id, user] : users) {
    if (user.email.compare(email, Qt::CaseInsensitive) == 0) return &user;
  }
  return nullptr;
}

const Stream* World::stream(qint64 id) const {
  const auto it = streams.find(id);
  return it == streams.end() ? nullptr : &it->second;
}

const Stream* World::streamByName(const QString& name) const {
  for (const auto& [id, stream] : streams) {
    if (stream.name.compare(name, Qt::CaseInsensitive) == 0) return &stream;
  }
  return nullptr;
}

// The list itself is the key, so order and repeats count: {4, 7} and {7, 4} would get two ids.
// addMessage therefore passes participants sorted and without duplicates. A new group takes the
// next id, a known one keeps its own.
qint64 World::directRecipientId(const QList<qint64>& participants) {
  const auto it = directRecipients.find(participants);
  if (it != directRecipients.end()) return it->second;
  const qint64 id = nextRecipientId++;
  directRecipients.emplace(participants, id);
  return id;
}

namespace {

// Users named by mention spans; "*" stands for a wildcard mention. Silent mentions notify nobody.
struct Mentions {
  QSet<qint64> users;
  bool wildcard = false;
};

Mentions findMentions(const QString& html) {
  // The class must start with "user-mention" and come before data-user-id; [^>]* keeps the match
  // within one tag. An id of "7" lands in users, "*" sets wildcard.
  static const QRegularExpression span(
      QString::fromUtf8(R"re(<span class="(user-mention[^"]*)"[^>]*\bdata-user-id="(\d+|\*)")re"));
  Mentions mentions;
  auto it = span.globalMatch(html);
  while (it.hasNext()) {
    const auto match = it.next();
    // Splitting at blanks compares whole class words, so "user-mention silent" is skipped.
    if (match.captured(1).split(QLatin1Char(' ')).contains(QStringLiteral("silent"))) continue;
    if (match.captured(2) == QLatin1String("*")) {
      mentions.wildcard = true;
    } else {
      mentions.users.insert(match.captured(2).toLongLong());
    }
  }
  return mentions;
}

}  // namespace

// All checks throw std::invalid_argument before anything in the world changes, so a refused
// message uses up no message or recipient id. The returned reference is to the stored message.
Message& World::addMessage(qint64 senderId, const MessageTarget& target, const QString& content,
                           qint64 timestamp, std::optional<qint64> id) {
  if (!user(senderId)) throw std::invalid_argument("unknown sender " + std::to_string(senderId));
  Message message;
  message.id = id.value_or(nextMessageId);
  if (messages.count(message.id)) throw std::invalid_argument("message id " + std::to_string(message.id) + " is taken");
  message.senderId = senderId;
  message.timestamp = timestamp;
  message.content = content;
  message.isStream = target.isStream;
  QList<qint64> recipients;
  if (target.isStream) {
    const Stream* s = stream(target.streamId);
    if (!s) throw std::invalid_argument("unknown stream " + std::to_string(target.streamId));
    if (target.topic.isEmpty()) throw std::invalid_argument("a channel message needs a topic");
    message.streamId = s->id;
    message.recipientId = s->recipientId;
    message.topic = target.topic;
    // A copy, so adding the sender below does not subscribe them to the stream.
    recipients = s->subscribers;
    if (!recipients.contains(senderId)) recipients.append(senderId);  // senders always keep their own message
  } else {
    if (target.userIds.isEmpty()) throw std::invalid_argument("a direct message needs recipients");
    QList<qint64> participants = target.userIds;
    participants.append(senderId);
    // std::unique only drops neighbouring repeats, so sorting comes first. Recipients {9, 4, 9}
    // from sender 7 become {4, 7, 9}; a message to oneself leaves a single participant.
    std::sort(participants.begin(), participants.end());
    participants.erase(std::unique(participants.begin(), participants.end()), participants.end());
    for (qint64 p : participants) {
      if (!user(p)) throw std::invalid_argument("unknown recipient " + std::to_string(p));
    }
    message.participants = participants;
    message.recipientId = directRecipientId(participants);
    recipients = participants;
  }
  const Mentions mentions = findMentions(content);
  // The keys of message.flags double as the list of recipients for deliverMessage, so even a user
  // without flags needs an entry. A mentioned user outside this list gets nothing.
  for (qint64 userId : recipients) {
    QStringList flags;
    if (userId == senderId) flags << QStringLiteral("read");
    if (mentions.users.contains(userId)) flags << QStringLiteral("mentioned");
    if (mentions.wildcard) flags << QStringLiteral("wildcard_mentioned");
    message.flags[userId] = flags;
  }
  // Explicit ids may run ahead or fall behind: with 10 as the next id, storing 50 moves it to 51,
  // while storing 3 leaves it at 10.
  nextMessageId = std::max(nextMessageId, message.id + 1);
  return messages.emplace(message.id, std::move(message)).first->second;
}

QJsonObject userPayload(const User& user, const QString& origin) {
  return QJsonObject{
      {QStringLiteral("user_id"), user.id},
      {QStringLiteral("email"), user.email},
      {QStringLiteral("delivery_email"), user.email},
      {QStringLiteral("full_name"), user.fullName},
      {QStringLiteral("avatar_url"), absoluteUrl(origin, user.avatarPath)},
      {QStringLiteral("avatar_version"), 1},
      {QStringLiteral("role"), user.role},
      {QStringLiteral("is_owner"), user.isOwner()},
      {QStringLiteral("is_admin"), user.isAdmin()},
      {QStringLiteral("is_guest"), user.isGuest()},
      {QStringLiteral("is_bot"), user.isBot},
      {QStringLiteral("bot_type"), user.isBot ? QJsonValue(1) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("is_active"), user.isActive},
      {QStringLiteral("timezone"), user.timezone},
      {QStringLiteral("date_joined"), user.dateJoined},
      {QStringLiteral("profile_data"), user.profileData},
  };
}

// Leaves out the flags, because they differ by user. A sender missing from users yields empty
// names and a null avatar instead of an error.
QJsonObject messagePayload(const World& world, const Message& message, const QString& origin) {
  const User* sender = world.user(message.senderId);
  QJsonObject out{
      {QStringLiteral("id"), message.id},
      {QStringLiteral("sender_id"), message.senderId},
      {QStringLiteral("sender_full_name"), sender ? sender->fullName : QString()},
      {QStringLiteral("sender_email"), sender ? sender->email : QString()},
      {QStringLiteral("sender_realm_str"), world.realm.stringId},
      {QStringLiteral("avatar_url"), sender ? absoluteUrl(origin, sender->avatarPath) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("client"), QStringLiteral("website")},
      {QStringLiteral("content"), message.content},
      {QStringLiteral("content_type"), QStringLiteral("text/html")},
      {QStringLiteral("is_me_message"), message.isMeMessage},
      {QStringLiteral("reactions"), message.reactions},
      {QStringLiteral("recipient_id"), message.recipientId},
      {QStringLiteral("subject"), message.topic},
      {QStringLiteral("topic_links"), QJsonArray()},
      {QStringLiteral("submessages"), QJsonArray()},
      {QStringLiteral("timestamp"), message.timestamp},
      {QStringLiteral("type"), message.isStream ? QStringLiteral("stream") : QStringLiteral("private")},
  };
  if (message.lastEditTimestamp) out.insert(QStringLiteral("last_edit_timestamp"), *message.lastEditTimestamp);
  if (message.isStream) {
    const Stream* stream = world.stream(message.streamId);
    out.insert(QStringLiteral("stream_id"), message.streamId);
    out.insert(QStringLiteral("display_recipient"), stream ? stream->name : QString());
  } else {
    QJsonArray recipients;
    for (qint64 id : message.participants) {
      const User* u = world.user(id);
      if (!u) continue;
      recipients.append(QJsonObject{{QStringLiteral("id"), u->id},
                                    {QStringLiteral("email"), u->email},
                                    {QStringLiteral("full_name"), u->fullName},
                                    {QStringLiteral("is_mirror_dummy"), false}});
    }
    out.insert(QStringLiteral("display_recipient"), recipients);
  }
  return out;
}

void State::reset() {
  // The new world has to come first, as the feature level and the placeholder replacement below
  // modify what it contains. fixture, featureLevel and otherOrigin are kept, so each reset starts
  // from the same settings.
  world = loadWorld(fixture, QDateTime::currentSecsSinceEpoch());
  if (featureLevel) {
    world.realm.featureLevel = *featureLevel;
    // The first upper bound that fits wins: level 200 is above 185 but not above 236 and reports
    // "8.4"; anything over 420 reports "12.0".
    world.realm.zulipVersion = *featureLevel <= 185   ? QStringLiteral("7.5")
                               : *featureLevel <= 236 ? QStringLiteral("8.4")
                               : *featureLevel <= 279 ? QStringLiteral("9.4")
                               : *featureLevel <= 377 ? QStringLiteral("10.4")
                               : *featureLevel <= 420 ? QStringLiteral("11.2")
                                                      : QStringLiteral("12.0");
    world.realm.zulipMergeBase = world.realm.zulipVersion;
  }
  seedDemoUploads(world);
  if (!otherOrigin.isEmpty()) {
    for (auto& [id, message] : world.messages) message.content.replace(QStringLiteral("{{other_origin}}"), otherOrigin);
  }
  removeAllQueues();
  faults = {};
  pathDelays.clear();
  pathHolds.clear();
  updateStalls = 0;
  uploadFaults = {};
  requests = {};
  meetReports = {};
}

EventQueue& State::registerQueue(qint64 userId, std::optional<QSet<QString>> eventTypes) {
  EventQueue queue;
  queue.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  queue.userId = userId;
  queue.eventTypes = std::move(eventTypes);
  // Counts idle time from registration; with a default time point collectIdleQueues could remove
  // the queue before its first poll.
  queue.lastActivity = std::chrono::steady_clock::now();
  return queues.emplace(queue.id, std::move(queue)).first->second;
}

bool State::removeQueue(const QString& id) {
  const bool removed = queues.erase(id) > 0;
  if (removed) changed.notify_all();
  return removed;
}

void State::removeAllQueues() {
  queues.clear();
  changed.notify_all();
}

void State::collectIdleQueues(std::chrono::steady_clock::duration idleTimeout) {
  const auto now = std::chrono::steady_clock::now();
  bool removed = false;
  for (auto it = queues.begin(); it != queues.end();) {
    // A queue with a poll in progress is kept however old its last activity is. erase() returns
    // the next iterator, so the loop advances itself only when nothing was removed.
    if (it->second.activePolls == 0 && now - it->second.lastActivity > idleTimeout) {
      it = queues.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) changed.notify_all();
}

// Takes the event by value because each queue needs its own copy with its own id. Returns 1 if the
// event was queued and 0 if the queue does not accept its type.
int State::push(EventQueue& queue, QJsonObject event) {
  if (!queue.accepts(event.value(QStringLiteral("type")).toString())) return 0;
  if (queue.simplifiedPresence && event.value(QStringLiteral("type")).toString() == QLatin1String("presence") &&
      !event.contains(QStringLiteral("presences"))) {
    // {"presences": {"ID": {"active_timestamp", "idle_timestamp"}}} instead of the legacy keys.
    const QJsonObject website = event.value(QStringLiteral("presence")).toObject().value(QStringLiteral("website")).toObject();
    // A website status "active" at 1000 gives both timestamps 1000; any other status gives
    // active_timestamp 700 and idle_timestamp 1000.
    const qint64 at = website.value(QStringLiteral("timestamp")).toInteger();
    const bool active = website.value(QStringLiteral("status")).toString() == QLatin1String("active");
    const QString userId = QString::number(event.value(QStringLiteral("user_id")).toInteger());
    event = QJsonObject{{QStringLiteral("type"), QStringLiteral("presence")},
                        {QStringLiteral("presences"),
                         QJsonObject{{userId, QJsonObject{{QStringLiteral("active_timestamp"), active ? at : at - 300},
                                                          {QStringLiteral("idle_timestamp"), at}}}}}};
  }
  // Ids rise by one for each queue separately, and only for stored events, so a refused type
  // leaves no gap.
  event.insert(QStringLiteral("id"), ++queue.lastEventId);
  queue.events.push_back(std::move(event));
  return 1;
}

int State::pushToUser(qint64 userId, const QJsonObject& event) {
  int count = 0;
  for (auto& [id, queue] : queues) {
    if (queue.userId == userId) count += push(queue, event);
  }
  if (count) changed.notify_all();
  return count;
}

int State::pushToAll(const QJsonObject& event) {
  int count = 0;
  for (auto& [id, queue] : queues) count += push(queue, event);
  if (count) changed.notify_all();
  return count;
}

void State::deliverMessage(const Message& message, const QString& origin,
                           const std::optional<std::pair<QString, QString>>& echo) {
  // Built once, as the payload is the same for every recipient.
  const QJsonObject payload = messagePayload(world, message, origin);
  int count = 0;
  for (const auto& [userId, flags] : message.flags) {
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("message")},
                            {QStringLiteral("message"), payload},
                            {QStringLiteral("flags"), QJsonArray::fromStringList(flags)}};
    for (auto& [id, queue] : queues) {
      if (queue.userId != userId) continue;
      // echo pairs a queue id with the client's local id. Only the sender's queue with that id
      // gets local_message_id; the sender's other queues get the plain event.
      if (echo && userId == message.senderId && id == echo->first) {
        QJsonObject echoed = event;
        echoed.insert(QStringLiteral("local_message_id"), echo->second);
        count += push(queue, std::move(echoed));
      } else {
        count += push(queue, event);
      }
    }
  }
  if (count) changed.notify_all();
}

void State::recordRequest(QJsonObject entry) {
  static constexpr int kMaxEntries = 5000;
  // Drops the oldest entry at the limit, so the 5001st request leaves 5000 entries.
  if (requests.size() >= kMaxEntries) requests.removeFirst();
  requests.append(std::move(entry));
}
