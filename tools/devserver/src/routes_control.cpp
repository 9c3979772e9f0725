// Control API for tests under "/devserver": inject messages and events, make
// polls fail, lag or drop, expire queues, read the request log, reset.

#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

qint64 userIdOf(const World& world, const QJsonValue& value) {
  const User* user = nullptr;
  if (value.isDouble()) {
    // A fraction such as 1.5 has no exact integer, so toInteger() falls back to 0 and the lookup
    // runs for id 0.
    user = world.user(value.toInteger());
  } else if (value.isString()) {
    bool isNumber = false;
    // Text that parses as a number is looked up as an id, so "12" means user 12; other text is
    // tried as an e-mail address.
    const qint64 id = value.toString().toLongLong(&isNumber);
    user = isNumber ? world.user(id) : world.userByEmail(value.toString());
  }
  if (!user) {
    // QJsonDocument takes an array or object at its top level, so the value is wrapped: user 7 is
    // reported as "Unknown user [7]".
    throw ApiError::badRequest(QStringLiteral("Unknown user %1").arg(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))));
  }
  return user->id;
}

// A parameter that holds JSON, or else a bare text (an e-mail address, a channel name).
QJsonValue jsonOrText(const Params& params, const QString& name) {
  try {
    return params.json(name);
  } catch (const ApiError& error) {
    // A missing parameter must still be reported as missing. Another ApiError is taken to mean
    // that the text is not JSON, so a bare general becomes a string while 12 becomes a number.
    if (error.code == QLatin1String("REQUEST_VARIABLE_MISSING")) throw;
    return params.str(name);
  }
}

void injectMessage(Call& call) {
  World& world = call.state.world;
  const Params& params = call.params;
  // sender_id wins when both are given; sender is then not read.
  const qint64 senderId = params.has(QStringLiteral("sender_id"))
                              ? userIdOf(world, QJsonValue(params.integer(QStringLiteral("sender_id"))))
                              : userIdOf(world, params.str(QStringLiteral("sender")));
  const QString type = params.str(QStringLiteral("type"));
  MessageTarget target;
  const QJsonValue to = jsonOrText(params, QStringLiteral("to"));
  if (type == QLatin1String("stream") || type == QLatin1String("channel")) {
    // A number selects by id and anything else by name. A channel named 2024 therefore has to be
    // sent with JSON quotes, or it is looked up as id 2024.
    const Stream* stream = to.isDouble() ? world.stream(to.toInteger()) : world.streamByName(to.toString());
    if (!stream) throw ApiError::badRequest(QStringLiteral("Unknown channel"));
    target.streamId = stream->id;
    target.topic = params.str(QStringLiteral("topic"));
  } else if (type == QLatin1String("private") || type == QLatin1String("direct")) {
    // The channel branch relies on the default of isStream, so the direct branch has to switch it
    // off.
    target.isStream = false;
    if (to.isArray()) {
      for (const QJsonValue& v : to.toArray()) target.userIds << userIdOf(world, v);
    } else {
      target.userIds << userIdOf(world, to);
    }
  } else {
    throw ApiError::badRequest(QStringLiteral("Invalid message type"));
  }
  const QString content = params.str(QStringLiteral("content"));
  // In whole seconds; a test can pass its own value to place a message in the past.
  const qint64 timestamp = params.optInteger(QStringLiteral("timestamp")).value_or(QDateTime::currentSecsSinceEpoch());
  try {
    // The message is stored before delivery, so it already has the id that the answer reports. An
    // std::invalid_argument from either step becomes a bad request with the exception's text.
    const Message& message = world.addMessage(senderId, target, content, timestamp);
    call.state.deliverMessage(message, call.baseUrl());
    call.success(QJsonObject{{QStringLiteral("id"), message.id}});
  } catch (const std::invalid_argument& e) {
    throw ApiError::badRequest(QString::fromUtf8(e.what()));
  }
}

void pushEvent(Call& call) {
  const QJsonValue event = call.params.json(QStringLiteral("event"));
  // Beyond the string "type" no field is checked; the rest of the event goes on as the test wrote
  // it.
  if (!event.isObject() || !event.toObject().value(QStringLiteral("type")).isString()) {
    throw ApiError::badRequest(QStringLiteral("event must be an object with a \"type\""));
  }
  int count = 0;
  // Naming a user by id or e-mail limits the push to that user; without either it goes to all. The
  // count from the push is returned as "queues".
  if (call.params.has(QStringLiteral("user_id")) || call.params.has(QStringLiteral("email"))) {
    const qint64 userId = call.params.has(QStringLiteral("user_id"))
                              ? userIdOf(call.state.world, QJsonValue(call.params.integer(QStringLiteral("user_id"))))
                              : userIdOf(call.state.world, call.params.str(QStringLiteral("email")));
    count = call.state.pushToUser(userId, event.toObject());
  } else {
    count = call.state.pushToAll(event.toObject());
  }
  call.success(QJsonObject{{QStringLiteral("queues"), count}});
}

