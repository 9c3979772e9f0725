// The event queue: registration, the long-poll of "/events" and deletion.

#include "live_events.h"
#include "router.h"
#include "state.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves events by long polling over the queues in state.queues. Registration creates a queue and
// answers with a snapshot of the state and the event id to continue from; polls then return queued
// events and drop those the client acknowledges. A waiting poll sleeps on state.changed and gives
// up call.lock meanwhile, so other requests can alter or remove its queue, and it looks the queue
// up again after each wake. Registration and polling apply the faults set by tests first, and
// later clear out idle queues.
ApiError badQueue(const QString& id) {
  return ApiError(400, QStringLiteral("BAD_EVENT_QUEUE_ID"), QStringLiteral("Bad event queue ID: %1").arg(id),
                  QJsonObject{{QStringLiteral("queue_id"), id}});
}

// An unknown queue gives BAD_EVENT_QUEUE_ID, while another user's queue gives a plain bad request.
// The returned reference holds only while the queue exists, so it must not be used after a wait.
EventQueue& ownQueue(Call& call, const QString& id) {
  const auto it = call.state.queues.find(id);
  if (it == call.state.queues.end()) throw badQueue(id);
  if (it->second.userId != call.user()) {
    throw ApiError::badRequest(QStringLiteral("You are not authorized to get events from this queue"));
  }
  return it->second;
}

// The user's unread messages as the chat server describes them at registration.
QJsonObject unreadMessages(const State& state, qint64 userId) {
  std::map<qint64, QJsonArray> direct;                     // other user → ids
  std::map<std::pair<qint64, QString>, QJsonArray> topics;  // (channel, topic) → ids
  std::map<QString, QJsonArray> groups;                     // "1,2,3" → ids
  QJsonArray mentions;
  int count = 0;
  for (const auto& [id, message] : state.world.messages) {
    const auto flags = message.flags.find(userId);
    // A message without a flags entry for this user does not count as theirs; an entry that lacks
    // "read" makes it unread.
    if (flags == message.flags.end() || flags->second.contains(QStringLiteral("read"))) continue;
    ++count;
    // A mention is listed in addition to its conversation: the id goes into mentions and also into
    // one of the three groupings below.
    if (flags->second.contains(QStringLiteral("mentioned")) || flags->second.contains(QStringLiteral("wildcard_mentioned"))) {
      mentions.append(id);
    }
    if (message.isStream) {
      topics[{message.streamId, message.topic}].append(id);
    } else if (message.participants.size() <= 2) {
      // Starting from the user's own id covers messages to oneself. For user 5, participants 5 and
      // 9 give 9, while 5 alone gives 5.
      qint64 other = userId;
      for (qint64 participant : message.participants) {
        if (participant != userId) other = participant;
      }
      direct[other].append(id);
    } else {
      QStringList ids;
      // The key names all participants, the user included, in the order they are stored, so
      // messages group together only if that order is the same.
      for (qint64 participant : message.participants) ids.append(QString::number(participant));
      groups[ids.join(QLatin1Char(','))].append(id);
    }
  }
  QJsonArray pms, streams, huddles;
  for (const auto& [other, ids] : direct) {
    pms.append(QJsonObject{{QStringLiteral("other_user_id"), other},
                           {QStringLiteral("sender_id"), other},
                           {QStringLiteral("unread_message_ids"), ids}});
  }
  for (const auto& [key, ids] : topics) {
    streams.append(QJsonObject{{QStringLiteral("stream_id"), key.first},
                               {QStringLiteral("topic"), key.second},
                               {QStringLiteral("unread_message_ids"), ids}});
  }
  for (const auto& [users, ids] : groups) {
    huddles.append(QJsonObject{{QStringLiteral("user_ids_string"), users}, {QStringLiteral("unread_message_ids"), ids}});
  }
  return QJsonObject{{QStringLiteral("count"), count},         {QStringLiteral("pms"), pms},
                     {QStringLiteral("streams"), streams},     {QStringLiteral("huddles"), huddles},
                     {QStringLiteral("mentions"), mentions},   {QStringLiteral("old_unreads_missing"), false}};
}

// Parameters are checked before the queue is created, so a refused registration leaves no queue
// behind.
void registerQueue(Call& call) {
  if (call.state.faults.badRegistrations > 0) {
    // A broken answer, as a misconfigured proxy or a broken server may give.
    --call.state.faults.badRegistrations;
    // No queue is created, and both fields have the wrong type: a number for the queue id, which
    // polls read as text, and text for the event id, which polls read as a number.
    call.success(QJsonObject{{QStringLiteral("queue_id"), 42}, {QStringLiteral("last_event_id"), QStringLiteral("none")}});
    return;
  }
  std::optional<QSet<QString>> eventTypes;
  // Null is treated like an absent parameter and leaves the queue unfiltered. An empty list is
  // different: it sets a filter that names no type.
  if (const auto value = call.params.optJson(QStringLiteral("event_types")); value && !value->isNull()) {
    if (!value->isArray()) throw ApiError::badRequest(QStringLiteral("event_types is not a list"));
    QSet<QString> types;
    for (const QJsonValue& type : value->toArray()) {
      if (!type.isString()) throw ApiError::badRequest(QStringLiteral("event_types[%1] is not a string").arg(types.size()));
      types.insert(type.toString());
    }
    eventTypes = types;
  }
  // Checked for their form; the answers carry rendered HTML either way.
  for (const char* flag : {"apply_markdown", "client_gravatar", "slim_presence", "simplified_presence_events",
                           "all_public_streams", "include_subscribers"}) {
    // A bad value throws here, before the queue exists. include_subscribers is read again further
    // down, where a throw would leave an unused queue behind.
    call.params.boolean(QString::fromLatin1(flag), false);
  }
  // The initial state covers fetch_event_types, else event_types, else everything.
  std::optional<QSet<QString>> fetchTypes = eventTypes;
  // An empty list is a valid choice: with event_types ["message"] and fetch_event_types [] the
  // client gets a queue for messages, but no initial state beyond the ids and version fields.
  if (const auto value = call.params.optJson(QStringLiteral("fetch_event_types")); value && !value->isNull()) {
    if (!value->isArray()) throw ApiError::badRequest(QStringLiteral("fetch_event_types is not a list"));
    QSet<QString> types;
    for (const QJsonValue& type : value->toArray()) types.insert(type.toString());
    fetchTypes = types;
  }
  bool simplifiedPresence = false;
  if (const auto value = call.params.optJson(QStringLiteral("client_capabilities")); value && !value->isNull()) {
    if (!value->isObject()) throw ApiError::badRequest(QStringLiteral("client_capabilities is not a dict"));
    simplifiedPresence = value->toObject().value(QStringLiteral("simplified_presence_events")).toBool();
  }
  const auto fetches = [&](const char* type) { return !fetchTypes || fetchTypes->contains(QLatin1String(type)); };

  State& state = call.state;
  // Runs before the new queue exists, so it can affect older queues only.
  state.collectIdleQueues(call.options.queueIdleTimeout);
  const RealmSettings& realm = state.world.realm;
  // Created before the snapshot below is built, so a change that comes after the snapshot finds a
  // queue to land in.
  EventQueue& queue = state.registerQueue(call.user(), eventTypes);
  // The capability exists from feature level 419 on.
  queue.simplifiedPresence = simplifiedPresence && realm.featureLevel >= 419;

  QJsonObject answer{
      {QStringLiteral("queue_id"), queue.id},
      {QStringLiteral("last_event_id"), queue.lastEventId},
      {QStringLiteral("zulip_version"), realm.zulipVersion},
      {QStringLiteral("zulip_merge_base"), realm.zulipMergeBase},
      {QStringLiteral("zulip_feature_level"), realm.featureLevel},
  };
  if (fetches("message")) {
    // -1 tells the client that it has no messages. Messages without a flags entry for the user are
    // passed over: with ids 3, 7 and 9, where 9 is not theirs, the answer is 7.
    qint64 newest = -1;
    for (const auto& [id, message] : state.world.messages) {
      if (message.flags.contains(call.user())) newest = std::max(newest, id);
    }
    answer.insert(QStringLiteral("max_message_id"), newest);
  }
  const auto listens = [&](const char* type) { return !eventTypes || eventTypes->contains(QLatin1String(type)); };
  // Unread data is sent only to a client that also listens for new messages and flag changes,
  // since without those events its copy would go stale.
  if (fetches("message") && listens("message") && listens("update_message_flags")) {
    answer.insert(QStringLiteral("unread_msgs"), unreadMessages(state, call.user()));
  }
  // The long-poll timeout below is rounded up to whole seconds: a heartbeat of 2 s gives 3.6 and
  // so 4. The lower bound of 1 matters for a heartbeat of 0.
  if (fetches("realm")) {
    // A path names the meeting stand-in of this server.
    const QString jitsiServerUrl =
        realm.jitsiServerUrl.startsWith(QLatin1Char('/')) ? call.baseUrl() + realm.jitsiServerUrl : realm.jitsiServerUrl;
    // The same ratio as the chat server's 90 s to its 50 s heartbeat.
    answer.insert(QStringLiteral("event_queue_longpoll_timeout_seconds"),
                  std::max(1, int(std::ceil(call.options.heartbeatSeconds * 1.8))));
    // From feature level 212 the realm's value and the server's have keys of their own, the latter
    // sent as null; jitsi_server_url goes out at every level.
    if (realm.featureLevel >= 212) {
      answer.insert(QStringLiteral("realm_jitsi_server_url"), jitsiServerUrl);
      answer.insert(QStringLiteral("server_jitsi_server_url"), QJsonValue::Null);
    }
    answer.insert(QStringLiteral("jitsi_server_url"), jitsiServerUrl);
    answer.insert(QStringLiteral("max_stream_name_length"), realm.maxStreamNameLength);
    answer.insert(QStringLiteral("max_stream_description_length"), realm.maxStreamDescriptionLength);
    answer.insert(QStringLiteral("max_topic_length"), realm.maxTopicLength);
    answer.insert(QStringLiteral("max_message_length"), realm.maxMessageLength);
    answer.insert(QStringLiteral("max_file_upload_size_mib"), realm.maxFileUploadSizeMib);
    answer.insert(QStringLiteral("server_emoji_data_url"),
                  call.baseUrl() + QStringLiteral("/static/generated/emoji/emoji_api.json"));
  }
  if (fetches("realm_emoji")) answer.insert(QStringLiteral("realm_emoji"), realmEmojiPayload(state.world));
  if (fetches("user_topic")) {
    QJsonArray userTopics;
    for (const UserTopic& topic : state.world.userTopics) {
      if (topic.userId != call.user()) continue;
      userTopics.append(QJsonObject{{QStringLiteral("stream_id"), topic.streamId},
                                    {QStringLiteral("topic_name"), topic.topicName},
                                    {QStringLiteral("last_updated"), topic.lastUpdated},
                                    {QStringLiteral("visibility_policy"), topic.visibilityPolicy}});
    }
    answer.insert(QStringLiteral("user_topics"), userTopics);
  }
  if (fetches("subscription")) {
    // The user's channels with their own settings (mutes among them); channels left
    // earlier are not kept here, so "unsubscribed" stays empty.
    const bool withSubscribers = call.params.boolean(QStringLiteral("include_subscribers"), false);
    QJsonArray subscribed;
    QJsonArray neverSubscribed;
    for (const auto& [id, stream] : state.world.streams) {
      if (stream.subscribers.contains(call.user())) {
        subscribed.append(subscriptionPayload(state.world, call.user(), stream, withSubscribers));
      } else if (!stream.inviteOnly) {
        // Invite-only channels the user is not in appear in neither list, so the client does not
        // learn of them.
        neverSubscribed.append(streamPayload(state.world, stream));
      }
    }
    answer.insert(QStringLiteral("subscriptions"), subscribed);
    answer.insert(QStringLiteral("unsubscribed"), QJsonArray());
    answer.insert(QStringLiteral("never_subscribed"), neverSubscribed);
  }
  call.success(answer);
}