// Zero is accepted, and is how a test switches a counter or the delay off again, since consumers
// test for values above 0.
int nonNegative(const Params& params, const QString& name) {
  const qint64 value = params.integer(name);
  if (value < 0) throw ApiError::badRequest(QStringLiteral("%1 must not be negative").arg(name));
  return int(value);
}

void failPolls(Call& call) {
  PollFaults& faults = call.state.faults;
  const int status = int(call.params.optInteger(QStringLiteral("status")).value_or(500));
  if (status < 400 || status > 599) throw ApiError::badRequest(QStringLiteral("status must be 400 to 599"));
  // The status check and nonNegative() both throw before a field is written, so a refused status
  // or count leaves the earlier fault in place. A new count replaces the old one: 3 followed by 2
  // leaves 2.
  faults.failCount = nonNegative(call.params, QStringLiteral("count"));
  faults.failStatus = status;
  faults.failCode = call.params.optStr(QStringLiteral("code")).value_or(QStringLiteral("INTERNAL_SERVER_ERROR"));
  faults.failMsg = call.params.optStr(QStringLiteral("msg")).value_or(QStringLiteral("Internal server error"));
  call.success();
}

void failRegistrations(Call& call) {
  call.state.faults.badRegistrations = nonNegative(call.params, QStringLiteral("count"));
  call.success();
}

// Unlike the counters, the delay is not used up by polls; it stays until it is set again or the
// state is reset.
void delayPolls(Call& call) {
  call.state.faults.delayMs = nonNegative(call.params, QStringLiteral("ms"));
  call.success();
}

void dropConnections(Call& call) {
  call.state.faults.dropCount = nonNegative(call.params, QStringLiteral("count"));
  call.success();
}

void expireQueue(Call& call) {
  State& state = call.state;
  int expired = 0;
  if (const auto id = call.params.optStr(QStringLiteral("queue_id"))) {
    // An unknown id gets the same BAD_EVENT_QUEUE_ID error that a poll on an expired queue gets.
    if (!state.removeQueue(*id)) {
      throw ApiError(400, QStringLiteral("BAD_EVENT_QUEUE_ID"), QStringLiteral("Bad event queue ID: %1").arg(*id),
                     QJsonObject{{QStringLiteral("queue_id"), *id}});
    }
    expired = 1;
  } else if (call.params.boolean(QStringLiteral("all"), false)) {
    // Must be read before the removal, which would leave nothing to count.
    expired = int(state.queues.size());
    state.removeAllQueues();
  } else {
    throw ApiError::badRequest(QStringLiteral("Give queue_id or all=true"));
  }
  call.success(QJsonObject{{QStringLiteral("expired"), expired}});
}

void listQueues(Call& call) {
  QJsonArray queues;
  for (const auto& [id, queue] : call.state.queues) {
    // Null stands for a queue without a type filter, which differs from an empty list of types.
    QJsonValue types(QJsonValue::Null);
    if (queue.eventTypes) {
      // A QSet has no stable order, so the names are sorted to keep the output comparable between
      // calls.
      QStringList sorted(queue.eventTypes->begin(), queue.eventTypes->end());
      sorted.sort();
      types = QJsonArray::fromStringList(sorted);
    }
    // "pending" also counts events that a poll has already returned, because they stay queued
    // until a later poll acknowledges them.
    queues.append(QJsonObject{{QStringLiteral("queue_id"), id},
                              {QStringLiteral("user_id"), queue.userId},
                              {QStringLiteral("event_types"), types},
                              {QStringLiteral("pending"), qint64(queue.events.size())},
                              {QStringLiteral("active_polls"), queue.activePolls}});
  }
  call.success(QJsonObject{{QStringLiteral("queues"), queues}});
}

void listRequests(Call& call) { call.success(QJsonObject{{QStringLiteral("requests"), call.state.requests}}); }

void clearRequests(Call& call) {
  call.state.requests = QJsonArray();
  call.success();
}

void reset(Call& call) {
  call.state.reset();
  call.success();
}

}  // namespace

void registerControlRoutes(Router& router) {
  router.control(Method::Post, "/messages", injectMessage);
  router.control(Method::Post, "/events", pushEvent);
  router.control(Method::Post, "/fail_polls", failPolls);
  router.control(Method::Post, "/delay_polls", delayPolls);
  router.control(Method::Post, "/fail_registrations", failRegistrations);
  router.control(Method::Post, "/drop_connections", dropConnections);
  router.control(Method::Post, "/expire_queue", expireQueue);
  router.control(Method::Get, "/queues", listQueues);
  router.control(Method::Get, "/requests", listRequests);
  router.control(Method::Delete, "/requests", clearRequests);
  router.control(Method::Post, "/reset", reset);
}