// Marks the queue as polled for as long as the poll runs (a polled queue is never collected).
class PollGuard {
 public:
  PollGuard(State& state, QString id) : state_(state), id_(std::move(id)) { touch(+1); }
  // Also runs when the poll ends by an exception, so the count cannot stay raised. It renews
  // lastActivity too, which makes idle time start at the end of the poll.
  ~PollGuard() { touch(-1); }

 private:
  // Looks the queue up by id each time, as it may have been removed while the poll slept; there is
  // then nothing to count down.
  void touch(int delta) {
    const auto it = state_.queues.find(id_);
    if (it == state_.queues.end()) return;
    it->second.activePolls += delta;
    it->second.lastActivity = std::chrono::steady_clock::now();
  }
  State& state_;
  QString id_;
};

void getEvents(Call& call) {
  State& state = call.state;
  PollFaults& faults = state.faults;
  // Faults apply before parameters are read, so they hit malformed polls too. A poll uses up at
  // most one counter, drops first: with one drop and one failure set, the first poll is dropped
  // and the second fails.
  if (faults.dropCount > 0) {
    --faults.dropCount;
    call.dropConnection();
    return;
  }
  if (faults.failCount > 0) {
    --faults.failCount;
    throw ApiError(faults.failStatus, faults.failCode, faults.failMsg);
  }
  if (faults.delayMs > 0) {
    const auto delay = std::chrono::milliseconds(faults.delayMs);
    // The wait releases the lock, so the delay does not hold up other requests. Its predicate
    // looks at stopping alone, so new events do not cut the delay short.
    state.changed.wait_for(call.lock, delay, [&] { return state.stopping; });
  }

  const QString queueId = call.params.str(QStringLiteral("queue_id"));
  const std::optional<qint64> lastEventId = call.params.optInteger(QStringLiteral("last_event_id"));
  const bool dontBlock = call.params.boolean(QStringLiteral("dont_block"), false);
  // Has to come before the lookup, or the reference below could point to a queue that was just
  // collected. A client returning after too long an idle time thus gets a bad-queue error.
  state.collectIdleQueues(call.options.queueIdleTimeout);
  EventQueue& queue = ownQueue(call, queueId);
  if (lastEventId) {
    // last_event_id acknowledges everything up to and including that id: with events 4, 5 and 6
    // queued, 5 leaves just 6. Stopping at the first higher id relies on ids rising from front to
    // back. Without the parameter nothing is dropped and old events are sent again.
    while (!queue.events.empty() && queue.events.front().value(QStringLiteral("id")).toInteger() <= *lastEventId) {
      queue.events.pop_front();
    }
  }

  // Taken after the ownership check and before the first wait, so a collection run by another
  // request cannot remove the queue while this poll sleeps.
  PollGuard guard(state, queueId);
  // heartbeatSeconds may be a fraction, so it passes through a floating-point duration before the
  // cast to clock ticks.
  const auto heartbeat = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(call.options.heartbeatSeconds));
  // Fixed once for the whole poll, so wakes that bring nothing for this queue do not push the
  // heartbeat back.
  const auto deadline = std::chrono::steady_clock::now() + heartbeat;
  while (true) {
    // The earlier reference may dangle after a wait, since the queue can be expired or deleted
    // meanwhile; the poll then ends with the bad-queue error.
    const auto it = state.queues.find(queueId);
    if (it == state.queues.end()) throw badQueue(queueId);
    EventQueue& current = it->second;
    const bool timedOut = std::chrono::steady_clock::now() >= deadline;
    // Shutdown also produces a heartbeat, so a waiting poll ends with a normal answer. The
    // heartbeat takes the next id, 9 after 8, and stays queued until acknowledged like other
    // events.
    if (current.events.empty() && !dontBlock && (timedOut || state.stopping)) {
      // Bypasses the queue's type filter: every queue gets heartbeats.
      current.events.push_back(QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")},
                                           {QStringLiteral("id"), ++current.lastEventId}});
    }
    // With dont_block the answer goes out at once, even with an empty list.
    if (!current.events.empty() || dontBlock) {
      QJsonArray events;
      // Events are copied, not removed. If the answer is lost, the client can poll again with its
      // old last_event_id and receive them once more.
      for (const QJsonObject& event : current.events) events.append(event);
      call.success(QJsonObject{{QStringLiteral("events"), events}, {QStringLiteral("queue_id"), queueId}});
      return;
    }
    // All queues share this condition, and it can also wake without cause, so the loop checks
    // everything again. At the deadline the next pass adds the heartbeat.
    state.changed.wait_until(call.lock, deadline);
  }
}

void deleteQueue(Call& call) {
  const QString queueId = call.params.str(QStringLiteral("queue_id"));
  // Called for its checks alone: it throws for an unknown or foreign queue before anything is
  // removed.
  ownQueue(call, queueId);
  call.state.removeQueue(queueId);
  call.success();
}

}  // namespace

// All three handlers tie queues to call.user(): whoever registers a queue becomes the owner that
// ownQueue() checks on polls and deletion.
void registerEventRoutes(Router& router) {
  router.api(Method::Post, "/register", registerQueue);
  router.api(Method::Get, "/events", getEvents);
  router.api(Method::Delete, "/events", deleteQueue);
}
